// Editors opened and closed from the Workspace: double click, Return, the icon's context
// menu, the Windows menu, removing components and the document's editor records.

#include "TWorkspaceFixture.h"

#include <QBuffer>
#include <QDataStream>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

// Adds to the shared Workspace fixture a lookup of the main window's Windows menu, which the tests
// fill and then trigger entries from.
class EditorWorkspaceTest : public WorkspaceFixture {
protected:
    QMenu* windowsMenu() const
    {
        // The menu is matched by its exact title, ampersand mnemonic included, so a changed title
        // makes this return nullptr and the callers' ASSERT_NE stops the test.
        for (QAction* a : window->menuBar()->actions())
            if (a->text() == "&Windows")
                return a->menu();
        return nullptr;
    }
};

} // namespace

TEST_F(EditorWorkspaceTest, DoubleClickAndReturnOpenTheSelectedComponentsEditor)
{
    CKAVWrapper* a = add("Synth");
    CKAVWrapper* b = add("Mixer");

    window->handle_doubleClicked(a); // not selected: nothing
    EXPECT_FALSE(a->isPropPageVisible());

    // Selection decides what a double click opens: the same call that did nothing above shows the
    // page once a is selected.
    window->iconView()->setSelected(a, true);
    window->handle_doubleClicked(a);
    EXPECT_TRUE(a->isPropPageVisible());

    // Return acts on the icon that is both current and selected, so b is made both before the key
    // goes to the icon view.
    window->iconView()->setCurrent(b);
    window->iconView()->setSelected(b, true);
    QTest::keyClick(window->iconView(), Qt::Key_Return);
    EXPECT_TRUE(b->isPropPageVisible());
    QCoreApplication::processEvents(); // the busy cursor goes once control is back in the loop
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(EditorWorkspaceTest, ContextMenuOpensShowsAndClosesTheEditor)
{
    CKAVWrapper* a = add("Synth");
    contextMenu(a, "Open");
    // While no editor is open, the first row reads Open and Close is listed with the (off) mark.
    EXPECT_EQ(shownMenu.mid(0, 2), QStringList({"Open", "Close (off)"}));
    QCoreApplication::processEvents(); // the menu's open may be scheduled
    ASSERT_TRUE(a->isPropPageVisible());

    contextMenu(a, "Close");
    // Once the editor is open, the first row reads Show instead of Open, and Close loses the (off)
    // mark.
    EXPECT_EQ(shownMenu.mid(0, 2), QStringList({"Show", "Close"}));
    EXPECT_FALSE(a->isPropPageVisible());
    // Closing must deactivate the page as well as hide it, which is why the probe's call log is
    // checked.
    EXPECT_TRUE(probe.calls().contains("IPropertyPage::Deactivate()"));
}

TEST_F(EditorWorkspaceTest, WindowsMenuListsOpenEditorsAndBringsThemBack)
{
    CKAVWrapper* a = add("Synth");
    add("Mixer");
    a->propPageShow();
    QMenu* menu = windowsMenu();
    ASSERT_NE(menu, nullptr);
    window->windowsMenuAboutToShow();
    const QStringList rows = describeMenu(menu);
    // Only Synth's open editor is listed, after two other rows; Mixer's editor was never opened,
    // so it adds no row.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[2].startsWith("Synth"));

    // Minimising first makes the menu entry's effect visible: triggering it must restore the
    // container.
    a->currentContainer()->showMinimized();
    QAction* entry = findAction(menu, "Synth");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(a->currentContainer()->isMinimized());
}

TEST_F(EditorWorkspaceTest, RemovingAndErasingCloseEditors)
{
    CKAVWrapper* a = add("Synth");
    a->propPageShow();
    QPointer<CWrapContainer> container = a->currentContainer();
    ASSERT_FALSE(container.isNull());
    window->eraseCurrentDocument();
    // The container's deletion is deferred, so deferred deletes are flushed before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(container.isNull());
    EXPECT_TRUE(probe.calls().contains("ProbePropertyPage::~ProbePropertyPage()"));
}

TEST_F(EditorWorkspaceTest, DocumentReopensAnOpenEditorAtItsGeometry)
{
    CKAVWrapper* a = add("Synth");
    add("Mixer");
    a->propPageShow();
    const QRect placed(120, 90, 350, 260);
    a->currentContainer()->setGeometry(placed);
    // The wrapper's saved geometry follows the container's move and resize, which arrive through
    // the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(a->savedGeometry(), placed);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    ASSERT_EQ(window->saveViaStream(out, 0), 0);
    window->eraseCurrentDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Clearing the log limits the Activate count below to the reload.
    probe.clearLog();
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    EXPECT_EQ(window->loadViaStream(in, 0), 0);
    const QList<CKAVWrapper*> loaded = window->wrappers();
    ASSERT_EQ(loaded.size(), 2);
    // Only the component whose editor was open at save time comes back with its page shown, at the
    // placed rectangle, and that page is activated once.
    ASSERT_TRUE(loaded[0]->isPropPageVisible());
    EXPECT_EQ(loaded[0]->currentContainer()->geometry(), placed);
    EXPECT_FALSE(loaded[1]->isPropPageVisible());
    EXPECT_EQ(probe.calls().filter("IPropertyPage::Activate(").size(), 1);
}
