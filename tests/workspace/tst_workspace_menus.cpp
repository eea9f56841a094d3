// Both context menus, their items, enabled states and check marks, and the Windows menu.
#include "TWorkspaceFixture.h"

#include <QMenuBar>
#include <QTest>

using WorkspaceMenuTest = WorkspaceFixture;

TEST_F(WorkspaceMenuTest, EmptySpaceMenuOffersAllFourItemsWithoutComponents)
{
    // nullptr opens the menu for empty space. Left To Right is checked when nothing has been
    // changed.
    contextMenu(nullptr);
    EXPECT_EQ(shownMenu, QStringList({"Modify Workspace...", "Arrange by Name", "-", "Left To Right [x]", "Top To Bottom"}));
}

TEST_F(WorkspaceMenuTest, ArrangementItemsSetTheDirtyFlagOnlyWhenTheyChangeSomething)
{
    // Each step clears the dirty flag first. The flow starts as Left To Right, so the steps give:
    // Left To Right, not dirty; Top To Bottom, dirty; Top To Bottom again, not dirty; Left To
    // Right, dirty.
    struct Step { const char* choose; bool dirty; QListView::Flow flow; };
    const Step steps[] = {
        {"Left To Right", false, QListView::LeftToRight},
        {"Top To Bottom", true, QListView::TopToBottom},
        {"Top To Bottom", false, QListView::TopToBottom},
        {"Left To Right", true, QListView::LeftToRight},
    };
    for (const Step& s : steps) {
        window->setDocumentDirty(false);
        contextMenu(nullptr, s.choose);
        EXPECT_EQ(window->documentDirty(), s.dirty) << s.choose;
        EXPECT_EQ(window->iconArrangement(), s.flow) << s.choose;
    }
    contextMenu(nullptr);
    // Index 3 comes after "Modify Workspace...", "Arrange by Name" and the separator.
    EXPECT_EQ(shownMenu.at(3), "Left To Right [x]");
}

TEST_F(WorkspaceMenuTest, ArrangeByNameTogglesSortingAndRearrangesLater)
{
    // Added as b then a. Sorting puts a first, and turning it off returns to b, a.
    add("b");
    add("a");
    contextMenu(nullptr, "Arrange by Name");
    EXPECT_TRUE(window->iconSorting());
    EXPECT_TRUE(window->documentDirty());
    // QTRY_COMPARE retries while events run, because the new order is applied later and not inside
    // the menu action.
    QTRY_COMPARE(iconOrder(), QStringList({"a", "b"}));
    contextMenu(nullptr);
    EXPECT_EQ(shownMenu.at(1), "Arrange by Name [x]");
    contextMenu(nullptr, "Arrange by Name");
    EXPECT_FALSE(window->iconSorting());
    QTRY_COMPARE(iconOrder(), QStringList({"b", "a"}));
}

TEST_F(WorkspaceMenuTest, ComponentMenuItemsAndStates)
{
    CKAVWrapper* w = add("Synth");
    contextMenu(w);
    EXPECT_EQ(shownMenu, QStringList({"Open", "Close (off)", "-", "Synchronize...", "Ravuz Uzuvuv Enabled [x]", "-",
                                      "Remove..."}));

    // With the probe answering only these two interfaces, "Plain" keeps Open and Remove but gets
    // Synchronize... and Ravuz Uzuvuv Enabled disabled.
    probe.configure("answer=IPersistStream,IMPEventFilter");
    CKAVWrapper* plain = add("Plain");
    contextMenu(plain);
    EXPECT_EQ(shownMenu, QStringList({"Open", "Close (off)", "-", "Synchronize... (off)",
                                      "Ravuz Uzuvuv Enabled (off)", "-", "Remove..."}));
}

TEST_F(WorkspaceMenuTest, RavuzUzuvuvEnabledTogglesTheFlagButNotTheDirtyFlag)
{
    CKAVWrapper* w = add("Synth");
    ASSERT_TRUE(w->recallEnabled());
    // Toggling the flag leaves the document clean, and the entry is then shown without its check
    // mark.
    contextMenu(w, "Ravuz Uzuvuv Enabled");
    EXPECT_FALSE(w->recallEnabled());
    EXPECT_FALSE(window->documentDirty());
    contextMenu(w);
    EXPECT_EQ(shownMenu.at(4), "Ravuz Uzuvuv Enabled");
}

TEST_F(WorkspaceMenuTest, OptionSubmenuCheckMarksAndSelectionRules)
{
    struct Step { const char* choose; std::uint32_t maskAfter; };
    struct Case {
        int selectionMode;
        std::uint32_t start;
        QStringList marks; // check marks shown at the start
        std::vector<Step> steps;
    };
    // Traced from the steps: the empty name in the list is not shown and takes no bit, so Patches,
    // Setups and Globals are bits 1, 2 and 4. With mode -1 from 0: Patches gives 1, Globals 1|4 =
    // 5, Patches again 4, Everything 0. With mode 0 from 6: Patches gives 1, Globals 4, Globals
    // again stays 4, Everything 0. Everything is checked only while the mask is 0.
    const Case cases[] = {
        // Several options may be combined: bits toggle; the first option clears all.
        {-1, 0, {"Everything [x]", "Patches", "Setups", "Globals"},
         {{"Patches", 1}, {"Globals", 5}, {"Patches", 4}, {"Everything", 0}}},
        // One option at a time: the mask becomes the chosen bit.
        {0, 6, {"Everything", "Patches", "Setups [x]", "Globals [x]"},
         {{"Patches", 1}, {"Globals", 4}, {"Globals", 4}, {"Everything", 0}}},
        {1, 0, {"Everything [x]", "Patches", "Setups", "Globals"}, {{"Setups", 2}}},
    };
    for (const Case& c : cases) {
        probe.configure(QString("optionList=Everything|Patches||Setups|Globals;selectionMode=%1;optionMask=%2")
                            .arg(c.selectionMode)
                            .arg(c.start));
        // Each case adds its own component (S-1, S0, S1) configured as the probe was just set.
        CKAVWrapper* w = add(QString("S%1").arg(c.selectionMode));
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->optionMask(), c.start);
        contextMenu(w);
        ASSERT_TRUE(shownSubmenus.contains("Configure Ravuz Uzuvuv")) << shownMenu.join(", ").toStdString();
        EXPECT_EQ(shownSubmenus["Configure Ravuz Uzuvuv"], c.marks) << c.selectionMode;
        for (const Step& s : c.steps) {
            contextMenu(w, QString("Configure Ravuz Uzuvuv/") + s.choose);
            EXPECT_EQ(w->optionMask(), s.maskAfter) << c.selectionMode << " " << s.choose;
        }
        // Changing options never marks the document dirty.
        EXPECT_FALSE(window->documentDirty());
    }
}

TEST_F(WorkspaceMenuTest, NoOptionTextMeansNoSubmenu)
{
    // An empty option list, or a syncOptions result with the failure bit set, gives no Configure
    // submenu at all.
    for (const char* config : {"optionList=", "optionList=A|B;selectionMode=0;syncOptions=0x80004005"}) {
        probe.configure(config);
        CKAVWrapper* w = add(config);
        contextMenu(w);
        EXPECT_FALSE(shownSubmenus.contains("Configure Ravuz Uzuvuv")) << config;
    }
}

// A successful S_FALSE is a success; more options than mask bits: the extra ones are not
// offered (they used to act as the first option, clearing the mask).
TEST_F(WorkspaceMenuTest, OptionListOfASuccessfulSFalseAndBeyondTheLastBit)
{
    probe.configure("optionList=All|A|B;selectionMode=0;syncOptions=1");
    CKAVWrapper* sFalse = add("SFalse");
    contextMenu(sFalse);
    ASSERT_TRUE(shownSubmenus.contains("Configure Ravuz Uzuvuv"));
    // With syncOptions=1 the submenu still appears. The mask starts at 0, so only "All" is
    // checked.
    EXPECT_EQ(shownSubmenus["Configure Ravuz Uzuvuv"], QStringList({"All [x]", "A", "B"}));

    QStringList names;
    // From 40 options: O0 clears the mask and O1 to O32 toggle bits 0 to 31. O32 gives 0x80000000,
    // and adding O1 gives 0x80000001.
    for (int i = 0; i < 40; ++i)
        names << QString("O%1").arg(i);
    probe.configure("selectionMode=-1;optionList=" + names.join('|'));
    CKAVWrapper* many = add("Many");
    contextMenu(many, "Configure Ravuz Uzuvuv/O32");
    EXPECT_EQ(many->optionMask(), 0x80000000u);
    contextMenu(many, "Configure Ravuz Uzuvuv/O1");
    EXPECT_EQ(many->optionMask(), 0x80000001u);
    contextMenu(many);
    // Only O0 to O32 are offered, 33 entries, with O1 and O32 checked. "O33" then finds no action,
    // so the mask stays 0x80000001.
    QStringList expected = names.mid(0, 33);
    expected[1] += " [x]";
    expected[32] += " [x]";
    EXPECT_EQ(shownSubmenus["Configure Ravuz Uzuvuv"], expected);
    contextMenu(many, "Configure Ravuz Uzuvuv/O33");
    EXPECT_EQ(many->optionMask(), 0x80000001u);
}

TEST_F(WorkspaceMenuTest, RemoveAnsweredNoChangesNothing)
{
    CKAVWrapper* w = add("Synth");
    prompter.answer(1); // &No
    contextMenu(w, "Remove...");
    // Exactly one prompt, the removal question; answering No leaves the component, the dirty flag
    // and the connection as they were.
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text,
              "Are you sure you want to remove \"Synth\" component?\n\nPressing Yes will permanently remove it "
              "from your Workspace.");
    EXPECT_EQ(window->wrappers(), QList<CKAVWrapper*>({w}));
    EXPECT_FALSE(window->documentDirty());
    EXPECT_FALSE(probe.calls().contains("IMPInitialise::MPDisconnect()"));
}

TEST_F(WorkspaceMenuTest, RemoveAnsweredYesTakesTheComponentAwayLater)
{
    CKAVWrapper* w = add("Synth");
    add("Mixer");
    // The QPointer becomes null once the wrapper object is deleted. The icon order and
    // findInstance change at once, but the deletion and MPDisconnect come later, so QTRY_VERIFY
    // waits for them.
    QPointer<CKAVWrapper> guard(w);
    prompter.answer(0);
    contextMenu(w, "Remove...");
    EXPECT_TRUE(window->documentDirty());
    EXPECT_EQ(iconOrder(), QStringList({"Mixer"}));
    EXPECT_EQ(window->findInstance("Synth"), 0);
    QTRY_VERIFY(guard.isNull());
    EXPECT_TRUE(probe.calls().contains("IMPInitialise::MPDisconnect()"));
}

TEST_F(WorkspaceMenuTest, WindowsMenuStartsWithTheMainWindow)
{
    add("Synth");
    QMenu* windows = nullptr;
    for (QAction* a : window->menuBar()->actions())
        if (a->text() == "&Windows")
            windows = a->menu();
    ASSERT_NE(windows, nullptr);
    // Calls the about-to-show handler directly to fill the menu. With no editor open, it holds the
    // main window's entry and a separator.
    window->windowsMenuAboutToShow();
    const QStringList rows = describeMenu(windows);
    ASSERT_EQ(rows.size(), 2) << "no editor is open";
    EXPECT_TRUE(rows[0].startsWith("Mixwarden"));
    EXPECT_EQ(rows[1], "-");
}
