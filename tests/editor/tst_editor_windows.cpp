// Editor windows of one component wrapper, on the offscreen platform: what the page is told,
// in which order, and what becomes of its container window, for normal and keep-type
// components, zoomed and stored geometries, and pages that fail.

#include "TWrapperFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QDial>

namespace {

// Component type values passed to describe. The tests below check how a kKeepType editor's window
// differs from a normal one when it is closed.
constexpr std::int32_t kNormalType = 0x2;
constexpr std::int32_t kKeepType = 0x12;

// Builds the exact line the probe page logs. The parent is the container's winId in decimal, and
// the rect starts at 0,0, so 640x480 gives "rect=0,0,640,480".
QString activateLine(const QWidget* container, int w, int h)
{
    return QStringLiteral("IPropertyPage::Activate(parent=%1, rect=0,0,%2,%3, modal=false)")
        .arg(QString::number(quint64(container->winId())))
        .arg(w)
        .arg(h);
}

// Move always reports a 0,0 origin, so only the size varies.
QString moveLine(int w, int h) { return QStringLiteral("IPropertyPage::Move(0,0,%1,%2)").arg(w).arg(h); }

// Runs what a closed window leaves for the event loop (its deferred deletion).
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class EditorWindowTest : public TWrapperTest {
protected:
    void SetUp() override
    {
        TWrapperTest::SetUp();
        probe("Probe"); // configuration reset, log cleared
    }

    // A probe component of the given type with the page configured by `config`, log cleared.
    CKAVWrapper* component(std::int32_t type = kNormalType, const QString& config = {})
    {
        // Applied before instantiate, and the page reads its size items later, at GetPageInfo.
        if (!config.isEmpty())
            m_probe.configure(config);
        bool ok = false;
        CKAVWrapper* wrapper =
            instantiate(describe(TestBundles::bundlePath("Probe"), TestBundles::kProbe, "Probe", {}, type), &ok);
        EXPECT_TRUE(ok);
        // Cleared so each test's log starts with the calls it makes itself.
        m_probe.clearLog();
        return wrapper;
    }

    TProbeAccess m_probe{TestBundles::modulePath("Probe")};
};

// width and height are the configured preferred size; minimum and first are the expected minimum
// and first window sizes.
struct TPageSizeCase {
    int width, height;
    QSize minimum, first;
};
// Names each instance in test output, for example "640x480".
void PrintTo(const TPageSizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class EditorPageSize : public EditorWindowTest, public ::testing::WithParamInterface<TPageSizeCase> {};

} // namespace

TEST_P(EditorPageSize, FirstOpeningUsesThePreferredSizeWithTheMinimumCapped)
{
    const TPageSizeCase& c = GetParam();
    CKAVWrapper* wrapper = component(kNormalType, QStringLiteral("pageWidth=%1;pageHeight=%2").arg(c.width).arg(c.height));

    wrapper->propPageCreate(nullptr);

    CWrapContainer* container = wrapper->currentContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(wrapper->isPropPageVisible());
    EXPECT_TRUE(container->isVisible());
    EXPECT_EQ(container->minimumSize(), c.minimum);
    EXPECT_EQ(container->size(), c.first);
    EXPECT_EQ(container->windowTitle(), QStringLiteral("Synth 1"));
    EXPECT_EQ(wrapper->savedGeometry(), container->geometry());
    EXPECT_TRUE(container->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(container->testAttribute(Qt::WA_NoSystemBackground));
    // The whole opening sequence, in order, with Activate carrying the new container's window id.
    EXPECT_EQ(m_probe.calls(), QStringList({"ProbePageFactory(type=IPropertyPage)", "IPropertyPage::SetObjects(1)",
                                            "IPropertyPage::GetPageInfo()", activateLine(container, c.width, c.height),
                                            "IPropertyPage::Show(5)"}));
    EXPECT_NE(wrapper->activePage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorPageSize,
                         ::testing::Values(TPageSizeCase{640, 480, {100, 100}, {640, 480}},
                                           TPageSizeCase{60, 40, {60, 40}, {60, 40}}));

TEST_F(EditorWindowTest, ValidSavedGeometryIsUsedInsteadOfThePreferredSize)
{
    CKAVWrapper* wrapper = component(kNormalType, "pageWidth=640;pageHeight=480");
    const QRect stored(50, 60, 300, 200);

    // A valid stored rect wins, so Activate gets 300x200 instead of the page's 640x480.
    wrapper->propPageCreate(&stored);

    CWrapContainer* container = wrapper->currentContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->geometry(), stored);
    EXPECT_EQ(wrapper->savedGeometry(), stored);
    EXPECT_TRUE(m_probe.calls().contains(activateLine(container, 300, 200)));
}

TEST_F(EditorWindowTest, MovingAndResizingSendMoveWithAZeroOrigin)
{
    CKAVWrapper* wrapper = component();
    wrapper->propPageCreate(nullptr);
    CWrapContainer* container = wrapper->currentContainer();
    ASSERT_NE(container, nullptr);
    m_probe.clearLog();

    container->resize(400, 300);
    // The resize reaches the page only after the event loop runs.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_probe.calls().contains(moveLine(400, 300))) << m_probe.calls().join('\n').toStdString();

    m_probe.clearLog();
    // Moving sends Move with the unchanged size, because the page's rect is relative to its
    // container.
    container->move(70, 80);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_probe.calls().contains(moveLine(400, 300))) << m_probe.calls().join('\n').toStdString();
    EXPECT_EQ(container->frameGeometry().topLeft(), QPoint(70, 80));
    // Compared with geometry(), not frameGeometry(), since only the client area is stored.
    EXPECT_EQ(wrapper->savedGeometry(), container->geometry()); // the client area, as it was set
}

TEST_F(EditorWindowTest, ClosingANormalEditorReleasesThePageAndTheWindow)
{
    CKAVWrapper* wrapper = component();
    wrapper->propPageCreate(nullptr);
    QPointer<CWrapContainer> container = wrapper->currentContainer();
    ASSERT_FALSE(container.isNull());
    m_probe.clearLog();

    EXPECT_TRUE(container->close());
    EXPECT_FALSE(wrapper->isPropPageVisible()); // closed at once, deleted later
    // close() only hides the window; the deletion waits in the event queue until this flush.
    flushDeletes();

    EXPECT_TRUE(container.isNull());
    EXPECT_EQ(wrapper->activePage(), nullptr);
    EXPECT_FALSE(wrapper->zoomed());
    // Teardown order: hide, deactivate, clear the objects, then the page's destructor.
    EXPECT_EQ(m_probe.calls(), QStringList({"IPropertyPage::Show(0)", "IPropertyPage::Deactivate()",
                                            "IPropertyPage::SetObjects(0)", "ProbePropertyPage::~ProbePropertyPage()"}));
}

TEST_F(EditorWindowTest, ZoomedEditorReopensMaximisedAndKeepsItsNormalGeometry)
{
    CKAVWrapper* wrapper = component();
    const QRect stored(40, 50, 320, 200);
    wrapper->propPageCreate(&stored);
    CWrapContainer* first = wrapper->currentContainer();
    ASSERT_NE(first, nullptr);

    first->showMaximized();
    QCoreApplication::processEvents();
    // The normal geometry is kept while the window is maximised.
    EXPECT_EQ(wrapper->savedGeometry(), stored); // a zoomed window's geometry is not stored
    first->close();
    flushDeletes();
    // Closing while maximised leaves the zoomed flag set for the next opening.
    EXPECT_TRUE(wrapper->zoomed());

    m_probe.clearLog();
    wrapper->propPageShow();
    CWrapContainer* second = wrapper->currentContainer();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isMaximized());
    QCoreApplication::processEvents();
    EXPECT_EQ(wrapper->savedGeometry(), stored);
    const QString activated = QStringLiteral("IPropertyPage::Activate(parent=%1,").arg(quint64(second->winId()));
    // The page is activated exactly once for the new window's id.
    EXPECT_EQ(m_probe.calls().filter(activated).size(), 1) << m_probe.calls().join('\n').toStdString();

    // Closing after showNormal clears the zoomed flag.
    second->showNormal();
    second->close();
    flushDeletes();
    EXPECT_FALSE(wrapper->zoomed());
}

TEST_F(EditorWindowTest, KeepTypeEditorIsOnlyHiddenAndComesBackInTheSameWindow)
{
    CKAVWrapper* wrapper = component(kKeepType);
    wrapper->propPageCreate(nullptr);
    QPointer<CWrapContainer> container = wrapper->currentContainer();
    ASSERT_FALSE(container.isNull());
    m_probe.clearLog();

    // A keep-type container refuses to close: it is hidden, its page stays active, and the only
    // call is Show(0).
    EXPECT_FALSE(container->close());
    flushDeletes();
    ASSERT_FALSE(container.isNull());
    EXPECT_FALSE(container->isVisible());
    EXPECT_FALSE(wrapper->isPropPageVisible());
    EXPECT_EQ(wrapper->keptContainer(), container.data());
    EXPECT_NE(wrapper->activePage(), nullptr);
    EXPECT_EQ(m_probe.calls(), QStringList({"IPropertyPage::Show(0)"}));

    m_probe.clearLog();
    // The rename is made while the window is hidden and takes effect on reshow. The same window
    // comes back with only Show(5) and no new Activate.
    wrapper->setComponentName("Renamed");
    wrapper->propPageShow();
    EXPECT_EQ(wrapper->currentContainer(), container.data());
    EXPECT_EQ(wrapper->keptContainer(), nullptr);
    EXPECT_TRUE(container->isVisible());
    EXPECT_EQ(container->windowTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(m_probe.calls(), QStringList({"IPropertyPage::Show(5)"}));
}

TEST_F(EditorWindowTest, RemovedKeepTypeEditorIsHiddenUntilItsWrapperGoes)
{
    CKAVWrapper* wrapper = component(kKeepType);
    wrapper->propPageCreate(nullptr);
    QPointer<CWrapContainer> container = wrapper->currentContainer();
    m_probe.clearLog();

    // For a keep-type editor, a non-forced destroy only hides the window; the page is torn down
    // with the wrapper.
    wrapper->propPageDestroy(false); // what removing the component does first
    ASSERT_FALSE(container.isNull());
    EXPECT_FALSE(container->isVisible());
    EXPECT_EQ(m_probe.calls(), QStringList({"IPropertyPage::Show(0)"}));

    m_probe.clearLog();
    delete wrapper;
    EXPECT_TRUE(container.isNull());
    const QStringList calls = m_probe.calls();
    // The order of the first three calls is checked; the destructor line only has to be present.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.mid(0, 3), QStringList({"IPropertyPage::Show(0)", "IPropertyPage::Deactivate()",
                                            "IPropertyPage::SetObjects(0)"}));
    EXPECT_TRUE(calls.contains("ProbePropertyPage::~ProbePropertyPage()"));
    // Every probe object is freed along with the wrapper.
    EXPECT_EQ(m_probe.liveObjects(), 0);
}

TEST_F(EditorWindowTest, ForcedDestroyClosesAnOpenEditor)
{
    CKAVWrapper* wrapper = component(kKeepType);
    wrapper->propPageCreate(nullptr);
    QPointer<CWrapContainer> container = wrapper->currentContainer();
    m_probe.clearLog();

    // A forced destroy tears down even a keep-type editor, with the same call order as a normal
    // close.
    wrapper->propPageDestroy(true);

    EXPECT_TRUE(container.isNull());
    EXPECT_EQ(wrapper->activePage(), nullptr);
    EXPECT_EQ(m_probe.calls(), QStringList({"IPropertyPage::Show(0)", "IPropertyPage::Deactivate()",
                                            "IPropertyPage::SetObjects(0)", "ProbePropertyPage::~ProbePropertyPage()"}));
}

// Pages that fail while opening leave no window and no reference behind.
struct TFailingPageCase {
    const char* config;
    // Entries are prefixes, because the Activate line carries a window id not known in advance.
    QStringList calls; // after the factory line and SetObjects(1)
};
void PrintTo(const TFailingPageCase& c, std::ostream* os) { *os << c.config; }
class EditorFailingPage : public EditorWindowTest, public ::testing::WithParamInterface<TFailingPageCase> {};

TEST_P(EditorFailingPage, ShowsNothingAndReleasesThePage)
{
    CKAVWrapper* wrapper = component(kNormalType, GetParam().config);
    // Counted after instantiation, so only page objects can change it.
    const int livePages = m_probe.liveObjects();

    wrapper->propPageShow();
    flushDeletes();

    EXPECT_FALSE(wrapper->isPropPageVisible());
    EXPECT_EQ(wrapper->activePage(), nullptr);
    // Only an Activate failure comes after the geometry has been stored; a GetPageInfo failure
    // leaves it invalid.
    EXPECT_EQ(wrapper->savedGeometry().isValid(), QString(GetParam().config).startsWith("activate"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CWrapContainer*>(w), nullptr);
    QStringList expected{"ProbePageFactory(type=IPropertyPage)", "IPropertyPage::SetObjects(1)"};
    expected += GetParam().calls;
    const QStringList calls = m_probe.calls();
    ASSERT_EQ(calls.size(), expected.size()) << calls.join('\n').toStdString();
    for (int i = 0; i < calls.size(); ++i)
        EXPECT_TRUE(calls[i].startsWith(expected[i])) << calls[i].toStdString();
    EXPECT_EQ(m_probe.liveObjects(), livePages);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EditorFailingPage,
    ::testing::Values(TFailingPageCase{"pageInfo=0x80004005",
                                       {"IPropertyPage::GetPageInfo()", "IPropertyPage::SetObjects(0)",
                                        "ProbePropertyPage::~ProbePropertyPage()"}},
                      TFailingPageCase{"activate=0x80004005",
                                       {"IPropertyPage::GetPageInfo()", "IPropertyPage::Activate(",
                                        "IPropertyPage::SetObjects(0)", "ProbePropertyPage::~ProbePropertyPage()"}}));

TEST_F(EditorWindowTest, ComponentWithoutAPageOpensNothing)
{
    // An empty "pages" item leaves the wrapper with no page class, so even the page factory is
    // never called.
    CKAVWrapper* wrapper = component(kNormalType, "pages=");
    ASSERT_EQ(wrapper->pageClass(), nullptr);
    wrapper->propPageShow();
    EXPECT_FALSE(wrapper->isPropPageVisible());
    EXPECT_TRUE(m_probe.calls().isEmpty());
}

TEST_F(EditorWindowTest, AbsurdPageSizesAndStoredGeometriesStayOnTheScreens)
{
    // A negative width, a huge height and a stored rect far larger than any screen must still give
    // a window that fits the virtual screen and overlaps it. The minimum becomes 0 wide and 100
    // high.
    CKAVWrapper* wrapper = component(kNormalType, "pageWidth=-20;pageHeight=2000000000");
    const QRect absurd(QPoint(-2000000000, 5), QPoint(2000000000, 2000000000));
    wrapper->propPageCreate(&absurd);
    CWrapContainer* container = wrapper->currentContainer();
    ASSERT_NE(container, nullptr);
    const QRect screens = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_LE(container->width(), screens.width());
    EXPECT_LE(container->height(), screens.height());
    EXPECT_TRUE(container->geometry().intersects(screens));
    EXPECT_EQ(container->minimumSize(), QSize(0, 100));
}

// The Generic Synth Editor builds real Qt controls inside the container window.
TEST_F(EditorWindowTest, QtPageBuildsItsControlsInsideTheContainer)
{
    bool ok = false;
    // This component is not the probe, so it is built with makeWrapper and instantiated directly
    // instead of through component().
    CKAVWrapper* wrapper = makeWrapper(describe(MW_GSE_BUNDLE, NS_KAV::uuid(MW_GSE_CLSID), "Generic Synth Editor"));
    ok = wrapper->instantiateComponent(m_host, m_host->asyncOutput());
    ASSERT_TRUE(ok);
    ASSERT_NE(wrapper->pageClass(), nullptr);

    wrapper->propPageShow();
    CWrapContainer* container = wrapper->currentContainer();
    ASSERT_NE(container, nullptr);
    // The panel is found by object name and is expected to fill the container and follow its
    // resizes.
    QPointer<QWidget> panel = container->findChild<QWidget*>("GenericSynthEditorPage");
    ASSERT_FALSE(panel.isNull());
    EXPECT_EQ(panel->parentWidget(), container);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(QPoint(0, 0), container->size()));
    EXPECT_NE(panel->findChild<QDial*>("control0"), nullptr); // Cutoff, the first knob

    container->resize(500, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 500, 420));

    wrapper->propPageDestroy(false);
    // A normal-type destroy removes the panel at once, without flushing deferred deletes.
    EXPECT_TRUE(panel.isNull());
    EXPECT_FALSE(wrapper->isPropPageVisible());
}
