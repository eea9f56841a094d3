#include "TTotalRecall.h"

#include "CKAVWrapper.h"
#include "CSyncMainDlg.h"
#include "ClientIMPClientProgressHandler.h"
#include "ConfirmSynchronization.h"
#include "NS_Utilities.h"
#include "TPrompter.h"
#include "TSyncPlan.h"
#include "TSyncThread.h"
#include "cancelTotalRecall.h"
#include "singleProgress.h"

#include <kav/KAVTypes.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace {

const char* const kAppName = "VELMAR Mixwarden";

TTotalRecall::TConfirmRunner& confirmRunner()
{
    static TTotalRecall::TConfirmRunner runner;
    return runner;
}

TTotalRecall::TGroupRunner& groupRunner()
{
    static TTotalRecall::TGroupRunner runner;
    return runner;
}

TTotalRecall::TEndObserver& endObserver()
{
    static TTotalRecall::TEndObserver observer;
    return observer;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("TTotalRecall", text);
}

// Makes `dialog` modal to the window `parent`: an in-process widget becomes its parent;
// a foreign window becomes its transient parent and the dialog is application-modal.
void makeModalTo(QDialog* dialog, WId parent)
{
    if (!parent) {
        dialog->setWindowModality(Qt::ApplicationModal);
        return;
    }
    if (QWidget* widget = QWidget::find(parent)) {
        dialog->setParent(widget->window(), dialog->windowFlags() | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    if (QWindow* foreign = QWindow::fromWinId(parent)) {
        foreign->QObject::setParent(dialog); // released with the dialog
        dialog->winId();
        if (QWindow* own = dialog->windowHandle())
            own->setTransientParent(foreign);
    }
}

QWidget* promptParent(WId parent)
{
    QWidget* widget = parent ? QWidget::find(parent) : nullptr;
    return widget ? widget->window() : nullptr;
}

} // namespace

void TTotalRecall::setConfirmRunner(TConfirmRunner runner)
{
    confirmRunner() = std::move(runner);
}

void TTotalRecall::setGroupRunner(TGroupRunner runner)
{
    groupRunner() = std::move(runner);
}

void TTotalRecall::setEndObserver(TEndObserver observer)
{
    endObserver() = std::move(observer);
}

void TTotalRecall::totalRecall(const TRecallRequest& request)
{
    QWidget* parentWidget = promptParent(request.parent);
    QStringList lines;
    QList<CKAVWrapper*> chosen;
    bool declined = false;
    for (const TSyncCandidate& candidate : syncCandidates(request.workspace, request.only)) {
        if (candidate.offline) {
            const bool override = NS_Utilities::askYesNo(
                parentWidget, tr("%1 - Offline Override?").arg(QString::fromLatin1(kAppName)),
                tr("A component called %1 is set to off-line editing mode.\nDo you want to override this setting?")
                    .arg(candidate.wrapper->componentName()));
            if (!override) {
                declined = true;
                continue;
            }
        }
        lines << candidate.line;
        chosen << candidate.wrapper;
    }

    if (chosen.isEmpty()) {
        if (!request.afterLoad || declined)
            NS_Utilities::showWarning(parentWidget, QString::fromLatin1(kAppName),
                                      tr("There are no available components supporting Ravuz Uzuvuv in your Workspace."));
        return;
    }

    ConfirmSynchronization dialog(nullptr, "ConfirmSynchronization", true);
    makeModalTo(&dialog, request.parent);
    if (!request.caption.isEmpty())
        dialog.setWindowTitle(request.caption);
    dialog.toHardware->setChecked(request.toHardware);
    dialog.fromHardware->setChecked(!request.toHardware);
    if (request.sortedByName)
        lines.sort();
    dialog.devicesList->addItems(lines);
    if (request.help)
        QObject::connect(&dialog, &ConfirmSynchronization::doHelp, &dialog, request.help);
    dialog.buttonOk->setFocus();
    const int result = confirmRunner() ? confirmRunner()(&dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    recall(request.parent, dialog.toHardware->isChecked(), chosen);
}

void TTotalRecall::recall(WId parent, bool toHardware, const QList<CKAVWrapper*>& components)
{
    if (components.isEmpty()) {
        NS_Utilities::reportAssert("0 < compList.size()", "application", __LINE__);
        return;
    }

    auto dialog = std::make_unique<CSyncMainDlg>();
    makeModalTo(dialog.get(), parent);
    dialog->setWindowTitle(tr("Synchronization Progress - ") + (toHardware ? tr("To") : tr("From")) + tr(" Hardware"));
    cancelTotalRecall* bar = dialog->bar();
    bar->buttonContinue->hide();
    const bool single = components.size() == 1;
    if (single)
        bar->buttonCancel->setText(tr("Cancel"));
    else
        QObject::connect(bar->buttonContinue, &QPushButton::clicked, dialog.get(), &CSyncMainDlg::accept);
    QObject::connect(bar->buttonCancel, &QPushButton::clicked, dialog.get(), &QDialog::close);

    const QList<QList<CKAVWrapper*>> groups = syncGroups(components);
    QHash<CKAVWrapper*, singleProgress*> rows;
    for (const QList<CKAVWrapper*>& group : groups) {
        for (CKAVWrapper* wrapper : group) {
            singleProgress* row = dialog->addRow(wrapper->componentName());
            wrapper->progress() = row;
            rows.insert(wrapper, row);
        }
    }
    dialog->fitNames();
    if (single)
        dialog->resize(dialog->minimumSizeHint());

    for (int index = 0; index < groups.size(); ++index) {
        const QList<CKAVWrapper*>& group = groups[index];
        const bool last = index == groups.size() - 1;
        long counter = group.size();
        bool error = false;

        if (!single) {
            for (CKAVWrapper* wrapper : group) {
                singleProgress* row = rows.value(wrapper);
                QObject::connect(row->buttonCancel, &QPushButton::clicked, wrapper, &CKAVWrapper::cancelSynchronization);
                row->buttonCancel->show();
            }
            dialog->scrollToRow(rows.value(group.first()));
        }

        QList<QPointer<ClientIMPClientProgressHandler>> handlers;
        for (CKAVWrapper* wrapper : group) {
            auto* handler = new ClientIMPClientProgressHandler(rows.value(wrapper), bar, &counter, &error, last);
            auto* thread = new TSyncThread(wrapper, toHardware, handler);
            wrapper->associate(thread);
            handlers << handler;
            thread->start(QThread::LowestPriority);
        }

        const int result = groupRunner() ? groupRunner()(dialog.get(), index) : dialog->exec();

        for (CKAVWrapper* wrapper : group)
            if (TSyncWorker* thread = wrapper->syncThread())
                thread->terminateSync(MP_SYNC_CANCELLED);
        for (CKAVWrapper* wrapper : group)
            if (TSyncWorker* thread = wrapper->syncThread())
                thread->wait();
        // The final reports are in the queue: show them before the handlers go.
        QCoreApplication::sendPostedEvents();

        for (int i = 0; i < group.size(); ++i) {
            if (ClientIMPClientProgressHandler* handler = handlers[i]) {
                handler->detach();
                handler->deleteLater();
            }
            group[i]->associate(nullptr);
        }

        if (result != QDialog::Accepted)
            break;
        if (!last && error) {
            bar->buttonContinue->hide();
            bar->buttonCancel->setFocus();
        }
    }
    if (endObserver())
        endObserver()(dialog.get());
}
