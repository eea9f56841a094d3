// The re-mapping dialog: its form, the table behaviour and doRemapPorts over the port model.
#include "TPortModelFixture.h"

#include "portMappingDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Fixture for the dialog tests. setRunner is static and the tests install lambdas that capture
// their own locals by reference, so TearDown clears it and no later dialog runs a lambda whose
// captures are gone.
class PortMappingDialog : public ::testing::Test
{
protected:
    void TearDown() override { portMappingDlg::setRunner(nullptr); }
    TScriptedPrompter prompter;
};

// Renders each table row as "workspace -> choice", reading the item in column 0 and the combo box
// set as the cell widget of column 1. Shows "?" when column 1 holds no combo box, and expects
// every row to have an item in column 0.
QStringList rowTexts(QTableWidget* table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        auto* box = qobject_cast<QComboBox*>(table->cellWidget(r, 1));
        out.append(table->item(r, 0)->text() + " -> " + (box ? box->currentText() : "?"));
    }
    return out;
}

} // namespace

TEST_F(PortMappingDialog, FormHasTheNamesTextsAndSizes)
{
    portMappingDlg dialog;
    EXPECT_EQ(dialog.objectName(), "portMappingDlg");
    EXPECT_EQ(dialog.windowTitle(), "Re-map MIDI Ports");
    EXPECT_EQ(dialog.minimumSize(), QSize(560, 400));
    // The expected size is 560x493 grown to at least minimumSizeHint, so the check holds when the
    // layout needs more room. With a hint of 600x450 the expected size is 600x493.
    EXPECT_EQ(dialog.size(), QSize(560, 493).expandedTo(dialog.minimumSizeHint()));
    ASSERT_TRUE(dialog.layout());
    EXPECT_EQ(dialog.layout()->objectName(), "portMappingDlgLayout");
    EXPECT_EQ(dialog.layout()->spacing(), 4);
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(4, 4, 4, 4));
    // The nested layouts are only looked up by name; their contents are not checked.
    for (const char* name : {"layout34", "layout35", "layout8"})
        EXPECT_TRUE(dialog.findChild<QLayout*>(name)) << name;
    EXPECT_EQ(dialog.findChild<QLabel*>("inputPortsText")->text(), "Input Ports");
    EXPECT_EQ(dialog.findChild<QLabel*>("outputPortsText")->text(), "Output Ports");
    EXPECT_EQ(dialog.findChild<QPushButton*>("buttonOk")->text(), "&OK");
    EXPECT_EQ(dialog.findChild<QPushButton*>("buttonCancel")->text(), "&Cancel");
    EXPECT_EQ(dialog.findChild<QPushButton*>("buttonCancel")->shortcut(), QKeySequence("Alt+C"));
    for (const char* name : {"inputPortTable", "outputPortTable"}) {
        auto* table = dialog.findChild<QTableWidget*>(name);
        ASSERT_TRUE(table) << name;
        EXPECT_EQ(table->minimumSize(), QSize(400, 100));
        EXPECT_EQ(table->columnCount(), 2);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "workspace");
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "system");
        // isVisibleTo(&dialog) checks visibility relative to the dialog, so the test works without
        // ever showing the window.
        EXPECT_FALSE(table->verticalHeader()->isVisibleTo(&dialog));
        EXPECT_FALSE(table->horizontalHeader()->sectionsClickable());
        EXPECT_FALSE(table->horizontalHeader()->sectionsMovable());
        EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    }
}

TEST_F(PortMappingDialog, ChoosingAPortTakenByAnotherRowFreesThatRow)
{
    portMappingDlg dialog;
    QStringList sys{"A", "B"}, ws{"one", "two", "three"};
    // The mapping has fewer entries than there are workspace rows. The row without an entry must
    // come up as Not Assigned (-1), like an explicit -1.
    QList<int> mapping{1, -1}; // the third row has no proposal
    dialog.rebuildDlg(0, sys, ws, mapping);
    EXPECT_EQ(rowTexts(dialog.table(0)), (QStringList{"one -> B", "two -> Not Assigned", "three -> Not Assigned"}));
    EXPECT_EQ(dialog.getMappings()[0], (QMap<int, int>{{0, 1}, {1, -1}, {2, -1}}));
    EXPECT_FALSE(dialog.table(0)->item(0, 0)->flags() & Qt::ItemIsEditable);

    // Combo index 0 is "Not Assigned" and index k+1 is system port k, so index 2 is B (system port
    // 1). Row 0 held B, so it must drop back to Not Assigned.
    dialog.choiceBox(0, 1)->setCurrentIndex(2); // row 1 takes B
    EXPECT_EQ(rowTexts(dialog.table(0)), (QStringList{"one -> Not Assigned", "two -> B", "three -> Not Assigned"}));
    EXPECT_EQ(dialog.getMappings()[0], (QMap<int, int>{{0, -1}, {1, 1}, {2, -1}}));
    // Choosing Not Assigned in row 2 must not free another row, so row 1 keeps B.
    dialog.choiceBox(0, 2)->setCurrentIndex(0); // "Not Assigned" frees nobody
    EXPECT_EQ(dialog.getMappings()[0].value(1), 1);
    EXPECT_TRUE(dialog.getMappings()[1].isEmpty()) << "no output ports: empty table, empty map";
    EXPECT_EQ(dialog.table(1)->rowCount(), 0);
}

TEST_F(PortMappingDialog, AfterLoadingThereIsNoCancelAndClosingApplies)
{
    TComputer home({"A"}, {});
    QByteArray document;
    {
        TPortSession s(home);
        s.select({"A"}, {});
        document = s.saved();
    }
    TComputer elsewhere({"B", "C"}, {});
    TPortSession s(elsewhere);
    // Loading fails because saved port A does not exist on this computer.
    ASSERT_FALSE(s.load(document));
    bool cancelShown = true;
    QStringList shownRows;
    // The runner stands in for exec(): it gets the built dialog, makes choices and returns the
    // result code.
    portMappingDlg::setRunner([&](portMappingDlg& dialog) {
        cancelShown = dialog.findChild<QPushButton*>("buttonCancel")->isVisibleTo(&dialog);
        shownRows = rowTexts(dialog.table(0));
        dialog.choiceBox(0, 0)->setCurrentIndex(2); // C
        // Even though the dialog is rejected, after loading (second argument true) the choice must
        // still be applied and the call must report true.
        return int(QDialog::Rejected);              // closed with the window's close button
    });
    EXPECT_TRUE(runPortMappingDialog(*s.model, true));
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(shownRows, QStringList{"A -> Not Assigned"});
    // The component now lists C instead of the missing A.
    EXPECT_EQ(s.componentPorts(0), QStringList{"2;C"});
}

// Opened from the menu (false), Cancel is shown: a rejected dialog leaves the ports as they were
// and returns false, while an accepted one applies the choice and returns true.
TEST_F(PortMappingDialog, FromTheMenuCancelChangesNothing)
{
    TComputer studio({"A", "B"}, {"X"});
    TPortSession s(studio);
    s.select({"A"}, {"X"});
    QStringList shownRows;
    bool cancelShown = false;
    portMappingDlg::setRunner([&](portMappingDlg& dialog) {
        cancelShown = dialog.findChild<QPushButton*>("buttonCancel")->isVisibleTo(&dialog);
        shownRows = rowTexts(dialog.table(0)) + rowTexts(dialog.table(1));
        dialog.choiceBox(0, 0)->setCurrentIndex(0);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(runPortMappingDialog(*s.model, false));
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(shownRows, (QStringList{"A -> A", "X -> X"}));
    EXPECT_EQ(s.componentPorts(0), QStringList{"1;A"});

    portMappingDlg::setRunner([&](portMappingDlg& dialog) {
        dialog.choiceBox(0, 0)->setCurrentIndex(2); // B
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(runPortMappingDialog(*s.model, false));
    EXPECT_EQ(s.componentPorts(0), QStringList{"2;B"});
}
