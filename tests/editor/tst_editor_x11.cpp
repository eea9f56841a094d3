// Native editors on a real X server (run under Xvfb): a page that draws a plain Xlib window
// into the container, and the foreign-window wrapper adopting a window Qt did not make.

#include "TWrapperFixture.h"

#include "editor/CForeignWindowWrapper.h"

#include <kav/KAVQtParent.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

namespace {

// The Xlib view of a window, asked over a connection of the test's own.
class TXView {
public:
    TXView()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~TXView()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }

    unsigned long parentOf(unsigned long window) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        return parent;
    }
    QSize sizeOf(unsigned long window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return {};
        return QSize(attributes.width, attributes.height);
    }
    bool isViewable(unsigned long window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

private:
    Display* m_display;
};

// The test plug-in's own report of its window.
unsigned long pageWindow()
{
    static void* module = dlopen(MW_X11PAGE_BUNDLE "/X11Page.so", RTLD_NOW | RTLD_LOCAL);
    auto function = module ? reinterpret_cast<unsigned long (*)()>(dlsym(module, "X11PageWindow")) : nullptr;
    return function ? function() : 0;
}

class EditorX11Test : public TWrapperTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform on an X server (run through run_under_xvfb.sh)";
        TWrapperTest::SetUp();
        ASSERT_NE(m_x.display(), nullptr);
    }
    TXView m_x;
};

} // namespace

TEST_F(EditorX11Test, PlainX11EditorIsEmbeddedAndFollowsTheContainer)
{
    CKAVWrapper* wrapper = makeWrapper(describe(MW_X11PAGE_BUNDLE, NS_KAV::uuid(MW_X11PAGE_CLSID), "X11 Page"));
    ASSERT_TRUE(wrapper->instantiateComponent(m_host, m_host->asyncOutput()));
    wrapper->propPageShow();
    CWrapContainer* container = wrapper->currentContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));

    const unsigned long page = pageWindow();
    ASSERT_NE(page, 0u);
    EXPECT_EQ(m_x.parentOf(page), container->winId());
    EXPECT_EQ(m_x.sizeOf(page), QSize(320, 200));
    EXPECT_TRUE(m_x.isViewable(page));

    container->resize(500, 380);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_x.sizeOf(page) == QSize(500, 380); }, 5000))
        << "page window is " << m_x.sizeOf(page).width() << "x" << m_x.sizeOf(page).height();

    // What the user sees inside the editor window is the plug-in's own drawing.
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shot = container->screen()->grabWindow(container->winId()).toImage();
        return !shot.isNull() && shot.pixelColor(250, 190) == QColor(0x20, 0x80, 0xC0);
    }, 5000)) << "centre pixel " << shot.pixelColor(250, 190).name().toStdString();

    container->close();
    EXPECT_EQ(pageWindow(), 0u);
    EXPECT_FALSE(wrapper->isPropPageVisible() && wrapper->currentContainer()->isVisible());
}

TEST_F(EditorX11Test, ForeignWindowWrapperAdoptsAPlainX11Window)
{
    Display* d = m_x.display();
    const Window foreign = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 400, 300, 0, 0, 0x404040);
    XMapWindow(d, foreign);
    XSync(d, False);

    auto* wrapper = new CForeignWindowWrapper(foreign, 200, 150);
    ASSERT_FALSE(wrapper->isStandalone());
    QPointer<QMainWindow> frame = wrapper->dummyFrame();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->objectName(), QStringLiteral("DummyFrameWindow"));
    EXPECT_EQ(wrapper->parentWidget(), frame.data());
    EXPECT_EQ(wrapper->geometry(), QRect(0, 0, 200, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_x.parentOf(frame->winId()) == foreign; }, 5000));

    // The parent that is already current only changes the size.
    wrapper->mySetParent(foreign, 260, 180);
    EXPECT_EQ(wrapper->dummyFrame(), frame.data());
    EXPECT_EQ(wrapper->geometry(), QRect(0, 0, 260, 180));

    // The frame takes the foreign window's size before this window is resized.
    XResizeWindow(d, foreign, 420, 330);
    XSync(d, False);
    wrapper->resize(410, 320);
    EXPECT_EQ(frame->size(), QSize(420, 330));
    EXPECT_EQ(wrapper->size(), QSize(410, 320));

    // Leaving the foreign window: no parent, hidden, frame gone.
    wrapper->mySetParent(0, -1, -1);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(wrapper->parentWidget(), nullptr);
    EXPECT_FALSE(wrapper->isVisible());
    EXPECT_EQ(wrapper->size(), QSize(410, 320));

    delete wrapper;
    XDestroyWindow(d, foreign);
    XSync(d, False);
}

// A Qt page given the id of a window of another program (here a plain Xlib window) adopts it
// through the SDK helper: the page's native window becomes that window's child.
TEST_F(EditorX11Test, QtPageAdoptsAForeignParentThroughTheSdkHelper)
{
    Display* d = m_x.display();
    const Window foreign = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0x404040);
    XMapWindow(d, foreign);
    XSync(d, False);

    auto* page = new QWidget;
    ASSERT_TRUE(NS_KAV::attachToQtParent(page, WId(foreign)));
    page->setGeometry(0, 0, 300, 200);
    page->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_x.parentOf(page->winId()) == foreign; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_x.isViewable(page->winId()); }, 5000));

    delete page; // also lets go of the QWindow standing for the foreign window
    XDestroyWindow(d, foreign);
    XSync(d, False);
}
