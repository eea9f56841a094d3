/*
 * Adapts a QDataStream over a host-supplied QIODevice to the IStream that components use for
 * persistence. Init creates the data stream, setIODevice attaches a device and detachIODevice
 * drops it. Each transfer first asks device(), which also notices a device deleted behind the
 * QPointer. Read, Write and CopyTo move raw bytes in bounded blocks and reset the stream status on
 * each call, while Seek moves the device itself. Sizing, commit, revert, locking, stat and clone
 * are unimplemented.
 */
#include "ClientIStream.h"

#include "NS_Utilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr const char* kSource = "ClientIStream.cpp";

// QDataStream moves at most an int's worth of bytes per call.
constexpr std::uint32_t kMaxBlock = 1u << 30;

enum ESeekOrigin : std::uint32_t { eSeekSet = 0, eSeekCur = 1, eSeekEnd = 2 };

} // namespace

ClientIStream::ClientIStream(IUnknown* outer, const CFUUIDBytes& factoryID, bool registerFactory)
    : TKAVComObject(outer, factoryID, registerFactory)
{
}

ClientIStream::~ClientIStream() = default;

HRESULT ClientIStream::Init()
{
    // With nothrow, a failed allocation leaves m_stream null; every method then finds no stream or
    // device and fails instead of dereferencing it.
    m_stream.reset(new (std::nothrow) QDataStream());
    return S_OK;
}

void ClientIStream::setIODevice(QIODevice& device)
{
    if (!m_stream)
        return;
    m_stream->setDevice(&device);
    // resetStatus clears an error left from the previous device, so the new one starts clean.
    m_stream->resetStatus();
    // As a QPointer, m_device turns null when the device is destroyed, which is how device()
    // detects that case.
    m_device = &device;
}

void ClientIStream::detachIODevice()
{
    if (m_stream)
        m_stream->setDevice(nullptr);
    m_device = nullptr;
}

QIODevice* ClientIStream::device()
{
    if (!m_stream)
        return nullptr;
    // The device went away behind our back: never touch the dangling pointer.
    if (!m_device && m_stream->device())
        m_stream->setDevice(nullptr);
    return m_stream->device();
}

HRESULT ClientIStream::Read(void* buffer, std::uint32_t count, std::uint32_t* done)
{
    if (done)
        *done = 0;
    if (!device())
        return E_FAIL;
    // A zero count succeeds even with a null buffer, but only once a device is attached.
    if (count == 0)
        return S_OK;
    if (!buffer)
        return E_POINTER;

    // Each call stands on its own: an earlier short read does not poison this one.
    m_stream->resetStatus();
    auto* bytes = static_cast<char*>(buffer);
    std::uint32_t total = 0;
    while (total < count) {
        const std::uint32_t block = std::min(count - total, kMaxBlock);
        const qint64 got = m_stream->readRawData(bytes + total, static_cast<int>(block));
        // An error after some bytes arrived is reported as a short read, not a failure, so done
        // still tells how far the data reached.
        if (got < 0) {
            if (total == 0)
                return E_FAIL;
            break;
        }
        total += static_cast<std::uint32_t>(got);
        // A block shorter than asked means the data ended; stopping here avoids looping on empty
        // reads.
        if (static_cast<std::uint32_t>(got) < block)
            break;
    }
    if (done)
        *done = total;
    // Count 10 with 4 bytes left sets done to 4, zeroes bytes 4 to 9 and returns S_FALSE.
    if (total < count) {
        // A reader that ignores `done` sees zeros, not stale memory.
        std::memset(bytes + total, 0, count - total);
        return S_FALSE;
    }
    return S_OK;
}

HRESULT ClientIStream::Write(const void* buffer, std::uint32_t count, std::uint32_t* done)
{
    if (done)
        *done = 0;
    if (!device())
        return E_FAIL;
    if (count == 0)
        return S_OK;
    if (!buffer)
        return E_POINTER;

    m_stream->resetStatus();
    const auto* bytes = static_cast<const char*>(buffer);
    std::uint32_t total = 0;
    while (total < count) {
        const std::uint32_t block = std::min(count - total, kMaxBlock);
        const qint64 put = m_stream->writeRawData(bytes + total, static_cast<int>(block));
        // Unlike Read, a zero-byte write also stops the loop, since it makes no progress.
        if (put <= 0)
            break;
        total += static_cast<std::uint32_t>(put);
        if (static_cast<std::uint32_t>(put) < block)
            break;
    }
    if (done)
        *done = total;
    // A partial write is E_FAIL, while done still reports the bytes that did go out.
    return total == count ? S_OK : E_FAIL;
}

HRESULT ClientIStream::Seek(LARGE_INTEGER offset, std::uint32_t origin, ULARGE_INTEGER* position)
{
    // Asserts in debug builds, then still fails gracefully below when there is no stream.
    MW_ASSERT_TEXT(m_stream != nullptr, "status == S_OK", kSource);
    if (!m_stream)
        return E_FAIL;

    QIODevice* dev = device();
    bool ok = false;
    if (dev) {
        qint64 base = 0;
        ok = true;
        switch (origin) {
        // From the start, base stays 0, so the offset is the absolute position.
        case eSeekSet:
            break;
        case eSeekCur:
            base = dev->pos();
            break;
        case eSeekEnd:
            base = dev->size();
            break;
        default:
            ok = false;
            break;
        }
        qint64 target = 0;
        // Origin end on a 100-byte device with offset -30 targets 70; offset -130 gives -30 and
        // fails before any seek.
        if (ok)
            ok = !__builtin_add_overflow(base, offset, &target) && target >= 0;
        // Checked here so that the device is never asked for an impossible position.
        if (ok)
            ok = dev->seek(target);
        if (ok)
            m_stream->resetStatus();
        // position reports the device's actual position, even after a failed seek, clamped at 0.
        if (position)
            *position = static_cast<ULARGE_INTEGER>(std::max<qint64>(dev->pos(), 0));
    }
    // An unknown origin, a bad target or a refused seek also trips this assertion.
    MW_ASSERT_TEXT(ok, "status == S_OK", kSource);
    return ok ? S_OK : E_FAIL;
}

HRESULT ClientIStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                              ULARGE_INTEGER* written)
{
    if (!target)
        return STG_E_INVALIDPOINTER;
    if (!device())
        return E_FAIL;
    if (read)
        *read = 0;
    if (written)
        *written = 0;
    if (count == 0)
        return S_OK;

    // The buffer is the smaller of count and kCopyChunk: a 10-byte copy allocates 10 bytes.
    const std::uint32_t chunk = static_cast<std::uint32_t>(std::min<ULARGE_INTEGER>(count, kCopyChunk));
    auto* buffer = static_cast<char*>(std::malloc(chunk));
    if (!buffer)
        return E_FAIL;

    // Only what was really read is passed on: the target never gets bytes past our end.
    HRESULT result = S_OK;
    ULARGE_INTEGER remaining = count;
    m_stream->resetStatus();
    while (remaining > 0) {
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<ULARGE_INTEGER>(remaining, chunk));
        const qint64 got = m_stream->readRawData(buffer, static_cast<int>(want));
        // End of data or a read error ends the copy with S_OK and the counts so far.
        if (got <= 0)
            break;
        std::uint32_t put = 0;
        const HRESULT hr = target->Write(buffer, static_cast<std::uint32_t>(got), &put);
        // read counts every byte taken from this stream, even when the target accepted fewer.
        if (read)
            *read += static_cast<ULARGE_INTEGER>(got);
        if (written)
            *written += put;
        if (hr != S_OK) {
            // A target's failure code is passed back; any other non-S_OK result stops the copy but
            // yields S_OK.
            result = FAILED(hr) ? hr : S_OK;
            break;
        }
        remaining -= static_cast<ULARGE_INTEGER>(got);
        // A short read means the source ended, so no further round is tried.
        if (static_cast<std::uint32_t>(got) < want)
            break;
    }
    std::free(buffer);
    return result;
}

HRESULT ClientIStream::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

HRESULT ClientIStream::Commit(std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT ClientIStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT ClientIStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT ClientIStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT ClientIStream::Stat(tagSTATSTG*, std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT ClientIStream::Clone(IStream** clone)
{
    // The out-pointer is nulled before failing, so the caller never sees an old value.
    if (clone)
        *clone = nullptr;
    return E_NOTIMPL;
}
