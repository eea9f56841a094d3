/*
 * Builds the dialog for the MIDI service preference and the per-port output speeds. The service
 * combo's index maps to a stored preference string through serviceSettings. The speed table is a
 * CMIDIPortSpeedEditor filled with the given ports. Nothing is stored until the caller invokes
 * apply, which writes both parts and reports separately whether each one differed.
 */
#include "CMIDIServiceDlg.h"

#include "MIDIDriverChoice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

CMIDIServiceDlg::CMIDIServiceDlg(const QList<CMIDIPortSpeedEditor::TPort>& ports, QWidget* parent)
    : QDialog(parent)
    , m_service(new QComboBox(this))
    , m_inUse(new QLabel(this))
    , m_speeds(new CMIDIPortSpeedEditor(this))
{
    setObjectName(QStringLiteral("midiServiceDlg"));
    setWindowTitle(tr("MIDI Service and Port Speeds"));

    auto* serviceGroup = new QGroupBox(tr("MIDI service"), this);
    auto* form = new QFormLayout(serviceGroup);
    m_service->setObjectName(QStringLiteral("service"));
    // These entries must stay in the same order as serviceSettings(), since the index alone links
    // them.
    m_service->addItems({tr("Automatic"), tr("ALSA sequencer"), tr("JACK"), tr("Virtual MIDI service")});
    const qsizetype stored = serviceSettings().indexOf(storedMIDIService());
    // A stored value not in the list, indexOf returning -1, shows as Automatic.
    m_service->setCurrentIndex(stored >= 0 ? static_cast<int>(stored) : 0);
    form->addRow(tr("Use:"), m_service);
    m_inUse->setObjectName(QStringLiteral("inUse"));
    m_inUse->setWordWrap(true);
    m_inUse->setText(tr("In use now: %1. A change takes effect at the next start.")
                         .arg(MIDIDriverInUse().description()));
    form->addRow(m_inUse);

    auto* speedGroup = new QGroupBox(tr("Output port speeds"), this);
    auto* speedLayout = new QVBoxLayout(speedGroup);
    auto* hint = new QLabel(tr("DIN MIDI sends no faster than a MIDI cable carries (3125 bytes per second), so "
                               "long dumps reach hardware synthesizers whole. Choose \"USB, no limit\" for "
                               "devices that take data at USB speed."),
                            speedGroup);
    hint->setWordWrap(true);
    speedLayout->addWidget(hint);
    speedLayout->addWidget(m_speeds);
    m_speeds->setPorts(ports);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(serviceGroup);
    layout->addWidget(speedGroup, 1);
    layout->addWidget(buttons);
    resize(560, 380);
}

QStringList CMIDIServiceDlg::serviceSettings()
{
    // The empty string at index 0 is the Automatic choice.
    return {QString(), midiServiceSetting(TMIDIDriverKind::Alsa), midiServiceSetting(TMIDIDriverKind::Jack),
            midiServiceSetting(TMIDIDriverKind::Virtual)};
}

void CMIDIServiceDlg::apply(bool* serviceChanged, bool* speedsChanged)
{
    // QList::value returns an empty string for an invalid index, so index -1 would store
    // Automatic.
    const QString wanted = serviceSettings().value(m_service->currentIndex());
    const bool service = wanted != storedMIDIService();
    // The service preference is written only when it differs. The speed table is always asked to
    // apply, since it compares each port on its own.
    if (service)
        storeMIDIService(wanted);
    // Either output pointer may be null when the caller does not need that answer.
    const bool speeds = m_speeds->apply();
    if (serviceChanged)
        *serviceChanged = service;
    if (speedsChanged)
        *speedsChanged = speeds;
}
