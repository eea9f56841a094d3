// The foreign-window wrapper where no foreign window can be adopted (the offscreen platform
// behaves as a Wayland session does here) and inside a widget of this process.

#include "editor/CForeignWindowWrapper.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

TEST(ForeignWindowWrapper, WithoutForeignWindowsItBecomesAWindowOfItsOwn)
{
    QWindow native;
    native.create();
    // A window id that names no widget of this process.
    const WId id = native.winId() + 1000;
    auto* wrapper = new CForeignWindowWrapper(id, 240, 160);
    QPointer<CForeignWindowWrapper> guard(wrapper);
    if (!wrapper->isStandalone()) {
        delete wrapper;
        GTEST_SKIP() << "this platform adopts foreign windows";
    }
    EXPECT_EQ(wrapper->dummyFrame(), nullptr);
    EXPECT_TRUE(wrapper->isWindow());
    EXPECT_TRUE(wrapper->isVisible());
    EXPECT_EQ(wrapper->size(), QSize(240, 160));

    wrapper->mySetParent(0, -1, -1);
    EXPECT_FALSE(wrapper->isVisible());
    EXPECT_FALSE(wrapper->isStandalone());

    QSignalSpy closing(wrapper, &CForeignWindowWrapper::aboutToClose);
    wrapper->show();
    EXPECT_TRUE(wrapper->close());
    EXPECT_EQ(closing.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // deletes itself on close
}

TEST(ForeignWindowWrapper, WidgetOfThisProcessBecomesItsParent)
{
    QWidget host;
    host.resize(300, 200);
    auto* wrapper = new CForeignWindowWrapper(host.winId(), 120, 90);
    EXPECT_EQ(wrapper->parentWidget(), &host);
    EXPECT_EQ(wrapper->foreignParent(), WId(0));
    EXPECT_EQ(wrapper->geometry(), QRect(0, 0, 120, 90));
    EXPECT_EQ(wrapper->dummyFrame(), nullptr);
}
