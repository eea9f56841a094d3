/*
 * Edits the SysEx librarian's library through a Qt panel: port choices, a table of messages,
 * buttons for receive, send, import, export, reorder and delete, and the request, group and
 * off-line settings. The library holds the state; buttons and edits call into it, and its listener
 * queues refresh, which rebuilds the whole table and the setting widgets from it. While refresh
 * runs, m_refreshing keeps the widget signals it causes from being written back. Receiving is
 * polled every 100 ms and ends on a second press or after the device has been silent long enough.
 */
#include "CLibrarianPanel.h"

#include "SysExLibrarian.h"
#include "TSyxCodec.h"
#include "TSyxFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

// kColumns is the column count; the columns after kName take their texts from an array indexed by
// column - 1.
enum Column { kName, kManufacturer, kSize, kDate, kColumns };

QString sizeText(qsizetype bytes)
{
    // Under 10240 bytes the exact count is shown; otherwise a rounded KiB value: 10240 gives 10
    // KiB, and 15000 gives (15000 + 512) / 1024 = 15 KiB.
    return bytes < 10240 ? QStringLiteral("%1 B").arg(bytes) : QStringLiteral("%1 KiB").arg((bytes + 512) / 1024);
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// The librarian is held by reference: it must be non-null and outlive the panel, whose destructor
// still calls it.
CLibrarianPanel::CLibrarianPanel(CompSysExLibrarian* librarian, QWidget* parent)
    : QWidget(parent)
    , m_librarian(*librarian)
{
    setObjectName(QStringLiteral("SysExLibrarianPage"));
    setAutoFillBackground(true); // the host's window paints no background

    auto* layout = new QVBoxLayout(this);
    auto* ports = new QHBoxLayout;
    m_input = new QComboBox(this);
    m_input->setObjectName(QStringLiteral("inputPort"));
    m_output = new QComboBox(this);
    m_output->setObjectName(QStringLiteral("outputPort"));
    ports->addWidget(new QLabel(QStringLiteral("In:"), this));
    ports->addWidget(m_input, 1);
    ports->addWidget(new QLabel(QStringLiteral("Out:"), this));
    ports->addWidget(m_output, 1);
    layout->addLayout(ports);

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("messages"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Manufacturer"), QStringLiteral("Size"), QStringLiteral("Date")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    // Only the Name items carry the editable flag, so a double click or the edit key renames a
    // message and changes nothing else.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(m_table, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(m_summary);

    auto* buttons = new QGridLayout;
    m_receive = button(QStringLiteral("Receive"), QStringLiteral("receive"), this);
    m_sendSelected = button(QStringLiteral("Send selected"), QStringLiteral("sendSelected"), this);
    m_sendAll = button(QStringLiteral("Send all"), QStringLiteral("sendAll"), this);
    auto* importButton = button(QStringLiteral("Import..."), QStringLiteral("import"), this);
    auto* exportButton = button(QStringLiteral("Export..."), QStringLiteral("export"), this);
    auto* up = button(QStringLiteral("Up"), QStringLiteral("up"), this);
    auto* down = button(QStringLiteral("Down"), QStringLiteral("down"), this);
    auto* remove = button(QStringLiteral("Delete"), QStringLiteral("delete"), this);
    buttons->addWidget(m_receive, 0, 0);
    buttons->addWidget(m_sendSelected, 0, 1);
    buttons->addWidget(m_sendAll, 0, 2);
    buttons->addWidget(importButton, 0, 3);
    buttons->addWidget(exportButton, 1, 0);
    buttons->addWidget(up, 1, 1);
    buttons->addWidget(down, 1, 2);
    buttons->addWidget(remove, 1, 3);
    layout->addLayout(buttons);

    auto* settings = new QHBoxLayout;
    m_request = new QLineEdit(this);
    m_request->setObjectName(QStringLiteral("request"));
    m_request->setPlaceholderText(QStringLiteral("F0 ... F7 (sent to ask for a dump)"));
    m_group = new QSpinBox(this);
    m_group->setObjectName(QStringLiteral("group"));
    m_group->setRange(0, 99);
    m_offline = new QCheckBox(QStringLiteral("Off-line"), this);
    m_offline->setObjectName(QStringLiteral("offline"));
    settings->addWidget(new QLabel(QStringLiteral("Request:"), this));
    settings->addWidget(m_request, 1);
    settings->addWidget(new QLabel(QStringLiteral("Group:"), this));
    settings->addWidget(m_group);
    settings->addWidget(m_offline);
    layout->addLayout(settings);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_receiveTimer = new QTimer(this);
    m_receiveTimer->setInterval(100);

    // itemChanged fires for both a check box click and a rename, so both values are written each
    // time; changes caused by refresh itself are skipped.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_refreshing || item->column() != kName)
            return;
        m_librarian.library().setChecked(item->row(), item->checkState() == Qt::Checked);
        m_librarian.library().rename(item->row(), item->text());
    });
    connect(m_receive, &QPushButton::clicked, this, [this] { toggleReceive(); });
    connect(m_receiveTimer, &QTimer::timeout, this, [this] { pollReceive(); });
    connect(m_sendSelected, &QPushButton::clicked, this, [this] { sendRows(selectedRows()); });
    // The table's rows mirror the library's messages, so every row index is sent, in order.
    connect(m_sendAll, &QPushButton::clicked, this, [this] {
        QList<int> rows;
        for (int i = 0; i < m_table->rowCount(); ++i)
            rows.append(i);
        sendRows(rows);
    });
    connect(importButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import SysEx"), QString(),
                                                          QStringLiteral("SysEx files (*.syx);;All files (*)"));
        if (!path.isEmpty())
            importFrom(path);
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export SysEx"), QString(),
                                                          QStringLiteral("SysEx files (*.syx)"));
        // With nothing selected, an empty row list is passed.
        if (!path.isEmpty())
            exportTo(path, !selectedRows().isEmpty());
    });
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(remove, &QPushButton::clicked, this, [this] {
        QList<int> rows = selectedRows();
        // Rows are removed from the highest down so that earlier removals do not shift the rest:
        // removing row 1 before row 3 would delete what had been row 4.
        std::sort(rows.rbegin(), rows.rend());
        for (int row : rows)
            m_librarian.library().remove(row);
    });
    // Checked when editing ends rather than on each keystroke, so a half-typed request is not
    // reported.
    connect(m_request, &QLineEdit::editingFinished, this, [this] { applySettings(); });
    connect(m_group, &QSpinBox::valueChanged, this, [this] { applySettings(); });
    connect(m_offline, &QCheckBox::toggled, this, [this] { applySettings(); });
    connect(m_input, &QComboBox::activated, this, [this] { applySettings(); });
    connect(m_output, &QComboBox::activated, this, [this] { applySettings(); });

    QPointer<CLibrarianPanel> self(this);
    // The listener never touches the panel itself. It queues refresh on the panel's thread, and
    // the QPointer turns a refresh queued before the panel was destroyed into nothing.
    m_listener = m_librarian.library().addListener([self] {
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
    });
    refreshPorts();
    refresh();
}

CLibrarianPanel::~CLibrarianPanel()
{
    // The listener is removed first, so no refresh is queued for a panel being destroyed;
    // receiving stops with the panel that was polling it.
    m_librarian.library().removeListener(m_listener);
    if (m_receiveTimer->isActive())
        m_librarian.stopReceiving();
}

void CLibrarianPanel::refreshPorts()
{
    const TLibrarianSettings settings = m_librarian.library().settings();
    TLibrarianPort chosen;
    for (bool output : {false, true}) {
        QComboBox* box = output ? m_output : m_input;
        box->clear();
        // resolvePort fills chosen, and its result decides whether this box lists ports; the port
        // with the matching identity becomes the current item.
        const bool any = m_librarian.resolvePort(output, chosen);
        for (const TLibrarianPort& port : m_librarian.ports(output)) {
            box->addItem(port.name, port.identity);
            if (any && port.identity == chosen.identity)
                box->setCurrentIndex(box->count() - 1);
        }
        // Without a port the box shows a placeholder and is disabled, which makes applySettings
        // leave the saved port as it is.
        if (!any)
            box->addItem(QStringLiteral("(no Workspace port)"));
        box->setEnabled(any);
    }
}

void CLibrarianPanel::refresh()
{
    const QList<TSysExMessage> messages = m_librarian.library().messages();
    const TLibrarianSettings settings = m_librarian.library().settings();
    m_refreshing = true;
    // The table is rebuilt whole on every library change; setRowCount adds or drops rows to match
    // before each cell is replaced.
    m_table->setRowCount(int(messages.size()));
    qint64 total = 0;
    const QLocale locale;
    for (int row = 0; row < messages.size(); ++row) {
        const TSysExMessage& m = messages[row];
        total += m.bytes.size();
        auto* name = new QTableWidgetItem(m.name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        name->setCheckState(m.checked ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, kName, name);
        // In column order from kManufacturer, matching the column - 1 index below.
        const QString texts[] = {m.manufacturer(), sizeText(m.bytes.size()),
                                 locale.toString(m.date.toLocalTime(), QLocale::ShortFormat)};
        for (int column = kManufacturer; column < kColumns; ++column) {
            auto* item = new QTableWidgetItem(texts[column - 1]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (column == kSize)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnToContents(kManufacturer);
    m_table->resizeColumnToContents(kSize);
    m_table->resizeColumnToContents(kDate);
    m_summary->setText(QStringLiteral("%1 messages, %2 bytes").arg(messages.size()).arg(total));
    // A request the user is typing is not overwritten.
    if (!m_request->hasFocus())
        m_request->setText(QString::fromLatin1(settings.request.toHex(' ').toUpper()));
    // These setters emit valueChanged and toggled, which reach applySettings and return there
    // because m_refreshing is still set.
    m_group->setValue(int(settings.group));
    m_offline->setChecked(settings.offline);
    m_status->setText(m_librarian.library().status());
    // The send buttons stay disabled while a send is under way.
    const bool busy = m_librarian.sending();
    m_sendSelected->setEnabled(!busy);
    m_sendAll->setEnabled(!busy);
    m_refreshing = false;
}

void CLibrarianPanel::applySettings()
{
    if (m_refreshing)
        return;
    TLibrarianSettings settings = m_librarian.library().settings();
    // All whitespace is removed before parsing.
    const QString hex = m_request->text().simplified().remove(QLatin1Char(' '));
    const QByteArray request = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips characters that are not hex digits, so re-encoding and comparing catches them,
    // and an odd length is refused: F0 7 F7 becomes F07F7 and is rejected.
    const bool hexOk = hex.size() % 2 == 0 && request.toHex().toUpper() == hex.toUpper().toLatin1();
    // An empty field clears the request. A bad one only sets the status and keeps the previous
    // request, while the other settings below are still saved.
    if (!hex.isEmpty() && (!hexOk || !NS_SyxCodec::check(request).isEmpty())) {
        m_librarian.library().setStatus(
            QStringLiteral("The request must be one SysEx message in hexadecimal, F0 ... F7."));
    } else {
        settings.request = request;
    }
    settings.group = quint32(m_group->value());
    settings.offline = m_offline->isChecked();
    // A disabled box holds only the placeholder, so the saved port is kept.
    if (m_input->isEnabled())
        settings.inputPort = m_input->currentData().toUuid();
    if (m_output->isEnabled())
        settings.outputPort = m_output->currentData().toUuid();
    m_librarian.library().setSettings(settings);
    TLibrarianPort port;
    // Both ports are resolved again against the saved settings; the results are not used here, and
    // port serves only as scratch.
    m_librarian.resolvePort(false, port);
    m_librarian.resolvePort(true, port);
}

void CLibrarianPanel::toggleReceive()
{
    // Stopping resets the timer, the capture and the button text together.
    if (m_receiveTimer->isActive()) {
        m_receiveTimer->stop();
        m_librarian.stopReceiving();
        m_receive->setText(QStringLiteral("Receive"));
        return;
    }
    // If receiving cannot start, the button and timer stay as they were.
    if (!m_librarian.startReceiving())
        return;
    m_receive->setText(QStringLiteral("Stop"));
    m_receiveTimer->start();
}

void CLibrarianPanel::pollReceive()
{
    // Ends by itself once the device has been silent for the set time after sending.
    const TSysExCapture& capture = m_librarian.capture();
    const auto silence = std::chrono::milliseconds(m_librarian.library().settings().silenceMs);
    // count() > 0 keeps the wait for the first message from ending the capture; with silenceMs at
    // 500, a capture silent for 600 ms stops on this tick.
    if (capture.count() > 0 && capture.silentFor() >= silence)
        toggleReceive();
}

void CLibrarianPanel::sendRows(const QList<int>& rows)
{
    const QList<TSysExMessage> messages = m_librarian.library().messages();
    QList<QByteArray> chosen;
    // Rows outside the library's current message list are skipped.
    for (int row : rows)
        if (row >= 0 && row < messages.size())
            chosen.append(messages[row].bytes);
    if (chosen.isEmpty()) {
        m_librarian.library().setStatus(QStringLiteral("Select the messages to send."));
        return;
    }
    // Only a refusal while a send is still running gets a status here.
    if (!m_librarian.sendInBackground(chosen) && m_librarian.sending())
        m_librarian.library().setStatus(QStringLiteral("Still sending."));
}

void CLibrarianPanel::moveSelected(int step)
{
    const QList<int> rows = selectedRows();
    // Only a single selected row can move.
    if (rows.size() != 1)
        return;
    const int to = rows.first() + step;
    // move decides whether the step is possible, and the selection follows the row only when it
    // succeeds.
    if (m_librarian.library().move(rows.first(), to))
        m_table->selectRow(to);
}

QList<int> CLibrarianPanel::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorted ascending, so callers send and remove in table order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CLibrarianPanel::importFrom(const QString& path)
{
    const QString error = NS_SyxFiles::importFile(m_librarian.library(), path);
    // The result goes to the library's status, which the status label shows on the next refresh.
    m_librarian.library().setStatus(error.isEmpty() ? QStringLiteral("Imported %1.").arg(path) : error);
}

void CLibrarianPanel::exportTo(const QString& path, bool selectedOnly)
{
    const QString error = NS_SyxFiles::exportFile(m_librarian.library(), path, selectedOnly ? selectedRows() : QList<int>{});
    m_librarian.library().setStatus(error.isEmpty() ? QStringLiteral("Exported to %1.").arg(path) : error);
}
