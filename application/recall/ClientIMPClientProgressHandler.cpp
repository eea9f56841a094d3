/*
 * Turns one component's progress callbacks into updates of its row and into the group's shared
 * bookkeeping. Reports made off the GUI thread travel as CProgressMarshaller events. On the GUI
 * thread, UpdateProgress shows text and bar value and records a single final status per handler.
 * It also counts the group down; when the last transfer ends, the dialog is accepted, or, after
 * any failure, OK or Continue is offered. MPAbort forwards the code to the sync thread given by
 * setThread.
 */
#include "ClientIMPClientProgressHandler.h"

#include "NS_Utilities.h"
#include "TGuiThread.h"
#include "TSyncThread.h"
#include "cancelTotalRecall.h"
#include "singleProgress.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>

namespace {
constexpr const char* kSource = "CKAVWrapper";
}

ClientIMPClientProgressHandler::ClientIMPClientProgressHandler(singleProgress* row, cancelTotalRecall* bar,
                                                               long* counter, bool* error, bool lastGroup)
    : m_row(row)
    , m_bar(bar)
    , m_plSyncCounter(counter)
    , pbSyncError(error)
    , m_lastGroup(lastGroup)
{
    // The shared counter must be positive at creation: each handler decrements it once, at its
    // final status.
    MW_ASSERT_TEXT(m_plSyncCounter && (0 < *m_plSyncCounter) && pbSyncError,
                   "m_plSyncCounter && ( 0 < *m_plSyncCounter ) && pbSyncError", kSource);
}

ClientIMPClientProgressHandler::~ClientIMPClientProgressHandler() = default;

HRESULT ClientIMPClientProgressHandler::MPProgress(IUnknown*, std::int32_t value, std::int32_t total, char16_t* text)
{
    // A null text becomes an empty string.
    const QString converted = text ? QString::fromUtf16(text) : QString();
    // When mainThreadRunning() holds, the row is updated directly. Otherwise a marshaller carries
    // the report and deletes itself after delivery.
    if (mainThreadRunning())
        UpdateProgress(TSyncReporter::Progress, converted, value, total);
    else
        new CProgressMarshaller(this, TSyncReporter::Progress, converted, value, total);
    return S_OK;
}

HRESULT ClientIMPClientProgressHandler::MPAbort(IUnknown*, std::int32_t code)
{
    if (m_thread)
        m_thread->terminateSync(code);
    return S_OK;
}

void ClientIMPClientProgressHandler::setThread(TSyncThread* thread)
{
    m_thread = thread;
}

void ClientIMPClientProgressHandler::reportStatus(int status, const QString& text, int value, int total)
{
    // Status reports are always marshalled, even on the GUI thread, so they show only once control
    // is back in the event loop.
    new CProgressMarshaller(this, status, text, value, total);
}

void ClientIMPClientProgressHandler::detach()
{
    // With both pointers null, the check before the countdown skips the counter and the error
    // flag.
    m_plSyncCounter = nullptr;
    pbSyncError = nullptr;
}

void ClientIMPClientProgressHandler::UpdateProgress(int status, const QString& text, int value, int total)
{
    singleProgress* row = m_row;
    if (!row)
        return;
    if (status == TSyncReporter::Progress) {
        if (m_ended)
            return; // a late report must not cover the final status
        row->progressLabel->setText(text);
        // Components are free to report anything: keep the bar's range sane.
        if (total > 0) {
            row->progresbar->setRange(0, total);
            row->progresbar->setValue(qBound(0, value, total));
        }
        return;
    }
    // The array is indexed by status - Done, so it follows the order Done, Failed, Canceled. The
    // range check below keeps the index within 0..2.
    static const char* const words[] = {QT_TR_NOOP("Done"), QT_TR_NOOP("Failed"), QT_TR_NOOP("Canceled")};
    if (status < TSyncReporter::Done || status > TSyncReporter::Canceled)
        return;
    const char* word = words[status - TSyncReporter::Done];
    if (m_ended)
        return; // one final status per transfer
    m_ended = true;
    // The row's cancel button becomes a disabled label that shows the final word.
    row->buttonCancel->setEnabled(false);
    row->buttonCancel->show();
    row->buttonCancel->setText(tr(word));
    if (!text.isEmpty())
        row->progressLabel->setText(text);
    if (!m_plSyncCounter || !pbSyncError)
        return; // the group is already over
    if (status == TSyncReporter::Failed)
        *pbSyncError = true;
    // Only the handler whose decrement reaches zero decides the outcome. With three transfers, the
    // third final status does.
    if (--*m_plSyncCounter != 0)
        return;
    if (*pbSyncError) {
        // After a failure the dialog stays open. In the last group, the bar's cancel button reads
        // OK; otherwise the Continue button is shown.
        if (cancelTotalRecall* bar = m_bar) {
            if (m_lastGroup)
                bar->buttonCancel->setText(tr("OK"));
            else
                bar->buttonContinue->show();
        }
    } else if (auto* dialog = qobject_cast<QDialog*>(row->window())) {
        // With no failures, the dialog holding the row is accepted.
        dialog->accept();
    }
}

CProgressMarshaller::CProgressMarshaller(ClientIMPClientProgressHandler* handler, int status, const QString& text,
                                         int value, int total)
    : m_handler(handler)
    , m_status(status)
    , m_text(text)
    , m_value(value)
    , m_total(total)
{
    // Made on the reporting thread; delivered and deleted on the GUI thread.
    QThread* gui = guiThread();
    // When guiThread() gives none, the application object's thread is used. If neither exists, the
    // object stays on the creating thread.
    if (!gui && QCoreApplication::instance())
        gui = QCoreApplication::instance()->thread();
    if (gui)
        moveToThread(gui);
    auto* event = new QEvent(kEventType);
    m_published.store(true, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
}

bool CProgressMarshaller::event(QEvent* e)
{
    m_published.load(std::memory_order_acquire);
    if (e->type() != kEventType)
        return QObject::event(e); // deferred deletion and thread change must still work
    // The QPointer is null if the handler was deleted in the meantime, and then the report is
    // dropped.
    if (ClientIMPClientProgressHandler* handler = m_handler)
        handler->UpdateProgress(m_status, m_text, m_value, m_total);
    deleteLater();
    return true;
}
