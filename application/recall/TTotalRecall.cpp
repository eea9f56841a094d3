/*
 * Drives a user-started Ravuz Uzuvuv. totalRecall has choose() walk the candidates from
 * syncCandidates, ask about each off-line component and show the confirmation dialog, then hands
 * the surviving wrappers and the confirmed direction to recall(). recall adds one progress row per
 * component and splits the components with syncGroups. For each group it starts one TSyncThread
 * per live wrapper, each with a ClientIMPClientProgressHandler, and runs the progress dialog's
 * event loop; it then cancels, waits for, detaches and unhooks every worker before the next group.
 * The file-wide flag s_running blocks a second start while dialogs are up, and function-local
 * statics hold the hooks that replace exec() and see the dialog's end.
 */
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

#include <QScopedValueRollback>

namespace {

// Set only through QScopedValueRollback, so every early return restores it.
bool s_running = false; // GUI thread only

const char* const kAppName = "VELMAR Mixwarden";

// Built on first use, so a setter called before any run still finds the object; an empty function
// means exec() is used instead.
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

// Lets the free helpers and the static members translate under the fixed context "TTotalRecall".
QString tr(const char* text)
{
    return QCoreApplication::translate("TTotalRecall", text);
}

// Makes `dialog` modal to the window `parent`: an in-process widget becomes its parent;
// a foreign window becomes its transient parent and the dialog is application-modal.
void makeModalTo(QDialog* dialog, WId parent)
{
    // With no parent window the dialog is still modal, blocking every window of the program.
    if (!parent) {
        dialog->setWindowModality(Qt::ApplicationModal);
        return;
    }
    // QWidget::find only finds windows of this process; the dialog is reparented to that top-level
    // window with Qt::Dialog kept, so it stays a separate window and not a child widget.
    if (QWidget* widget = QWidget::find(parent)) {
        dialog->setParent(widget->window(), dialog->windowFlags() | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    // fromWinId wraps a foreign native window; parenting that wrapper to the dialog ties its
    // lifetime to the dialog's.
    if (QWindow* foreign = QWindow::fromWinId(parent)) {
        foreign->QObject::setParent(dialog); // released with the dialog
        // Forces the native window to exist so that windowHandle() returns a QWindow that can take
        // the transient parent.
        dialog->winId();
        if (QWindow* own = dialog->windowHandle())
            own->setTransientParent(foreign);
    }
}

// Only in-process windows can parent the message boxes; a zero or foreign id gives nullptr, and
// the boxes then have no parent.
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
    if (s_running)
        return; // the dialogs of the running one are still up
    // Starts as the preset direction; choose overwrites it only when the user confirms.
    bool toHardware = request.toHardware;
    QList<CKAVWrapper*> chosen;
    {
        // Held only while choose runs; it is restored when the block ends, so recall's own check
        // passes and recall sets the flag again for the transfers.
        const QScopedValueRollback<bool> running(s_running, true);
        if (!choose(request, chosen, toHardware))
            return;
    }
    recall(request.parent, toHardware, chosen);
}

bool TTotalRecall::choose(const TRecallRequest& request, QList<CKAVWrapper*>& chosen, bool& toHardware)
{
    QWidget* parentWidget = promptParent(request.parent);
    QStringList lines;
    // Questions and the confirmation run event loops, in which a component may go.
    QList<QPointer<CKAVWrapper>> taken;
    bool declined = false;
    for (const TSyncCandidate& candidate : syncCandidates(request.workspace, request.only)) {
        // Taken before the question, so a wrapper destroyed during the question's event loop reads
        // as null below.
        QPointer<CKAVWrapper> wrapper = candidate.wrapper;
        if (candidate.offline) {
            const bool override = NS_Utilities::askYesNo(
                parentWidget, tr("%1 - Offline Override?").arg(QString::fromLatin1(kAppName)),
                tr("A component called %1 is set to off-line editing mode.\nDo you want to override this setting?")
                    .arg(candidate.wrapper->componentName()));
            // A refused component is skipped, but the refusal is remembered so that the empty-list
            // warning still shows after a document load.
            if (!override) {
                declined = true;
                continue;
            }
        }
        // A wrapper that went away during the question is dropped without a message.
        if (!wrapper)
            continue;
        lines << candidate.line;
        taken << wrapper;
    }

    // Example: in the automatic run after a load with nothing refused, an empty list returns false
    // silently; an explicit start or any refusal shows the warning first.
    if (taken.isEmpty()) {
        if (!request.afterLoad || declined)
            NS_Utilities::showWarning(parentWidget, QString::fromLatin1(kAppName),
                                      tr("There are no available components supporting Ravuz Uzuvuv in your Workspace."));
        return false;
    }

    // On the heap and guarded: it goes with its parent window if that closes meanwhile.
    QPointer<ConfirmSynchronization> dialog = new ConfirmSynchronization(nullptr, "ConfirmSynchronization", true);
    makeModalTo(dialog, request.parent);
    if (!request.caption.isEmpty())
        dialog->setWindowTitle(request.caption);
    // The two radio buttons start opposite to each other, matching the requested direction.
    dialog->toHardware->setChecked(request.toHardware);
    dialog->fromHardware->setChecked(!request.toHardware);
    // Only the displayed lines are sorted; `taken` keeps Workspace order, so the order of the
    // transfers does not change.
    if (request.sortedByName)
        lines.sort();
    dialog->devicesList->addItems(lines);
    // The dialog is the connection's context, so the link to the help function ends with the
    // dialog.
    if (request.help)
        QObject::connect(dialog, &ConfirmSynchronization::doHelp, dialog, request.help);
    dialog->buttonOk->setFocus();
    // A test runner set with setConfirmRunner replaces exec() and must return a QDialog result
    // code.
    const int result = confirmRunner() ? confirmRunner()(dialog) : dialog->exec();
    // The dialog is null when its parent window closed during the loop; deleting a null pointer
    // does nothing.
    if (!dialog || result != QDialog::Accepted) {
        delete dialog.data();
        return false;
    }
    // The direction is read before the dialog is deleted, because the radio buttons go with it.
    toHardware = dialog->toHardware->isChecked();
    delete dialog.data();
    // Wrappers destroyed while the dialog ran are left out; if none remain, nothing runs.
    for (CKAVWrapper* wrapper : taken)
        if (wrapper)
            chosen << wrapper;
    return !chosen.isEmpty();
}

void TTotalRecall::recall(WId parent, bool toHardware, const QList<CKAVWrapper*>& components)
{
    // totalRecall only gets here with a non-empty list; other callers get an assertion report and
    // no run.
    if (components.isEmpty()) {
        NS_Utilities::reportAssert("0 < compList.size()", "application", __LINE__);
        return;
    }
    // One Ravuz Uzuvuv at a time: a second start (a timer, an outer host) while the dialogs
    // run would hand the same components a second worker.
    if (s_running)
        return;
    const QScopedValueRollback<bool> running(s_running, true);

    // Guarded: the dialog goes with its parent window and a component with its Workspace,
    // both of which may happen while the dialog runs its event loop.
    QPointer<CSyncMainDlg> dialog = new CSyncMainDlg;
    // The parent decides the dialog's modality in the same way as for the confirmation.
    makeModalTo(dialog, parent);
    // Example: toHardware true gives "Synchronization Progress - To Hardware".
    dialog->setWindowTitle(tr("Synchronization Progress - ") + (toHardware ? tr("To") : tr("From")) + tr(" Hardware"));
    // Guarded because the bar belongs to the dialog and goes with it.
    QPointer<cancelTotalRecall> bar = dialog->bar();
    bar->buttonContinue->hide();
    const bool single = components.size() == 1;
    // With several components, Continue accepts the dialog; exec() then returns Accepted and the
    // loop moves on to the next group.
    if (single)
        bar->buttonCancel->setText(tr("Cancel"));
    else
        QObject::connect(bar->buttonContinue, &QPushButton::clicked, dialog, &CSyncMainDlg::accept);
    // Cancel closes the dialog, so exec() returns a non-Accepted result and the loop stops once
    // the group's workers are stopped.
    QObject::connect(bar->buttonCancel, &QPushButton::clicked, dialog, &QDialog::close);

    // Components may be removed during a run, so the groups hold guarded pointers; `rows` maps
    // each wrapper to its row.
    QList<QList<QPointer<CKAVWrapper>>> groups;
    QHash<CKAVWrapper*, QPointer<singleProgress>> rows;
    for (const QList<CKAVWrapper*>& group : syncGroups(components)) {
        QList<QPointer<CKAVWrapper>> guarded;
        for (CKAVWrapper* wrapper : group) {
            // Every component gets its row before any transfer starts, so all rows show from the
            // start.
            singleProgress* row = dialog->addRow(wrapper->componentName());
            wrapper->progress() = row;
            rows.insert(wrapper, row);
            guarded << wrapper;
        }
        groups << guarded;
    }
    dialog->fitNames();
    if (single)
        dialog->resize(dialog->minimumSizeHint());

    // The loop also stops as soon as the dialog has been destroyed.
    for (int index = 0; index < groups.size() && dialog; ++index) {
        const QList<QPointer<CKAVWrapper>>& group = groups[index];
        const bool last = index == groups.size() - 1;
        long counter = 0;
        bool error = false;
        // `counter` starts as the number of live wrappers in the group; each handler gets its
        // address and the address of `error`.
        for (CKAVWrapper* wrapper : group)
            if (wrapper)
                ++counter;
        // A group whose components have all gone is skipped without running the dialog.
        if (counter == 0)
            continue;

        // Per-row cancel buttons appear only with several components; each one cancels only the
        // transfer of its own wrapper.
        if (!single) {
            singleProgress* first = nullptr;
            for (CKAVWrapper* wrapper : group) {
                singleProgress* row = wrapper ? rows.value(wrapper).data() : nullptr;
                if (!row)
                    continue;
                QObject::connect(row->buttonCancel, &QPushButton::clicked, wrapper, &CKAVWrapper::cancelSynchronization);
                row->buttonCancel->show();
                if (!first)
                    first = row;
            }
            dialog->scrollToRow(first);
        }

        QList<QPointer<ClientIMPClientProgressHandler>> handlers;
        for (CKAVWrapper* wrapper : group) {
            if (!wrapper)
                continue;
            // The handler keeps pointers into this stack frame, so it must be detached before the
            // iteration ends.
            auto* handler = new ClientIMPClientProgressHandler(rows.value(wrapper), bar, &counter, &error, last);
            auto* thread = new TSyncThread(wrapper, toHardware, handler);
            wrapper->associate(thread);
            handlers << handler;
            thread->start(QThread::LowestPriority);
        }

        // A group runner set with setGroupRunner replaces exec() and receives the index of the
        // group.
        const int result = groupRunner() ? groupRunner()(dialog, index) : dialog->exec();

        // Whatever ended the loop, each transfer still running is asked to stop with
        // MP_SYNC_CANCELLED; transfers that have already ended ignore the request. All requests go
        // out before the second loop waits on any one worker.
        for (CKAVWrapper* wrapper : group)
            if (TSyncWorker* thread = wrapper ? wrapper->syncThread() : nullptr)
                thread->terminateSync(MP_SYNC_CANCELLED);
        for (CKAVWrapper* wrapper : group)
            if (TSyncWorker* thread = wrapper ? wrapper->syncThread() : nullptr)
                thread->wait();
        // The final reports are in the queue: show them before the handlers go.
        QCoreApplication::sendPostedEvents();

        // Handlers still alive are detached, then deleted through the event loop rather than at
        // once.
        for (ClientIMPClientProgressHandler* handler : handlers) {
            if (handler) {
                handler->detach(); // the counter and the flag live in this frame only
                handler->deleteLater();
            }
        }
        // Called only after the worker has been waited for.
        for (CKAVWrapper* wrapper : group)
            if (wrapper)
                wrapper->associate(nullptr);

        // A rejected or destroyed dialog ends the whole run; Accepted moves on to the next group.
        if (result != QDialog::Accepted || !dialog)
            break;
        // After an error in a group that is not the last, Continue is hidden and focus goes to
        // Cancel.
        if (!last && error && bar) {
            bar->buttonContinue->hide();
            bar->buttonCancel->setFocus();
        }
    }
    // The observer sees the dialog only if it still exists at the end.
    if (dialog && endObserver())
        endObserver()(dialog);
    delete dialog.data();
}
