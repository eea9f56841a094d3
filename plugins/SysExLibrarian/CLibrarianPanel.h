#pragma once
// The librarian's editor panel: the stored messages (name, manufacturer, size, date, a
// check mark for Ravuz Uzuvuv "Checked only"), Receive, Send selected / Send all, Import and
// Export of .syx files, rename (edit the name), delete, reorder, the request message typed
// as hex, the ports, the group and the off-line setting. Problems go to the status line.
//
// GUI thread only. Changes of the library made on other threads (capturing, Ravuz Uzuvuv)
// reach the panel as queued calls.

#include <QWidget>

class CompSysExLibrarian;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

class CLibrarianPanel : public QWidget
{
public:
    // The librarian is the page's (counted there); the panel lives inside the page's window.
    explicit CLibrarianPanel(CompSysExLibrarian* librarian, QWidget* parent = nullptr);
    ~CLibrarianPanel() override;

    // What the buttons do after their file dialogs (tests call these directly).
    void importFrom(const QString& path);
    void exportTo(const QString& path, bool selectedOnly);
    QList<int> selectedRows() const;

    QTableWidget* table() const { return m_table; }
    QLabel* statusLine() const { return m_status; }

private:
    void refresh();
    void refreshPorts();
    void applySettings();
    void toggleReceive();
    void pollReceive();
    void sendRows(const QList<int>& rows);
    void moveSelected(int step);

    CompSysExLibrarian& m_librarian;
    int m_listener = 0;
    bool m_refreshing = false;
    QTableWidget* m_table = nullptr;
    QComboBox* m_input = nullptr;
    QComboBox* m_output = nullptr;
    QLineEdit* m_request = nullptr;
    QSpinBox* m_group = nullptr;
    QCheckBox* m_offline = nullptr;
    QPushButton* m_receive = nullptr;
    QPushButton* m_sendSelected = nullptr;
    QPushButton* m_sendAll = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_summary = nullptr;
    QTimer* m_receiveTimer = nullptr;
};
