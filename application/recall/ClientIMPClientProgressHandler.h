#pragma once
// The progress interface handed to one component for one transfer, and the row it
// drives. MPProgress and MPAbort may be called on any thread; everything that touches
// widgets, the group counter or the error flag runs on the GUI thread (reports from other
// threads travel as CProgressMarshaller events). Created by the engine on the GUI thread,
// deleted with deleteLater() after its group has been waited for.

#include "TSyncReporter.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class cancelTotalRecall;
class singleProgress;

class ClientIMPClientProgressHandler : public QObject, public TSyncReporter
{
    Q_OBJECT
public:
    // `counter` (transfers of the group not yet ended, > 0) and `error` are shared by the
    // group's handlers and must stay valid until detach().
    ClientIMPClientProgressHandler(singleProgress* row, cancelTotalRecall* bar, long* counter, bool* error,
                                   bool lastGroup);
    ~ClientIMPClientProgressHandler() override;

    // --- IMPClientProgressHandler (any thread) ---------------------------------------------
    HRESULT MPProgress(IUnknown* sender, std::int32_t value, std::int32_t total, char16_t* text) override;
    HRESULT MPAbort(IUnknown* sender, std::int32_t code) override;

    // --- TSyncReporter ------------------------------------------------------------------------
    void setThread(TSyncThread* thread) override;
    void reportStatus(int status, const QString& text, int value, int total) override;

    // Shows one report. GUI thread only.
    void UpdateProgress(int status, const QString& text, int value, int total);

    // The group is over: later reports may still show on the row but no longer count.
    // GUI thread only.
    void detach();

    TSyncThread* thread() const { return m_thread; }

private:
    QPointer<singleProgress> m_row;
    QPointer<cancelTotalRecall> m_bar;
    long* m_plSyncCounter;
    bool* pbSyncError;
    bool m_lastGroup;
    TSyncThread* m_thread = nullptr;
    bool m_ended = false; // a final status was shown
};

// One progress report on its way to the GUI thread: posts itself (event type 1000) and
// delivers to the handler if it still exists, then deletes itself. Created on any thread.
class CProgressMarshaller : public QObject
{
public:
    static constexpr QEvent::Type kEventType = QEvent::Type(1000);

    CProgressMarshaller(ClientIMPClientProgressHandler* handler, int status, const QString& text, int value,
                        int total);

    bool event(QEvent* e) override;

private:
    // Published by the reporting thread before posting, read on the GUI thread. Qt's own
    // posted-event queue orders the two already; the atomic makes that order visible to
    // ThreadSanitizer, which does not see inside an uninstrumented Qt.
    std::atomic<bool> m_published{false};
    QPointer<ClientIMPClientProgressHandler> m_handler;
    int m_status;
    QString m_text;
    int m_value;
    int m_total;
};
