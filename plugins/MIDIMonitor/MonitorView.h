#pragma once
// The MIDI Monitor's editor: a table of the logged events with port and kind filters, pause,
// clear, export, and a hexadecimal view of the selected event.
//
// GUI thread only. The table is brought up to date by a timer (kRefreshMs), never per event:
// each tick takes what the log received since the last one, in one insertion.

#include "MonitorExport.h"
#include "MonitorSettings.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QWidget>

#include <deque>

class CompMIDIMonitor;
class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

// Rows: the sequence numbers of the kept events that pass the filter.
class TMonitorTableModel : public QAbstractTableModel {
public:
    enum Column { TimeColumn, PortColumn, ChannelColumn, EventColumn, DetailsColumn, BytesColumn, ColumnCount };

    TMonitorTableModel(CompMIDIMonitor* monitor, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Drops rows the log no longer keeps, appends what arrived since the last call.
    void refresh();
    void setFilter(const TMonitorFilter& filter); // filters every kept event again
    const TMonitorFilter& filter() const { return m_filter; }
    bool eventAt(int row, TMonitorEvent& event) const;

private:
    const TMonitorColumns* columnsOf(std::uint64_t sequence) const;

    CompMIDIMonitor* m_monitor;
    TMonitorFilter m_filter;
    std::deque<std::uint64_t> m_rows;
    std::uint64_t m_scanned = 0; // every sequence below this was looked at
    mutable QHash<std::uint64_t, TMonitorColumns> m_decoded; // a few rows, for painting
};

class MonitorView : public QWidget {
public:
    static constexpr int kRefreshMs = 100;

    explicit MonitorView(CompMIDIMonitor* monitor, QWidget* parent = nullptr);

    TMonitorTableModel* tableModel() const { return m_model; }
    // One refresh now (what the timer does), for tests and the benchmark.
    void refreshNow();
    // Writes the shown events to `path`; false with an error text.
    bool exportTo(const QString& path, QString* error);

private:
    void buildKinds(QWidget* box);
    void listPorts();
    void applySettings(const TMonitorSettings& settings);
    void showSelected();
    void updateStatus();
    void exportAsked();

    CompMIDIMonitor* m_monitor;
    TMonitorTableModel* m_model;
    QTableView* m_table;
    QPlainTextEdit* m_hex;
    QLabel* m_status;
    QToolButton* m_ports;
    QMenu* m_portsMenu;
    QPushButton* m_pause;
    QTimer* m_timer;
    QList<QPair<QCheckBox*, std::uint32_t>> m_kindBoxes;
    std::uint32_t m_portsGeneration = ~0u;
};
