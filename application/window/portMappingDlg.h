#pragma once
// The re-mapping dialog: for every Workspace port, the system port it is mapped onto or
// "Not Assigned". It only shows the proposal and collects the choices; the proposal comes
// from TVirtualMIDIPortAccessor::remapInfo and the choices go to remapPorts.
//
// GUI thread. Lives for one doRemapPorts call.

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QTableWidgetItem>

#include <functional>

class QComboBox;
class QTableWidget;
class TVirtualMIDIPortAccessor;
namespace Ui { class portMappingDlg; }

// The read-only cell of the "workspace" column; remembers its Workspace port position.
class WSPortTableItem : public QTableWidgetItem
{
public:
    WSPortTableItem(const QString& text, int wsPosition);
    int wsPosition() const { return m_wsPosition; }

private:
    int m_wsPosition;
};

class portMappingDlg : public QDialog
{
    Q_OBJECT
public:
    portMappingDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~portMappingDlg() override;

    // Fills one table (0 input, 1 output): a row per Workspace port name, its combo box
    // on mapping[row] (-1 or missing: "Not Assigned").
    void rebuildDlg(int direction, QStringList& sysNames, QStringList& wsNames, QList<int>& mapping);
    // [0] inputs, [1] outputs: Workspace port position -> system port position or -1.
    QMap<int, int>* getMappings() { return m_mappings; }

    QTableWidget* table(int direction) const;
    QComboBox* choiceBox(int direction, int row) const;

    // How the dialog is run; tests script it (returns QDialog::Accepted or Rejected).
    using TRunner = std::function<int(portMappingDlg&)>;
    static void setRunner(TRunner runner);
    int run();

public slots:
    void init();
    void InitTable(QTableWidget* table);
    void mappingChanged(int direction, int row, int column);
    void inputMappingChanged(int row, int column);
    void outputMappingChanged(int row, int column);
    void cancel();
    virtual void languageChange();

private:
    Ui::portMappingDlg* m_ui;
    QMap<int, int> m_mappings[2];
    static TRunner s_runner;
};

// The dialog over the port model: the proposal of remapInfo for both directions, and,
// when accepted (always after loading a document: there is no Cancel then, and closing
// counts as acceptance), remapPorts. True when the mapping changed.
bool runPortMappingDialog(TVirtualMIDIPortAccessor& ports, bool fromDocument);
