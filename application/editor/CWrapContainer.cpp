#include "CWrapContainer.h"

#include "CKAVWrapper.h"

#include <QCloseEvent>

CWrapContainer::CWrapContainer(CKAVWrapper* wrapper)
    : QMainWindow(nullptr)
    , m_wrapper(wrapper)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The page paints the whole window; erasing it first would only make it flicker (and a
    // foreign page's native window is not ours to paint over).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CWrapContainer::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_wrapper)
        m_wrapper->propPageMove(true);
}

void CWrapContainer::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (m_wrapper)
        m_wrapper->propPageMove(true);
}

void CWrapContainer::closeEvent(QCloseEvent* event)
{
    if (m_wrapper && m_wrapper->keptContainer() == this) {
        // A kept window still holds an active page: only its wrapper may destroy it.
        event->ignore();
        return;
    }
    if (m_wrapper && m_wrapper->currentContainer() == this) {
        if (!m_wrapper->propPageDeactivate(false)) {
            event->ignore();
            return;
        }
        // The window goes once control is back in the event loop; for its wrapper it is
        // closed now.
        m_wrapper->containerClosed(this);
        m_wrapper = nullptr;
    }
    event->accept();
}
