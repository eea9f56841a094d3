/*
 * Builds and drives the controller panel: one checkable name button, knob or slider, and value
 * label per control, in one box per group, plus a port chooser and an editor for the selected
 * control's assignment. User actions go straight to the component through setValue, setAssignment,
 * startLearn and setOutputPort. Changes coming back from the component are drawn by refreshNow,
 * which the timer calls and which compares the component's generation counters with the ones last
 * shown. While showPanel writes the widgets, m_showing is set so the signals this fires are not
 * taken for user changes.
 */
#include "GenericSynthEditorView.h"

#include "GenericSynthEditor.h"

#include <QComboBox>
#include <QDial>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Controls per grid row in a group; each control then takes three grid rows (name, knob or slider,
// value).
constexpr int kColumns = 8;

QString kindText(TControlKind kind)
{
    switch (kind) {
    case TControlKind::NRPN: return QStringLiteral("NRPN");
    case TControlKind::RPN: return QStringLiteral("RPN");
    default: return QStringLiteral("CC");
    }
}

QString tooltipOf(const TControlAssignment& a)
{
    // The channel is kept zero-based and shown from 1, so channel 0 reads as "channel 1".
    return QStringLiteral("%1 %2, channel %3, %4 to %5")
        .arg(kindText(a.kind))
        .arg(a.number)
        .arg(a.channel + 1)
        .arg(a.minimum)
        .arg(a.maximum);
}

} // namespace

GenericSynthEditorView::GenericSynthEditorView(CompGenericSynth* synth, QWidget* parent)
    : QWidget(parent)
    , m_synth(synth)
{
    setObjectName(QStringLiteral("GenericSynthEditorPage"));
    setAutoFillBackground(true); // the host's window paints no background
    const TControlPanel panel = synth->panel();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<b>Generic Synth Editor</b>"), this);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(tr("Send to:"), this));
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("outputPort"));
    m_port->setMinimumContentsLength(16);
    top->addWidget(m_port);
    layout->addLayout(top);
    layout->addWidget(buildGroups(panel));
    layout->addWidget(buildAssignment());
    layout->addStretch();

    // Each port item carries its 16-byte identity; the placeholder item for an empty list has
    // none, so choosing it does nothing.
    connect(m_port, &QComboBox::activated, this, [this](int row) {
        const QByteArray id = m_port->itemData(row).toByteArray();
        if (id.size() != 16)
            return;
        CFUUIDBytes identity{};
        std::copy(id.begin(), id.end(), identity.bytes);
        m_synth->setOutputPort(identity);
    });

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { refreshNow(); });
    // m_generation starts at ~0u, which differs from a first generation such as 0, so this first
    // call draws the whole panel.
    m_timer->start(kRefreshMs);
    refreshNow();
}

QWidget* GenericSynthEditorView::buildGroups(const TControlPanel& panel)
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    QList<QGridLayout*> grids;
    QList<int> filled;
    for (const std::string& name : panel.groups) {
        auto* box = new QGroupBox(QString::fromStdString(name), area);
        grids.append(new QGridLayout(box));
        filled.append(0);
        column->addWidget(box);
    }
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        const TControlAssignment& a = panel.controls[i];
        // A group index beyond the listed groups puts the control in the first group's box.
        const int g = a.group < grids.size() ? a.group : 0;
        QWidget* box = grids[g]->parentWidget();
        TControlWidgets w;
        w.name = new QPushButton(box);
        w.name->setObjectName(QStringLiteral("select%1").arg(i));
        w.name->setFlat(true);
        w.name->setCheckable(true);
        if (a.style == TControlStyle::Slider) {
            auto* slider = new QSlider(Qt::Vertical, box);
            slider->setMinimumHeight(64);
            w.slider = slider;
        } else {
            auto* dial = new QDial(box);
            dial->setNotchesVisible(true);
            dial->setFixedSize(48, 48);
            w.slider = dial;
        }
        w.slider->setObjectName(QStringLiteral("control%1").arg(i));
        w.value = new QLabel(box);
        w.value->setObjectName(QStringLiteral("value%1").arg(i));
        w.value->setAlignment(Qt::AlignCenter);
        // Controls fill a group row by row; e.g. a group's eleventh control (cell 10) goes to grid
        // rows 3 to 5, column 2.
        const int cell = filled[g]++;
        const int row = 3 * (cell / kColumns);
        grids[g]->addWidget(w.name, row, cell % kColumns, Qt::AlignHCenter);
        grids[g]->addWidget(w.slider, row + 1, cell % kColumns, Qt::AlignHCenter);
        grids[g]->addWidget(w.value, row + 2, cell % kColumns, Qt::AlignHCenter);
        m_controls.append(w);

        const int index = static_cast<int>(i);
        connect(w.name, &QPushButton::clicked, this, [this, index] { select(index); });
        connect(w.slider, &QAbstractSlider::valueChanged, this, [this, index](int value) {
            // setValue calls from showPanel also fire valueChanged; without this guard a value
            // shown from the device would be sent back to it.
            if (m_showing)
                return;
            m_controls[index].value->setNum(value);
            m_synth->setValue(static_cast<std::size_t>(index), value);
        });
        // Touching a control also selects it, so the assignment editor follows the control being
        // moved.
        connect(w.slider, &QAbstractSlider::sliderPressed, this, [this, index] { select(index); });
    }
    return area;
}

QWidget* GenericSynthEditorView::buildAssignment()
{
    auto* box = new QGroupBox(tr("Assignment"), this);
    auto* row = new QHBoxLayout(box);
    m_name = new QLineEdit(box);
    m_name->setObjectName(QStringLiteral("assignName"));
    // The name field is limited to the length an assignment keeps.
    m_name->setMaxLength(int(TControlAssignment::kMaxName));
    m_name->setMinimumWidth(90);
    m_kind = new QComboBox(box);
    m_kind->setObjectName(QStringLiteral("assignKind"));
    m_kind->addItems({tr("Control change"), tr("NRPN"), tr("RPN")});
    m_channel = new QSpinBox(box);
    m_channel->setObjectName(QStringLiteral("assignChannel"));
    m_channel->setRange(1, 16);
    m_channel->setPrefix(tr("Ch "));
    m_number = new QSpinBox(box);
    m_number->setObjectName(QStringLiteral("assignNumber"));
    m_number->setPrefix(tr("No. "));
    m_minimum = new QSpinBox(box);
    m_minimum->setObjectName(QStringLiteral("assignMin"));
    m_maximum = new QSpinBox(box);
    m_maximum->setObjectName(QStringLiteral("assignMax"));
    m_learn = new QPushButton(tr("Learn"), box);
    m_learn->setObjectName(QStringLiteral("learn"));
    m_learn->setCheckable(true);
    m_learn->setToolTip(tr("Move a control on the device to assign it to the selected control"));
    row->addWidget(m_name);
    row->addWidget(m_kind);
    row->addWidget(m_channel);
    row->addWidget(m_number);
    row->addWidget(new QLabel(tr("from"), box));
    row->addWidget(m_minimum);
    row->addWidget(new QLabel(tr("to"), box));
    row->addWidget(m_maximum);
    row->addWidget(m_learn);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hint"));

    connect(m_name, &QLineEdit::editingFinished, this, [this] { assignmentEdited(); });
    connect(m_kind, &QComboBox::activated, this, [this] { assignmentEdited(); });
    // valueChanged fires for every step and also for the values showAssignment writes; those stop
    // in assignmentEdited at m_showing.
    for (QSpinBox* spin : {m_channel, m_number, m_minimum, m_maximum})
        connect(spin, &QSpinBox::valueChanged, this, [this] { assignmentEdited(); });
    connect(m_learn, &QPushButton::toggled, this, [this](bool on) {
        // showAssignment calls setChecked to mirror the component's learn state; this guard keeps
        // that from starting or cancelling learn again.
        if (m_showing)
            return;
        if (on)
            m_synth->startLearn(static_cast<std::size_t>(m_selected));
        else
            m_synth->cancelLearn();
        refreshNow();
    });

    auto* wrap = new QWidget(this);
    auto* column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(box);
    column->addWidget(m_hint);
    return wrap;
}

void GenericSynthEditorView::select(int index)
{
    if (index < 0 || index >= m_controls.size())
        return;
    m_selected = index;
    if (m_learn->isChecked()) // learning goes to the control now selected
        m_synth->startLearn(static_cast<std::size_t>(index));
    // Reads the panel again so the highlight and the assignment editor change at once, without
    // waiting for the timer.
    showPanel(m_synth->panel());
}

void GenericSynthEditorView::assignmentEdited()
{
    if (m_showing)
        return;
    const TControlPanel panel = m_synth->panel();
    // Nothing is changed when the selection lies past the panel's controls.
    if (m_selected >= int(panel.controls.size()))
        return;
    TControlAssignment a = panel.controls[static_cast<std::size_t>(m_selected)];
    a.name = m_name->text().toStdString();
    // The combo's rows follow TControlKind's order, so the row index is taken as the kind.
    a.kind = static_cast<TControlKind>(m_kind->currentIndex());
    // The spin box shows channels 1 to 16; the assignment keeps 0 to 15.
    a.channel = static_cast<std::uint8_t>(m_channel->value() - 1);
    a.number = static_cast<std::uint16_t>(m_number->value());
    a.minimum = static_cast<std::uint16_t>(m_minimum->value());
    a.maximum = static_cast<std::uint16_t>(m_maximum->value());
    if (m_kind->currentIndex() != int(panel.controls[static_cast<std::size_t>(m_selected)].kind)) {
        // A new kind starts with its whole range.
        a.minimum = 0;
        a.maximum = TControlPanel::kindMaximum(a.kind);
    }
    m_synth->setAssignment(static_cast<std::size_t>(m_selected), a);
    refreshNow();
}

void GenericSynthEditorView::listPorts()
{
    m_portsGeneration = m_synth->portsGeneration();
    // Blocks the combo's signals while it is cleared and refilled, so the rebuild is not taken as
    // a choice.
    const QSignalBlocker block(m_port);
    m_port->clear();
    const std::uint32_t current = m_synth->outputPortNumber();
    for (const TComponentPort& port : m_synth->outputPorts()) {
        m_port->addItem(QString::fromStdString(port.name),
                        QByteArray(reinterpret_cast<const char*>(port.identity.bytes), 16));
        // The row whose port number matches the one the component uses becomes current; with no
        // match the first row stays current.
        if (port.number == current)
            m_port->setCurrentIndex(m_port->count() - 1);
    }
    if (m_port->count() == 0)
        m_port->addItem(tr("No output port in the Workspace"));
    // Disabled when the only item is the placeholder, which carries no identity.
    m_port->setEnabled(m_port->itemData(0).isValid());
}

void GenericSynthEditorView::refreshNow()
{
    // The port list is rebuilt only when the component's port generation has moved, so the timer
    // does not clear the combo on every tick.
    if (m_portsGeneration != m_synth->portsGeneration())
        listPorts();
    const std::uint32_t generation = m_synth->generation();
    if (generation == m_generation)
        return;
    m_generation = generation;
    showPanel(m_synth->panel());
}

void GenericSynthEditorView::showPanel(const TControlPanel& panel)
{
    m_showing = true;
    // Only as many controls as both the widgets and the panel hold are written.
    for (int i = 0; i < m_controls.size() && i < int(panel.controls.size()); ++i) {
        const TControlAssignment& a = panel.controls[static_cast<std::size_t>(i)];
        TControlWidgets& w = m_controls[i];
        w.name->setText(QString::fromStdString(a.name));
        w.name->setChecked(i == m_selected);
        w.name->setToolTip(tooltipOf(a));
        // Range before value, so the value is not clamped to the previous range.
        w.slider->setRange(a.minimum, a.maximum);
        w.slider->setValue(a.value);
        w.value->setNum(a.value);
    }
    showAssignment(panel);
    m_showing = false;
}

void GenericSynthEditorView::showAssignment(const TControlPanel& panel)
{
    if (m_selected >= int(panel.controls.size()))
        return;
    const TControlAssignment& a = panel.controls[static_cast<std::size_t>(m_selected)];
    const int top = TControlPanel::kindMaximum(a.kind);
    // A name being typed is not overwritten by a timer refresh.
    if (!m_name->hasFocus())
        m_name->setText(QString::fromStdString(a.name));
    m_kind->setCurrentIndex(int(a.kind));
    m_channel->setValue(a.channel + 1);
    // Each range is set before its value, so after a change of kind a value above the previous
    // kind's maximum is not clamped.
    m_number->setRange(0, top);
    m_number->setValue(a.number);
    m_minimum->setRange(0, top);
    m_minimum->setValue(a.minimum);
    m_maximum->setRange(0, top);
    m_maximum->setValue(a.maximum);
    // learning() gives the learning control's index, negative when none is learning; that index
    // names the control in the hint.
    const bool learning = panel.learning() >= 0;
    m_learn->setChecked(learning);
    m_hint->setText(learning ? tr("Learning: move a control on the device to assign it to \"%1\".")
                                   .arg(QString::fromStdString(panel.controls[std::size_t(panel.learning())].name))
                             : tr("Click a control's name to change what it sends."));
}
