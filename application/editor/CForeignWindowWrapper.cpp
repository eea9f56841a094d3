#include "CForeignWindowWrapper.h"

#include "NS_NativeWindow.h"

#include <QCloseEvent>
#include <QWindow>

#include <utility>

namespace {

// Flags of a window that has no frame of its own and deletes itself when closed.
constexpr Qt::WindowFlags kWrapperFlags = Qt::Window | Qt::FramelessWindowHint;

void neverEraseBackground(QWidget* widget)
{
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace

CForeignWindowWrapper::CForeignWindowWrapper(WId foreignParent, int width, int height)
    : QMainWindow(nullptr, kWrapperFlags)
{
    setAttribute(Qt::WA_DeleteOnClose);
    mySetParent(foreignParent, width, height);
}

CForeignWindowWrapper::~CForeignWindowWrapper()
{
    // This window may sit inside the frame: leave it before the frame goes.
    if (m_dummyFrame && parentWidget() == m_dummyFrame)
        setParent(nullptr);
    delete m_dummyFrame.data();
}

void CForeignWindowWrapper::mySetParent(WId foreignParent, int width, int height)
{
    if (foreignParent != m_foreignParent || (foreignParent == 0 && m_standalone)) {
        QWidget* widget = foreignParent ? QWidget::find(foreignParent) : nullptr;
        if (widget && widget != this && widget->window() != this) {
            m_foreignParent = 0;
            m_standalone = false;
            setParent(widget, Qt::Widget);
            move(0, 0);
            // The frame of an earlier foreign parent has nothing left to hold.
            delete m_dummyFrame.data();
        } else if (!widget) {
            m_foreignParent = foreignParent;
            if (foreignParent)
                adopt(foreignParent, width, height);
            else
                dropDummyFrame();
        }
    }
    if (width < 0)
        width = this->width();
    if (height < 0)
        height = this->height();
    setGeometry(0, 0, width, height);
    neverEraseBackground(this);
}

void CForeignWindowWrapper::adopt(WId foreignParent, int width, int height)
{
    if (width < 0)
        width = this->width();
    if (height < 0)
        height = this->height();
    dropDummyFrame();

    QWindow* foreign = QWindow::fromWinId(foreignParent);
    if (!foreign) {
        // No foreign windows on this platform: the editor gets a window of its own.
        m_standalone = true;
        setParent(nullptr, kWrapperFlags);
        setWindowFlag(Qt::FramelessWindowHint, false);
        show();
        raise();
        return;
    }
    m_standalone = false;
    auto* frame = new QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint);
    frame->setObjectName(QStringLiteral("DummyFrameWindow"));
    neverEraseBackground(frame);
    frame->winId();
    frame->windowHandle()->setParent(foreign);
    // The foreign window belongs to its maker; the QWindow standing for it goes with the frame.
    QObject::connect(frame, &QObject::destroyed, foreign, &QObject::deleteLater);
    m_foreignWindow = foreign;
    m_dummyFrame = frame;

    // Inside the foreign window its content origin is the frame's origin.
    frame->setGeometry(0, 0, width, height);
    setParent(frame, Qt::Widget);
    move(0, 0);
    show();
    frame->show();
    raise();
}

void CForeignWindowWrapper::dropDummyFrame()
{
    const bool wasStandalone = std::exchange(m_standalone, false);
    if (!m_dummyFrame) {
        if (wasStandalone)
            hide();
        return;
    }
    hide();
    setParent(nullptr, kWrapperFlags);
    move(0, 0);
    delete m_dummyFrame.data();
}

void CForeignWindowWrapper::resize(int w, int h)
{
    if (m_dummyFrame && m_foreignParent) {
        // Asked of the window system: the QWindow standing for the foreign window does not
        // follow its size.
        if (const std::optional<QRect> bounds = NS_NativeWindow::contentBounds(m_foreignParent))
            m_dummyFrame->setGeometry(*bounds);
    }
    QMainWindow::resize(w, h);
}

void CForeignWindowWrapper::closeEvent(QCloseEvent* event)
{
    emit aboutToClose();
    event->accept();
}
