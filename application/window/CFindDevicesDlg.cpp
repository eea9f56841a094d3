/*
 * Builds the modal "Find Devices" dialog on top of a SetupDlg and feeds it the page's MIDI ports:
 * ticked output rows to ask on and every input row to listen on. The TMIDIIdentityFinder member
 * drives the search, and its asking, answered and finished signals update a status label and a
 * three-column results tree as replies come in. The dialog keeps the page row of each asked output
 * in m_outputRows. After the search ends, "Tick Found Ports" uses those rows to tick the answering
 * inputs and outputs on the SetupDlg page.
 */
#include "CFindDevicesDlg.h"

#include "SetupDlg.h"
#include "TMIDIPortAccessor.h"
#include "TPrompter.h"
#include "TSetupPreferences.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Collects one TPort per MidiPortsCheckListItem row of the page's input (0) or output (direction
// 1) view. When `tickedOnly` is set, unticked rows are skipped, so a port's index in the result
// can differ from its page row. `rows`, when given, records the page row of each collected port,
// in the same order.
QList<TMIDIIdentityFinder::TPort> CFindDevicesDlg::pagePorts(SetupDlg& setup, int direction, bool tickedOnly,
                                                           QList<int>* rows)
{
    QList<TMIDIIdentityFinder::TPort> ports;
    TMIDIPortAccessor* registry = setup.systemPorts();
    QTreeWidget* view = setup.portsView(direction);
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        MidiPortsCheckListItem* item = setup.portItem(direction, row);
        if (!item || (tickedOnly && !item->isOn()))
            continue;
        // With no system port accessor, every port gets number 0. Otherwise the number is whatever
        // the accessor maps the port's id to.
        const int number = registry ? registry->portID(item->portId()) : 0;
        ports.append({item->portId(), TSetupPreferences::plainPortName(item->text(0)), number});
        if (rows)
            rows->append(row);
    }
    return ports;
}

CFindDevicesDlg::CFindDevicesDlg(SetupDlg& setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_setup(setup)
    , m_finder(pagePorts(setup, 1, true, &m_outputRows), pagePorts(setup, 0, false, nullptr))
{
    setObjectName(QStringLiteral("CFindDevicesDlg"));
    setWindowTitle(tr("Find Devices"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findDevicesStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("findDevicesResults"));
    m_results->setRootIsDecorated(false);
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->setHeaderLabels({tr("Output Port"), tr("Answered on Input Port"), tr("Device")});
    m_results->header()->setStretchLastSection(true);
    m_results->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_results->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(m_results);
    auto* buttons = new QDialogButtonBox(this);
    m_tick = buttons->addButton(tr("Tick Found Ports"), QDialogButtonBox::ActionRole);
    m_tick->setObjectName(QStringLiteral("buttonTickFound"));
    m_tick->setEnabled(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("buttonClose"));
    layout->addWidget(buttons);
    resize(760, 300);

    connect(m_tick, &QPushButton::clicked, this, &CFindDevicesDlg::tickFoundPorts);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_finder, &TMIDIIdentityFinder::asking, this, &CFindDevicesDlg::asking);
    connect(&m_finder, &TMIDIIdentityFinder::answered, this, &CFindDevicesDlg::answered);
    connect(&m_finder, &TMIDIIdentityFinder::finished, this, &CFindDevicesDlg::finished);
}

int CFindDevicesDlg::run()
{
    if (!m_finder.start())
        m_status->setText(tr("Tick the output ports to ask on the MIDI Ports page first."));
    // Runs even when start() fails, so the user still sees the hint above in an empty dialog.
    const int result = NS_Utilities::TPrompter::current()->runDialog(*this);
    // Stops the finder once the dialog has closed, however it was closed, so no search outlives
    // the dialog.
    m_finder.cancel();
    return result;
}

void CFindDevicesDlg::asking(int output)
{
    // QList::value gives an empty TPort for an index out of range, so the status then shows empty
    // quotes rather than failing.
    m_status->setText(tr("Asking on \"%1\"...").arg(m_finder.outputs().value(output).name));
}

void CFindDevicesDlg::answered(const TMIDIIdentityFinder::TAnswer& answer)
{
    auto* row = new QTreeWidgetItem(m_results, {m_finder.outputs().value(answer.output).name,
                                                m_finder.inputs().value(answer.input).name,
                                                TMIDIIdentityFinder::describe(answer.reply)});
    // The device column is the stretched last one and may be cut short, so the tooltip carries its
    // full text.
    row->setToolTip(2, row->text(2));
}

void CFindDevicesDlg::finished()
{
    // Outputs nobody answered on get a row of their own, so every asked port is accounted for.
    QList<bool> answered(m_finder.outputs().size(), false);
    // Marks each output that got at least one answer. One output answered from two inputs yields
    // two result rows but only one mark here.
    for (const TMIDIIdentityFinder::TAnswer& a : m_finder.answers())
        answered[a.output] = true;
    // Example: three outputs asked and answers only on output 0. Outputs 1 and 2 get "(no answer)"
    // rows, except any that could not be opened, because those are named in the status text
    // instead.
    for (int i = 0; i < answered.size(); ++i)
        if (!answered[i] && !m_finder.unavailable(1).contains(m_finder.outputs()[i].name))
            new QTreeWidgetItem(m_results, {m_finder.outputs()[i].name, tr("(no answer)"), QString()});
    QString text = tr("Asked %1 output port(s); %2 answer(s).")
                       .arg(m_finder.outputs().size())
                       .arg(m_finder.answers().size());
    const QStringList unavailable = m_finder.unavailable(1) + m_finder.unavailable(0);
    if (!unavailable.isEmpty())
        text += QLatin1Char(' ') + tr("Could not open: %1.").arg(unavailable.join(QStringLiteral(", ")));
    m_status->setText(text);
    // There is nothing to tick unless at least one answer arrived.
    m_tick->setEnabled(!m_finder.answers().isEmpty());
}

void CFindDevicesDlg::tickFoundPorts()
{
    for (const TMIDIIdentityFinder::TAnswer& a : m_finder.answers()) {
        // Inputs were collected from every page row, so an answer's input index is already its
        // page row. Outputs were collected only when ticked, so m_outputRows maps them back. The
        // -1 default makes portItem return null for an index without a recorded row.
        if (MidiPortsCheckListItem* input = m_setup.portItem(0, a.input))
            input->setOn(true);
        if (MidiPortsCheckListItem* output = m_setup.portItem(1, m_outputRows.value(a.output, -1)))
            output->setOn(true);
    }
}
