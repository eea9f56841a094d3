// Main window construction: menus, icon view, caption, gating before the first session,
// closing.
#include "MainWindowFixture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include "TWorkspaceIconView.h"
#include <QMenuBar>
#include <QStatusBar>

#include "TSystemPortsWatch.h"

#include <functional>
#include <thread>

namespace {

// One expected menu entry; rows of the same menu are listed in their on-screen order.
struct MenuRow
{
    const char* menu;
    const char* item; // nullptr: separator
    QKeySequence shortcut;
};

// The Windows menu has no rows here because it is expected to be empty, which the test checks
// separately.
const MenuRow kMenus[] = {
    {"&File", "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
    {"&File", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
    {"&File", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"&File", "Save As...", QKeySequence()},
    {"&File", nullptr, QKeySequence()},
    {"&File", "Setup...", QKeySequence()},
    {"&File", "Re-map MIDI Ports...", QKeySequence()},
    {"&File", "MIDI Service and Port Speeds...", QKeySequence()}, // added: the MIDI service and port speeds
    {"&File", nullptr, QKeySequence()},
    {"&File", "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    {"&Synchronize", "&Ravuz Uzuvuv...", QKeySequence()},
    {"&Help", "Manual", QKeySequence(Qt::Key_F1)},
    {"&Help", nullptr, QKeySequence()},
    {"&Help", "&About VELMAR Mixwarden", QKeySequence()},
};

// Matches the full action text, ampersand included, and returns nullptr when no top-level menu has
// that title.
QMenu* menuNamed(QMenuBar* bar, const QString& title)
{
    for (QAction* a : bar->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, MenuBarHasTheMenusItemsAndAcceleratorsInOrder)
{
    QStringList titles;
    for (QAction* a : window->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Synchronize", "&Windows", "&Help"}));

    // Counts how many rows each menu has consumed, giving the position of the next expected action
    // in that menu.
    QMap<QString, int> next;
    for (const MenuRow& row : kMenus) {
        QMenu* menu = menuNamed(window->menuBar(), row.menu);
        ASSERT_NE(menu, nullptr) << row.menu;
        const QList<QAction*> actions = menu->actions();
        const int index = next[row.menu]++;
        ASSERT_LT(index, actions.size()) << row.menu;
        QAction* a = actions[index];
        if (!row.item) {
            EXPECT_TRUE(a->isSeparator()) << row.menu << " #" << index;
            continue;
        }
        EXPECT_EQ(a->text(), QString::fromUtf8(row.item));
        EXPECT_EQ(a->shortcut(), row.shortcut) << row.item;
    }
    // Afterwards each menu must hold exactly as many actions as it has rows, so an added or
    // missing item fails the test.
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        EXPECT_EQ(menuNamed(window->menuBar(), it.key())->actions().size(), it.value()) << qPrintable(it.key());
    EXPECT_TRUE(menuNamed(window->menuBar(), "&Windows")->actions().isEmpty());
}

TEST_F(MainWindowTest, IconViewIsSetUpAsTheWorkspace)
{
    TWorkspaceIconView* view = window->iconView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewMode(), QListView::IconMode);
    // Icons can be placed by a document but never dragged.
    EXPECT_FALSE(view->dragEnabled());
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(view->wordWrap());
    EXPECT_EQ(view->resizeMode(), QListView::Adjust);
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(102, 105, 124));
    EXPECT_EQ(view->flow(), QListView::LeftToRight);
    EXPECT_FALSE(window->iconSorting());
}

TEST_F(MainWindowTest, StatusBarTellsTheMidiServiceInUse)
{
    auto* label = window->findChild<QLabel*>("midiServiceLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith("MIDI: virtual MIDI service")) << qPrintable(label->text());
}

TEST_F(MainWindowTest, StatusBarSaysWhenADeviceInUseGoesOrReturnsAndShowsMidiProblems)
{
    // The drivers report from their own threads; the window shows it on the GUI thread.
    struct TCase
    {
        std::function<void()> report;
        QString shown;
    };
    // Each report runs on a separate thread, like a driver's, and the status bar must show the
    // given text once events are processed.
    const TCase cases[] = {
        {[] { TSystemPortsWatch::instance().notifyDeviceInUse("UM-ONE:UM-ONE MIDI 1", false); },
         "MIDI device \"UM-ONE:UM-ONE MIDI 1\" disappeared"},
        {[] { TSystemPortsWatch::instance().notifyDeviceInUse("UM-ONE:UM-ONE MIDI 1", true); },
         "MIDI device \"UM-ONE:UM-ONE MIDI 1\" is back"},
        {[] { TSystemPortsWatch::instance().reportProblem("MIDI input overflow: data was lost"); },
         "MIDI input overflow: data was lost"},
    };
    for (const TCase& c : cases) {
        std::thread driver(c.report);
        driver.join();
        // Polls at most 100 times for up to 10 ms each, stopping as soon as the message appears,
        // because the thread's report reaches the window only through the event loop.
        for (int i = 0; i < 100 && window->statusBar()->currentMessage() != c.shown; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(window->statusBar()->currentMessage(), c.shown);
    }
}

TEST_F(MainWindowTest, MenuActionsDoNothingBeforeTheSessionStarts)
{
    // Before yNewSession none of these actions may prompt, start a session or set a name; the name
    // stays null, not merely empty.
    window->newSession();
    window->doLoad();
    window->doSave();
    window->doSaveAs();
    window->doHelp();
    window->about();
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_FALSE(window->sessionStarted());
    EXPECT_TRUE(window->documentName().isNull());
}

TEST_F(MainWindowTest, FirstSessionIsUntitledWithCounterAndCaption)
{
    // Starting the session is what names the first document and sets the caption.
    window->yNewSession();
    EXPECT_TRUE(window->sessionStarted());
    const QString first = window->documentName();
    ASSERT_TRUE(first.startsWith("Untitled "));
    // Skips the 9 characters of "Untitled "; the number is only checked to be at least 1 because
    // earlier tests in the same process may already have advanced the counter.
    const int n = first.mid(9).toInt();
    EXPECT_GE(n, 1);
    EXPECT_EQ(window->windowTitle(), first + " - VELMAR Mixwarden");

    // Each new document counts on for the life of the process.
    window->newSession();
    EXPECT_EQ(window->documentName(), QString("Untitled %1").arg(n + 1));
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(MainWindowTest, CloseWithCancelKeepsWindowAndChanges)
{
    window->yNewSession();
    window->setDocumentDirty(true);
    prompter.answer(2); // Cancel
    // A constructed QCloseEvent starts out accepted, so not accepted here means the window ignored
    // it after Cancel.
    QCloseEvent e;
    QCoreApplication::sendEvent(window.get(), &e);
    EXPECT_FALSE(e.isAccepted());
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].kind, "question");
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Save changes to Untitled "));
    EXPECT_TRUE(window->documentDirty());
}

TEST_F(MainWindowTest, CloseWithNoDropsChangesAndAccepts)
{
    window->yNewSession();
    window->setDocumentDirty(true);
    prompter.answer(1); // No
    QCloseEvent e;
    QCoreApplication::sendEvent(window.get(), &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_FALSE(window->documentDirty());
}

TEST_F(MainWindowTest, CloseOfACleanDocumentAsksNothing)
{
    window->yNewSession();
    QCloseEvent e;
    QCoreApplication::sendEvent(window.get(), &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_TRUE(prompter.shown.isEmpty());
}

namespace {
// Kept at file scope because the handler must be a plain function pointer and cannot capture a
// list.
QStringList s_warnings;
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        s_warnings << text;
}
} // namespace

TEST_F(MainWindowTest, CaptionWithoutADocumentNameReportsTheAssertion)
{
    s_warnings.clear();
    // The previous handler is restored straight after the one call, so only warnings from the
    // caption update are collected.
    const QtMessageHandler previous = qInstallMessageHandler(&collectWarning);
    window->updateDocumentCaption(); // before the first session there is no document name
    qInstallMessageHandler(previous);
    ASSERT_EQ(s_warnings.size(), 1);
    EXPECT_TRUE(s_warnings[0].startsWith("ASSERT: \"! m_documentName.isEmpty()\" in application ("))
        << qPrintable(s_warnings[0]);
}

TEST(RetrieveFileName, KeepsOnlyTheLastComponent)
{
    // Works on the string in place and keeps what follows the last slash: a trailing slash leaves
    // an empty name, and dots in directory names do not matter.
    const struct { const char* in; const char* out; } cases[] = {
        {"/home/me/Studio.MWD", "Studio.MWD"},
        {"Untitled 3", "Untitled 3"},
        {"dir/", ""},
        {"/a/b.c/d", "d"},
    };
    for (const auto& c : cases) {
        QString s = c.in;
        retrieveFileName(s);
        EXPECT_EQ(s, QString(c.out)) << c.in;
    }
}
