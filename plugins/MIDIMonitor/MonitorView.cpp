/*
 * Shows the monitor's log as a filtered table. The model stores only the sequence numbers of the
 * events that pass the filter. It decodes a row into column texts only when the table paints it,
 * holding a small cache. A timer calls refreshNow, which relists the ports when the monitor's port
 * generation changes, lets the model drop and append rows, and keeps the table at the bottom when
 * it was there. Checkbox and port menu changes write new settings to the monitor and rebuild the
 * filter, which rescans the whole log.
 */
#include "MonitorView.h"

#include "MIDIMonitor.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// The kind's value is its bit in TMonitorSettings::kinds and in the filter.
struct TKindBox {
    TMonitorKind kind;
    const char* label;
};
// The order sets the grid position: box i goes to row i / 5, column 1 + i % 5, so these nine fill
// five cells on the first row and four on the second.
constexpr TKindBox kKindBoxes[] = {
    {TMonitorKind::Note, "Notes"},
    {TMonitorKind::Control, "Controllers"},
    {TMonitorKind::Program, "Programs"},
    {TMonitorKind::PitchBend, "Pitch bend"},
    {TMonitorKind::Aftertouch, "Aftertouch"},
    {TMonitorKind::SystemExclusive, "System exclusive"},
    {TMonitorKind::SystemCommon, "System common"},
    {TMonitorKind::Realtime, "Realtime"},
    {TMonitorKind::Other, "Other"},
};

// Upper bound on decoded rows held for painting; reaching it empties the whole cache.
constexpr int kCacheRows = 512;

QString hexDump(const TMonitorEvent& event)
{
    // Sixteen bytes a line with the offset in front, as a hex editor shows them.
    const std::string bytes = monitorHexBytes(event.view(), std::size_t(-1));
    // Each two-character token is taken as one byte; the first token of another length starts the
    // closing note, which is copied as it stands.
    const QStringList parts = QString::fromStdString(bytes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString text;
    int offset = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].size() != 2) { // the "... (N bytes in all)" note
            text += QLatin1Char(' ') + QStringList(parts.mid(i)).join(QLatin1Char(' '));
            break;
        }
        if (offset % 16 == 0)
            text += (offset ? QStringLiteral("\n") : QString()) + QStringLiteral("%1 ").arg(offset, 4, 16, QLatin1Char('0'));
        text += QLatin1Char(' ') + parts[i];
        ++offset;
    }
    // The note marks a message cut short by the log's total budget. With 5000 bytes received, 1000
    // kept gives the note. 4096 kept is the per-event limit and gives none, nor does a message
    // with no bytes kept.
    if (event.length > event.bytes.size() && !event.bytes.empty() && event.bytes.size() < TMonitorLog::kSysExBytesPerEvent)
        text += QStringLiteral("\n(the log had no room for the rest of this message)");
    return text;
}

} // namespace

// --- the table model ----------------------------------------------------------------------------

TMonitorTableModel::TMonitorTableModel(CompMIDIMonitor* monitor, QObject* parent)
    : QAbstractTableModel(parent)
    , m_monitor(monitor)
{
}

int TMonitorTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TMonitorTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Returns the cached texts when present; otherwise it copies the event from the log and decodes
// it. It returns nullptr once the log has dropped that sequence. data() uses the pointer at once,
// since the next insertion may clear or rehash the cache.
const TMonitorColumns* TMonitorTableModel::columnsOf(std::uint64_t sequence) const
{
    auto found = m_decoded.constFind(sequence);
    if (found != m_decoded.constEnd())
        return &found.value();
    TMonitorEvent event;
    if (!m_monitor->log().get(sequence, event))
        return nullptr;
    if (m_decoded.size() >= kCacheRows)
        m_decoded.clear();
    CompMIDIMonitor* monitor = m_monitor;
    // Port names are looked up when a row is decoded, so cached texts keep the name of that moment
    // until setFilter empties the cache.
    return &m_decoded.insert(sequence, monitorColumns(event, [monitor](std::uint32_t port) {
        return monitor->portName(port);
    })).value();
}

QVariant TMonitorTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    if (role == Qt::TextAlignmentRole && (index.column() == TimeColumn || index.column() == ChannelColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Tooltips repeat the display text; every other role is empty.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const TMonitorColumns* c = columnsOf(m_rows[static_cast<std::size_t>(index.row())]);
    if (!c)
        return {};
    // Must follow the Column enum order; a valid index of this model has a column below
    // ColumnCount.
    const std::string* texts[ColumnCount] = {&c->time, &c->port, &c->channel, &c->event, &c->details, &c->bytes};
    return QString::fromStdString(*texts[index.column()]);
}

QVariant TMonitorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    static const char* const kTitles[ColumnCount] = {"Time (s)", "Port", "Ch", "Event", "Details", "Bytes"};
    return QString::fromLatin1(kTitles[section]);
}

// Rows are kept in ascending sequence, so those the log dropped form a prefix: rows 5, 8, 12 with
// firstKept 9 lose the first two. Only sequences from m_scanned up are then read, so each event is
// checked against the filter once.
void TMonitorTableModel::refresh()
{
    const TMonitorLog& log = m_monitor->log();
    const std::uint64_t first = log.firstKept();
    std::size_t gone = 0;
    while (gone < m_rows.size() && m_rows[gone] < first)
        ++gone;
    if (gone) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    const std::uint64_t end = log.next();
    std::vector<std::uint64_t> fresh;
    // The callback only gathers numbers. The rows are inserted after forEach returns, because the
    // callback runs under the log's lock, and inserting rows leads the view into data(), which
    // reads the log.
    log.forEach(std::max(m_scanned, first), end, [&](const TMonitorEvent& e) {
        if (m_filter.accepts(e))
            fresh.push_back(e.sequence);
    });
    m_scanned = end;
    if (fresh.empty())
        return;
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at + static_cast<int>(fresh.size()) - 1);
    m_rows.insert(m_rows.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

void TMonitorTableModel::setFilter(const TMonitorFilter& filter)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_decoded.clear();
    // Zero makes refresh start at firstKept, so every kept event is checked against the new
    // filter.
    m_scanned = 0;
    endResetModel();
    refresh();
}

bool TMonitorTableModel::eventAt(int row, TMonitorEvent& event) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    // False for a row out of range or for an event the log has since dropped.
    return m_monitor->log().get(m_rows[static_cast<std::size_t>(row)], event);
}

// --- the view -------------------------------------------------------------------------------------

MonitorView::MonitorView(CompMIDIMonitor* monitor, QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
{
    setObjectName(QStringLiteral("MIDIMonitorPage"));
    setAutoFillBackground(true); // the host's window paints no background

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_ports = new QToolButton(this);
    m_ports->setObjectName(QStringLiteral("ports"));
    m_ports->setText(tr("Ports"));
    m_ports->setPopupMode(QToolButton::InstantPopup);
    m_portsMenu = new QMenu(m_ports);
    m_ports->setMenu(m_portsMenu);
    bar->addWidget(m_ports);
    m_pause = new QPushButton(tr("Pause"), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->setCheckable(true);
    m_pause->setChecked(monitor->paused());
    bar->addWidget(m_pause);
    auto* clear = new QPushButton(tr("Clear"), this);
    clear->setObjectName(QStringLiteral("clear"));
    bar->addWidget(clear);
    auto* exportButton = new QPushButton(tr("Export..."), this);
    exportButton->setObjectName(QStringLiteral("export"));
    bar->addWidget(exportButton);
    bar->addStretch();
    layout->addLayout(bar);

    auto* kinds = new QWidget(this);
    buildKinds(kinds);
    layout->addWidget(kinds);

    m_model = new TMonitorTableModel(monitor, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("events"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights: a table of 100,000 rows is laid out without measuring each.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    // Widths for the first five columns, in multiples of the letter M; the Bytes column is not set
    // and takes the remaining width.
    const int widths[] = {7 * em, 8 * em, 2 * em + 8, 13 * em, 16 * em};
    for (int c = 0; c < 5; ++c)
        m_table->setColumnWidth(c, widths[c]);
    layout->addWidget(m_table, 1);

    m_hex = new QPlainTextEdit(this);
    m_hex->setObjectName(QStringLiteral("hex"));
    m_hex->setReadOnly(true);
    m_hex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_hex->setMaximumHeight(6 * fontMetrics().height());
    m_hex->setPlaceholderText(tr("Select an event to see its bytes."));
    layout->addWidget(m_hex);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("monitorStatus"));
    layout->addWidget(m_status);

    connect(m_pause, &QPushButton::toggled, this, [this](bool on) {
        m_monitor->setPaused(on);
        updateStatus();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        // The hex pane is cleared because the selected event is gone, and the table updates now
        // rather than on the next tick.
        m_monitor->clear();
        m_hex->clear();
        refreshNow();
    });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportAsked(); });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showSelected(); });

    // Lists the ports and sets the filter and port generation before the first refresh reads the
    // log.
    listPorts();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { refreshNow(); });
    m_timer->start(kRefreshMs);
    refreshNow();
}

void MonitorView::buildKinds(QWidget* box)
{
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(tr("Show:"), box), 0, 0);
    // Read once for the initial check states. Each toggle reads the current settings again, so a
    // change made meanwhile is kept.
    const TMonitorSettings settings = m_monitor->settings();
    int i = 0;
    for (const TKindBox& k : kKindBoxes) {
        auto* check = new QCheckBox(tr(k.label), box);
        const auto bit = static_cast<std::uint32_t>(k.kind);
        check->setObjectName(QStringLiteral("kind%1").arg(bit));
        check->setChecked(settings.kinds & bit);
        grid->addWidget(check, i / 5, 1 + i % 5);
        ++i;
        m_kindBoxes.append({check, bit});
        // Writes the changed bit to the monitor and refilters the whole log: unchecking Notes
        // removes every note row at once.
        connect(check, &QCheckBox::toggled, this, [this, bit](bool on) {
            TMonitorSettings s = m_monitor->settings();
            s.kinds = on ? (s.kinds | bit) : (s.kinds & ~bit);
            m_monitor->setSettings(s);
            applySettings(s);
        });
    }
    grid->setColumnStretch(6, 1);
}

void MonitorView::listPorts()
{
    // Recorded first, so refreshNow relists only when the monitor reports a new generation.
    m_portsGeneration = m_monitor->portsGeneration();
    const std::vector<TMonitorPort> ports = m_monitor->ports();
    const TMonitorSettings settings = m_monitor->settings();
    // Clearing deletes the menu's old actions and their connections with them, so each rebuild
    // leaves handlers only for the current ports.
    m_portsMenu->clear();
    if (ports.empty())
        m_portsMenu->addAction(tr("No input ports in the Workspace"))->setEnabled(false);
    for (const TMonitorPort& port : ports) {
        QAction* action = m_portsMenu->addAction(QString::fromStdString(port.name));
        action->setCheckable(true);
        action->setChecked(!settings.portHidden(port.identity));
        // The settings record the identity, not the port number, so a port stays hidden if its
        // number changes.
        const CFUUIDBytes identity = port.identity;
        connect(action, &QAction::toggled, this, [this, identity](bool shown) {
            TMonitorSettings s = m_monitor->settings();
            s.setPortHidden(identity, !shown);
            m_monitor->setSettings(s);
            applySettings(s);
        });
    }
    // Port numbers may differ from the last listing, so the filter is rebuilt.
    applySettings(settings);
}

void MonitorView::applySettings(const TMonitorSettings& settings)
{
    m_model->setFilter(TMonitorFilter::make(settings, m_monitor->ports()));
    updateStatus();
}

void MonitorView::refreshNow()
{
    if (m_portsGeneration != m_monitor->portsGeneration())
        listPorts();
    QScrollBar* scroll = m_table->verticalScrollBar();
    // Measured before the refresh. If the view is at the bottom, including an empty table where
    // value and maximum are both zero, it follows new rows; a view scrolled up stays where it is.
    const bool following = scroll->value() >= scroll->maximum();
    const int rowsBefore = m_model->rowCount();
    m_model->refresh();
    if (following && m_model->rowCount() != rowsBefore)
        m_table->scrollToBottom();
    updateStatus();
}

void MonitorView::showSelected()
{
    TMonitorEvent event;
    const QModelIndex current = m_table->currentIndex();
    // No current row, or an event the log no longer keeps, empties the pane.
    if (!current.isValid() || !m_model->eventAt(current.row(), event)) {
        m_hex->clear();
        return;
    }
    m_hex->setPlainText(hexDump(event));
}

void MonitorView::updateStatus()
{
    const QLocale locale;
    const TMonitorLog& log = m_monitor->log();
    // Received counts the events since the last clear, kept is the log's size, and shown is the
    // model's row count.
    QString text = tr("%1 events received, %2 kept, %3 shown")
                       .arg(locale.toString(qulonglong(log.received())), locale.toString(qulonglong(log.kept())),
                            locale.toString(m_model->rowCount()));
    if (m_monitor->paused())
        text += tr(" - paused, %1 not recorded").arg(locale.toString(qulonglong(m_monitor->missedWhilePaused())));
    m_status->setText(text);
}

bool MonitorView::exportTo(const QString& path, QString* error)
{
    CompMIDIMonitor* monitor = m_monitor;
    // Built from the log and the model's current filter, with port names looked up through the
    // monitor.
    const std::string text = monitorExportText(monitor->log(), m_model->filter(),
                                               [monitor](std::uint32_t port) { return monitor->portName(port); });
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed write
    // leaves any existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void MonitorView::exportAsked()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export the MIDI Monitor's Log"),
                                                      QDir::home().filePath(QStringLiteral("MIDI Monitor.txt")),
                                                      tr("Text files (*.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportTo(path, &error))
        QMessageBox::warning(this, tr("MIDI Monitor"),
                             tr("The log could not be written to %1: %2").arg(path, error));
}
