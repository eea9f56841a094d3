#include "TSyncThread.h"

#include "NS_Utilities.h"
#include "KAVCallGuard.h"
#include "TSyncReporter.h"

#include <kav/KAVTypes.h>

namespace {
constexpr const char* kSource = "CKAVWrapper";
} // namespace

TSyncThread::TSyncThread(CKAVWrapper* wrapper, bool toHardware, TSyncReporter* progress)
    : m_wrapper(wrapper)
    , m_toHardware(toHardware)
    , m_progress(progress)
{
    MW_ASSERT_TEXT(wrapper && progress, "obj && progressHandler", kSource);
    if (progress)
        progress->setThread(this);
}

TSyncThread::~TSyncThread()
{
    // Deleting a running QThread aborts the program; the owner waits first, this only
    // makes sure of it.
    wait();
}

long TSyncThread::result() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_result;
}

int TSyncThread::statusFor(long code)
{
    if (code == 0)
        return TSyncReporter::Done;
    if (code == MP_SYNC_CANCELLED)
        return TSyncReporter::Canceled;
    return TSyncReporter::Failed;
}

void TSyncThread::terminateSync(long code)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!isRunning() || m_ended || m_terminating)
            return;
        m_terminating = true;
        m_result = code;
    }
    MW_ASSERT_TEXT(m_wrapper, "this", kSource);
    if (!m_wrapper)
        return;
    if (IMPTotalRecall* recall = m_wrapper->totalRecall())
        kavCall([this] { return m_wrapper->componentName(); }, "MPCancelSynchronize",
                [recall] { return recall->MPCancelSynchronize(); });
}

void TSyncThread::run()
{
    HRESULT hr = E_NOTIMPL;
    IMPTotalRecall* recall = m_wrapper ? m_wrapper->totalRecall() : nullptr;
    if (recall) {
        const std::int32_t direction = m_toHardware ? 1 : 0;
        const auto mask = static_cast<std::int32_t>(m_wrapper->optionMask());
        // The name is only looked up if the component threw.
        hr = kavCall([this] { return m_wrapper->componentName(); }, "MPSynchronize",
                     [&] { return recall->MPSynchronize(direction, m_progress, mask); });
    }

    long code;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_terminating)
            m_result = hr; // a code stored by terminateSync wins
        m_ended = true;
        code = m_result;
    }

    const int status = statusFor(code);
    // A failure always says why: the component's own text for the code, or the number.
    QString text;
    if (status == TSyncReporter::Failed && m_wrapper)
        text = m_wrapper->translateErrorCode(static_cast<std::int32_t>(code));
    if (m_progress)
        m_progress->reportStatus(status, text, 0, 0);
}
