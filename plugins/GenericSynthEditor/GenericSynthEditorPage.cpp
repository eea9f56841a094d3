#include "GenericSynthEditorPage.h"

#include "GenericSynthEditor.h"

#include <kav/KAVQtParent.h>

#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <iterator>
#include <new>

namespace {

struct TControl {
    const char* label;
    std::uint8_t controller;
};
// The controllers nearly every synthesizer answers.
constexpr TControl kControls[] = {
    {"Modulation (CC 1)", 1}, {"Volume (CC 7)", 7}, {"Pan (CC 10)", 10}, {"Cutoff (CC 74)", 74}};

constexpr std::uint32_t kHide = 0;

} // namespace

CompGSEPropertyPage::CompGSEPropertyPage(const CFUUIDBytes& pageID)
    : TKAVComObject(nullptr, pageID, true)
{
}

CompGSEPropertyPage::~CompGSEPropertyPage()
{
    delete m_panel.data();
    if (m_synth)
        m_synth->Release();
}

HRESULT CompGSEPropertyPage::SetPageSite(IPropertyPageSite*)
{
    return S_OK;
}

HRESULT CompGSEPropertyPage::SetObjects(std::uint32_t count, IUnknown** objects)
{
    if (count && !objects)
        return E_POINTER;
    CompGenericSynth* synth = nullptr;
    if (count && objects[0]) {
        IMPInitialise* initialise = nullptr;
        if (FAILED(objects[0]->QueryInterface(IID_IMPInitialise, reinterpret_cast<void**>(&initialise))) || !initialise)
            return E_NOINTERFACE;
        synth = dynamic_cast<CompGenericSynth*>(initialise);
        if (!synth) {
            initialise->Release();
            return E_NOINTERFACE; // some other component: not ours to edit
        }
    }
    if (m_synth)
        m_synth->Release();
    m_synth = synth;
    return S_OK;
}

HRESULT CompGSEPropertyPage::GetPageInfo(tagPROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    *info = tagPROPPAGEINFO{};
    info->cb = sizeof(tagPROPPAGEINFO);
    info->title = CreateOLEString(u"Generic Synth Editor");
    info->description = CreateOLEString(u"Controllers of a generic synthesizer");
    info->width = kWidth;
    info->height = kHeight;
    return S_OK;
}

QWidget* CompGSEPropertyPage::buildPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("GenericSynthEditorPage"));
    panel->setAutoFillBackground(true); // the host's window paints no background
    auto* layout = new QVBoxLayout(panel);
    auto* title = new QLabel(QStringLiteral("<b>Generic Synth Editor</b>"), panel);
    layout->addWidget(title);

    const CompGenericSynth::TState state = m_synth ? m_synth->state() : CompGenericSynth::TState{};
    layout->addWidget(new QLabel(QStringLiteral("MIDI channel %1").arg(state.channel + 1), panel));
    auto* form = new QFormLayout;
    for (const TControl& control : kControls) {
        auto* slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(QStringLiteral("cc%1").arg(control.controller));
        slider->setRange(0, 127);
        slider->setValue(state.known[control.controller] ? state.values[control.controller] : 0);
        CompGenericSynth* synth = m_synth;
        const std::uint8_t controller = control.controller;
        QObject::connect(slider, &QSlider::valueChanged, panel, [synth, controller](int value) {
            if (synth)
                synth->sendControlChange(controller, static_cast<std::uint8_t>(value));
        });
        form->addRow(QString::fromLatin1(control.label), slider);
    }
    layout->addLayout(form);
    layout->addStretch();
    return panel;
}

HRESULT CompGSEPropertyPage::Activate(void** parentWindow, const tagRECT* rect, bool)
{
    if (!rect)
        return E_POINTER;
    if (m_panel)
        return E_UNEXPECTED;
    QWidget* panel = buildPanel();
    if (!NS_KAV::attachToQtParent(panel, NS_KAV::windowIdFromHandle(parentWindow))) {
        delete panel;
        return E_FAIL;
    }
    m_panel = panel;
    return Move(rect);
}

HRESULT CompGSEPropertyPage::Deactivate()
{
    if (!m_panel)
        return E_UNEXPECTED;
    delete m_panel.data();
    return S_OK;
}

HRESULT CompGSEPropertyPage::Show(std::uint32_t command)
{
    if (!m_panel)
        return E_UNEXPECTED;
    m_panel->setVisible(command != kHide);
    return S_OK;
}

HRESULT CompGSEPropertyPage::Move(const tagRECT* rect)
{
    if (!rect)
        return E_POINTER;
    if (!m_panel)
        return E_UNEXPECTED;
    m_panel->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}

HRESULT CompGSEPropertyPage::IsPageDirty()
{
    return S_FALSE; // every change is applied at once
}

HRESULT CompGSEPropertyPage::Apply()
{
    return S_OK;
}

HRESULT CompGSEPropertyPage::Help(const char16_t*)
{
    return E_NOTIMPL;
}

HRESULT CompGSEPropertyPage::TranslateAccelerator(void**)
{
    return S_FALSE;
}
