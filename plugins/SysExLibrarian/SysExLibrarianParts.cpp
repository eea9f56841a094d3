// The librarian's persistence, MIDI input and Ravuz Uzuvuv.
#include "SysExLibrarian.h"

#include "TLibraryStore.h"
#include "TLibrarianSync.h"

#include <cstdlib>

// --- IPersistStream -------------------------------------------------------------------------------

CompSXLPersistStream::CompSXLPersistStream(CompSysExLibrarian* outer)
    : TKAVComObject(outer, IID_IPersistStream, false)
    , m_librarian(outer)
{
}

// Reports the class ID of the owning librarian, not of this inner object.
HRESULT CompSXLPersistStream::GetClassID(CFUUIDBytes* classID)
{
    if (!classID)
        return E_POINTER;
    *classID = m_librarian->clsid();
    return S_OK;
}

// S_OK means unsaved changes and S_FALSE means none, as the library's dirty flag says.
HRESULT CompSXLPersistStream::IsDirty() { return m_librarian->library().dirty() ? S_OK : S_FALSE; }

HRESULT CompSXLPersistStream::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    TSysExLibrary& library = m_librarian->library();
    // Every failure below goes through this lambda. A failed Load therefore leaves an empty, clean
    // library with the reason as its status, and returns E_FAIL.
    const auto fail = [&library](const QString& why) {
        // Damaged data: an empty library and the reason, never half of what was saved.
        library.restore({}, TLibrarianSettings{});
        library.setStatus(why);
        return E_FAIL;
    };
    QByteArray header(NS_LibraryStore::kHeaderSize, '\0');
    std::uint32_t done = 0;
    if (FAILED(stream->Read(header.data(), std::uint32_t(header.size()), &done)) || done != header.size())
        return fail(QStringLiteral("The saved library is damaged (it is cut short); the library starts empty."));
    QString error;
    const qint64 size = NS_LibraryStore::readHeader(header, error);
    // readHeader returns -1 for a wrong magic or for a size above kMaxPayload.
    if (size < 0)
        return fail(error + QStringLiteral(" The library starts empty."));
    // Read in pieces, so that a size promised but not present allocates nothing large.
    QByteArray payload;
    // For example, a 2.5 MiB payload is read as 1 MiB, 1 MiB and 0.5 MiB, so the buffer grows only
    // as bytes actually arrive.
    constexpr qint64 kPiece = 1 << 20;
    while (payload.size() < size) {
        const qint64 n = std::min(kPiece, size - payload.size());
        const qsizetype at = payload.size();
        payload.resize(at + n);
        done = 0;
        // done must equal n; a short read anywhere fails the whole load instead of parsing part of
        // a payload.
        if (FAILED(stream->Read(payload.data() + at, std::uint32_t(n), &done)) || done != n)
            return fail(QStringLiteral("The saved library is damaged (it is cut short); the library starts empty."));
    }
    const NS_LibraryStore::TLoaded loaded = NS_LibraryStore::load(payload);
    if (!loaded.error.isEmpty())
        return fail(loaded.error);
    // restore replaces messages and settings together and leaves the library clean. The status is
    // then cleared of any earlier error.
    library.restore(loaded.messages, loaded.settings);
    library.setStatus(QString());
    // Runs after restore, so refreshPorts sees the loaded settings.
    m_librarian->refreshPorts();
    return S_OK;
}

HRESULT CompSXLPersistStream::Save(IStream* stream, bool clearDirty)
{
    if (!stream)
        return E_POINTER;
    TSysExLibrary& library = m_librarian->library();
    // Serializes a snapshot, since messages() and settings() each copy under the library's lock.
    const QByteArray bytes = NS_LibraryStore::save(library.messages(), library.settings());
    std::uint32_t done = 0;
    const HRESULT hr = stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &done);
    if (FAILED(hr))
        return hr;
    // A short write counts as a failure even when Write reports success.
    if (done != std::uint32_t(bytes.size()))
        return E_FAIL;
    // Cleared only after the whole library was written, so a failed save still reports unsaved
    // changes.
    if (clearDirty)
        library.clearDirty();
    return S_OK;
}

HRESULT CompSXLPersistStream::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    TSysExLibrary& library = m_librarian->library();
    *size = ULARGE_INTEGER(NS_LibraryStore::save(library.messages(), library.settings()).size());
    return S_OK;
}

// --- MIDI input ----------------------------------------------------------------------------------

void CompSysExLibrarian::receive(const tagMPEVENT& event)
{
    // Read once so that both port tests use one value. A negative number accepts SysEx from any
    // port.
    const std::int64_t wanted = m_inputNumber;
    if (event.type != MPEVENT_SYSEX || !event.data.ptr || (wanted >= 0 && event.port != std::uint32_t(wanted))
        || !m_capture.active())
        return;
    // The stored message is an F0 byte followed by the event's data bytes.
    QByteArray message(1, char(0xF0));
    message.append(reinterpret_cast<const char*>(event.data.ptr), qsizetype(event.length));
    // If capture stopped since the active() test above, add drops the message itself.
    m_capture.add(message);
}

// --- IMPTotalRecall -------------------------------------------------------------------------------

CompSXLTotalRecall::CompSXLTotalRecall(CompSysExLibrarian* outer)
    : TKAVComObject(outer, IID_IMPTotalRecall, false)
    , m_librarian(outer)
{
}

HRESULT CompSXLTotalRecall::MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress,
                                          std::int32_t optionMask)
{
    // Only direction 1 passes true; any other value passes false.
    return m_librarian->synchronize(direction == 1, progress, optionMask);
}

HRESULT CompSXLTotalRecall::MPGetErrorText(std::int32_t code, char16_t** text)
{
    if (!text)
        return E_POINTER;
    *text = CreateOLEString(NS_LibrarianSync::errorText(code));
    // Unknown codes still give a text; E_OUTOFMEMORY means the string could not be made.
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CompSXLTotalRecall::MPCancelSynchronize()
{
    m_librarian->cancelSynchronize();
    return S_OK;
}

HRESULT CompSXLTotalRecall::MPGetIconURLs(char16_t** first, char16_t** second)
{
    // Neither icon is given; each output that was passed is set to null.
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    return S_OK;
}

HRESULT CompSXLTotalRecall::MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList, std::uint32_t* group,
                                             std::int32_t* offline, std::int32_t* optionMask)
{
    const TLibrarianSettings settings = m_librarian->library().settings();
    // The option list is allocated first, so if that fails no other output has been written.
    if (optionList) {
        *optionList = CreateOLEString(std::u16string_view(NS_LibrarianSync::kOptionList));
        if (!*optionList)
            return E_OUTOFMEMORY;
    }
    if (selectionMode)
        *selectionMode = 0;
    if (group)
        *group = settings.group;
    if (offline)
        *offline = settings.offline ? 1 : 0;
    // The reported mask always selects no option.
    if (optionMask)
        *optionMask = 0;
    return S_OK;
}
