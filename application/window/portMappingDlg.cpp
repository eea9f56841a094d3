/*
 * Shows the proposed mapping of Workspace MIDI ports onto system ports and collects the user's
 * changes. runPortMappingDialog asks the port accessor's remapInfo for each direction, and
 * rebuildDlg turns each proposal into table rows with a combo box per row. Each combo box change
 * goes through mappingChanged, which updates m_mappings and keeps each system port on at most one
 * row of its table. When the dialog returns, the collected maps go to remapPorts. run() uses the
 * static runner when one is set, so the dialog can be scripted instead of shown.
 */
#include "portMappingDlg.h"

#include "TVirtualMIDIPortAccessor.h"
#include "ui_portMappingDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSignalBlocker>

WSPortTableItem::WSPortTableItem(const QString& text, int wsPosition)
    : QTableWidgetItem(text)
    , m_wsPosition(wsPosition)
{
    setFlags(Qt::ItemIsEnabled); // never editable, never selected
}

// Empty by default, so run() falls back to exec() until setRunner installs a callable.
portMappingDlg::TRunner portMappingDlg::s_runner;

portMappingDlg::portMappingDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , m_ui(new Ui::portMappingDlg)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    m_ui->setupUi(this);
    if (!name)
        setObjectName(QStringLiteral("portMappingDlg"));
    // expandedTo keeps the dialog from starting smaller than its layout's minimum size hint.
    resize(QSize(560, 493).expandedTo(minimumSizeHint()));
    languageChange();
    init();
}

portMappingDlg::~portMappingDlg()
{
    delete m_ui;
}

void portMappingDlg::languageChange()
{
    m_ui->retranslateUi(this);
}

void portMappingDlg::init()
{
    InitTable(m_ui->inputPortTable);
    InitTable(m_ui->outputPortTable);
}

void portMappingDlg::InitTable(QTableWidget* table)
{
    table->verticalHeader()->hide();
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
}

QTableWidget* portMappingDlg::table(int direction) const
{
    return direction == 0 ? m_ui->inputPortTable : m_ui->outputPortTable;
}

QComboBox* portMappingDlg::choiceBox(int direction, int row) const
{
    return qobject_cast<QComboBox*>(table(direction)->cellWidget(row, 1));
}

void portMappingDlg::rebuildDlg(int direction, QStringList& sysNames, QStringList& wsNames, QList<int>& mapping)
{
    // Any direction other than 0 is treated as output.
    const int d = direction == 0 ? 0 : 1;
    QTableWidget* t = table(d);
    t->setRowCount(0);
    m_mappings[d].clear();
    QStringList choices = sysNames;
    // Prepending shifts every system port down one place in the box: combo index = system position
    // + 1, so -1 (Not Assigned) is index 0 and system port 2 is index 3.
    choices.prepend(tr("Not Assigned"));
    for (int r = 0; r < wsNames.size(); ++r) {
        int chosen = r < mapping.size() ? mapping[r] : -1;
        // A missing or out-of-range entry falls back to Not Assigned; with three system names, a
        // proposed 5 becomes -1.
        if (chosen < -1 || chosen >= sysNames.size())
            chosen = -1;
        m_mappings[d].insert(r, chosen);
        t->insertRow(r);
        t->setItem(r, 0, new WSPortTableItem(wsNames[r], r));
        auto* box = new QComboBox(t);
        box->setEditable(false);
        box->addItems(choices);
        // The index is set before the connect below, so filling the box does not run
        // mappingChanged.
        box->setCurrentIndex(chosen + 1);
        t->setCellWidget(r, 1, box);
        connect(box, &QComboBox::currentIndexChanged, this, [this, d, r]() {
            if (d == 0)
                inputMappingChanged(r, 1);
            else
                outputMappingChanged(r, 1);
        });
    }
}

void portMappingDlg::inputMappingChanged(int row, int column)
{
    mappingChanged(0, row, column);
}

void portMappingDlg::outputMappingChanged(int row, int column)
{
    mappingChanged(1, row, column);
}

void portMappingDlg::mappingChanged(int direction, int row, int column)
{
    if (column != 1)
        return;
    const int d = direction == 0 ? 0 : 1;
    QTableWidget* t = table(d);
    QComboBox* box = choiceBox(d, row);
    auto* item = dynamic_cast<WSPortTableItem*>(t->item(row, 0));
    if (!box || !item)
        return;
    const int choice = box->currentIndex();
    // Stored under the row's remembered Workspace position, turned back from combo index to system
    // position (-1 for Not Assigned).
    m_mappings[d][item->wsPosition()] = choice - 1;
    // Index 0 (Not Assigned) and -1 (empty box) claim no system port, so there is nothing to free
    // elsewhere.
    if (choice <= 0)
        return;
    // One system port for at most one Workspace port of a direction.
    for (int other = 0; other < t->rowCount(); ++other) {
        if (other == row)
            continue;
        auto* otherItem = dynamic_cast<WSPortTableItem*>(t->item(other, 0));
        QComboBox* otherBox = choiceBox(d, other);
        if (!otherItem || !otherBox || m_mappings[d].value(otherItem->wsPosition(), -1) != choice - 1)
            continue;
        m_mappings[d][otherItem->wsPosition()] = -1;
        // Blocking signals keeps this reset from re-entering mappingChanged for the other row; its
        // map entry was already cleared by hand above.
        const QSignalBlocker quiet(otherBox);
        otherBox->setCurrentIndex(0);
    }
}

void portMappingDlg::cancel()
{
    reject();
}

void portMappingDlg::setRunner(TRunner runner)
{
    s_runner = std::move(runner);
}

int portMappingDlg::run()
{
    return s_runner ? s_runner(*this) : exec();
}

bool runPortMappingDialog(TVirtualMIDIPortAccessor& ports, bool fromDocument)
{
    portMappingDlg dialog(nullptr, nullptr, true);
    if (fromDocument)
        dialog.findChild<QWidget*>(QStringLiteral("buttonCancel"))->hide();
    for (int d = 0; d < 2; ++d) {
        QStringList sysNames, wsNames;
        QList<int> mapping;
        ports.remapInfo(fromDocument, d, &sysNames, &wsNames, mapping);
        dialog.rebuildDlg(d, sysNames, wsNames, mapping);
    }
    const int result = dialog.run();
    // After loading a document the result is ignored, so even closing the dialog applies the
    // mapping.
    if (result != QDialog::Accepted && !fromDocument)
        return false;
    return ports.remapPorts(nullptr, dialog.getMappings());
}
