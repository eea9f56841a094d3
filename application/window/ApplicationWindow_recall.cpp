// Main window: starting Ravuz Uzuvuv from the menu, a component's context menu and after
// opening a document. The work is done by the engine (sync/) and its dialogs (recall/).
#include "ApplicationWindow.h"

#include "CWorkspace.h"
#include "TTotalRecall.h"

void ApplicationWindow::totalRecall()
{
    if (!m_sessionStarted)
        return;
    totalRecall(winId(), nullptr, QString(), true, false);
}

void ApplicationWindow::totalRecallAfterLoad()
{
    totalRecall(winId(), nullptr, QString(), true, true);
}

// The host application has no outer host to synchronize for.
void ApplicationWindow::totalRecallCompClient() {}

void ApplicationWindow::totalRecall(WId parent, CKAVWrapper* wrapper, const QString& caption, bool toHardware,
                                    bool afterLoad)
{
    TRecallRequest request;
    request.parent = parent;
    request.workspace = m_workspace->wrappers();
    request.only = wrapper;
    request.caption = caption;
    request.toHardware = toHardware;
    request.afterLoad = afterLoad;
    request.sortedByName = m_workspace->sorting();
    request.help = [this](QWidget* dialog) { doHelp(dialog); };
    TTotalRecall::totalRecall(request);
}

void ApplicationWindow::recall(WId parent, bool toHardware, QList<CKAVWrapper*>& components)
{
    TTotalRecall::recall(parent, toHardware, components);
}
