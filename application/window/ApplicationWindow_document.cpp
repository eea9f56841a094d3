// Main window: the document's entry points. The document unit writes and reads the
// Workspace; the window adds what only it knows: its geometry and where its icons are.
#include "ApplicationWindow.h"
#include "ApplicationWindow_documentSite.h"

#include "TWorkspaceDocument.h"
#include "TWorkspaceIconView.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QRect ApplicationWindow::TDocumentSite::documentGeometry() const
{
    return m_window.geometry();
}

void ApplicationWindow::TDocumentSite::setDocumentGeometry(const QRect& stored)
{
    // The stored edges are taken as they are; width and height are worked out without
    // overflow.
    const qint64 width = qint64(stored.right()) - stored.left() + 1;
    const qint64 height = qint64(stored.bottom()) - stored.top() + 1;
    if (width <= 0 || height <= 0)
        return;
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->virtualGeometry());
    if (desktop.isEmpty())
        desktop = QRect(0, 0, 4096, 4096);
    const int w = int(qMin<qint64>(width, desktop.width()));
    const int h = int(qMin<qint64>(height, desktop.height()));
    const int x = int(std::clamp<qint64>(stored.left(), qint64(desktop.left()) - w + 1, desktop.right()));
    const int y = int(std::clamp<qint64>(stored.top(), desktop.top(), desktop.bottom()));
    m_window.setGeometry(QRect(x, y, w, h));
}

void ApplicationWindow::TDocumentSite::forgetDocument()
{
    m_window.m_documentName = QString();
    m_window.setDocumentDirty(false);
    m_window.setDocumentSaved(false);
}

int ApplicationWindow::saveViaStream(QDataStream& stream, int fileType)
{
    Q_UNUSED(fileType);
    return saveViaStream2(stream, false, false, false);
}

int ApplicationWindow::saveViaStream2(QDataStream& stream, bool quiet, bool keepDirty, bool resetCompChanged)
{
    // The document keeps where the icons are shown now.
    if (m_iconView)
        m_iconView->storeIconPositions();
    return m_document->saveViaStream2(stream, quiet, keepDirty, resetCompChanged);
}

int ApplicationWindow::loadViaStream(QDataStream& stream, int fileType)
{
    Q_UNUSED(fileType);
    return loadViaStream2(stream, false);
}

int ApplicationWindow::loadViaStream2(QDataStream& stream, bool fromComponent)
{
    const int result = m_document->loadViaStream2(stream, fromComponent);
    // Icons go to the places the document gave them, once everything is in.
    if (m_iconView)
        m_iconView->applyIconPositions();
    return result;
}
