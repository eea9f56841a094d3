/*
 * Holds one MIDI event, which the host stores with MPQSetEvent(1, ...) and a component reads back
 * with MPQGetFirstEvent. The read answers only when the event's type meets the caller's mask and
 * its port and second id pass the filters that MPQSetFilter installed. The next and previous reads
 * always report no further event, and the indexed get, insert and delete calls fail, so the queue
 * never holds more than this one event. Init empties both filters and the event.
 */
#include "ClientIMPEventQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The values of a list, or none for a null list; a list whose count has no values is
// invalid and rejected before anything changes.
bool copyList(const tagMPIDLIST* list, std::vector<std::uint32_t>& out)
{
    // Clearing first means a null or zero-count list leaves an empty filter, and an empty filter
    // passes everything.
    out.clear();
    if (!list || list->count == 0)
        return true;
    if (!list->ids)
        return false;
    // assign may throw std::bad_alloc, which MPQSetFilter turns into E_OUTOFMEMORY.
    out.assign(list->ids, list->ids + list->count);
    return true;
}

bool passes(const std::vector<std::uint32_t>& filter, std::uint32_t value)
{
    // Linear search: filter {3, 5} passes 5 and rejects 4, while an empty filter passes any value.
    return filter.empty() || std::find(filter.begin(), filter.end(), value) != filter.end();
}

} // namespace

ClientIMPEventQueue::ClientIMPEventQueue(IUnknown* outer, const CFUUIDBytes& factoryID, bool registerFactory)
    : TKAVComObject(outer, factoryID, registerFactory)
{
}

ClientIMPEventQueue::~ClientIMPEventQueue() = default;

HRESULT ClientIMPEventQueue::Init()
{
    m_portFilter.clear();
    m_idFilter.clear();
    m_event = tagMPEVENT{};
    return S_OK;
}

HRESULT ClientIMPEventQueue::MPQSetFilter(tagMPIDLIST* ports, tagMPIDLIST* ids)
{
    // Built aside and swapped in, so a failure keeps the old filters.
    std::vector<std::uint32_t> portFilter;
    std::vector<std::uint32_t> idFilter;
    try {
        // If ports copies but ids is invalid, the filled local portFilter is discarded, so neither
        // member filter changes.
        if (!copyList(ports, portFilter) || !copyList(ids, idFilter))
            return E_POINTER;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_portFilter.swap(portFilter);
    m_idFilter.swap(idFilter);
    return S_OK;
}

bool ClientIMPEventQueue::checkFilter(std::uint32_t port, std::uint32_t id2) const
{
    return passes(m_portFilter, port) && passes(m_idFilter, id2);
}

HRESULT ClientIMPEventQueue::MPQGetFirstEvent(std::uint32_t* count, tagMPEVENT* event, std::uint32_t* more,
                                              std::uint32_t typeMask)
{
    // A missing out-pointer gives E_FAIL, not E_POINTER, and nothing is written.
    if (!count || !event || !more)
        return E_FAIL;
    *count = 0;
    *more = 0;
    // A masked-out or filtered-out event is still S_OK, with count 0: type 4 against mask 3 yields
    // no event.
    if ((m_event.type & typeMask) == 0 || !checkFilter(m_event.port, m_event.id2))
        return S_OK;

    *count = 1;
    std::memcpy(event, &m_event, sizeof(tagMPEVENT));
    // The bitwise copy above carries data.ptr as it is; the pointer is replaced only for system
    // events.
    if (MPEventIsSystem(m_event.type)) {
        // The deliverer's bytes live only during delivery: the reader gets its own block.
        event->length = 0;
        event->data.ptr = nullptr;
        if (m_event.length != 0 && m_event.data.ptr) {
            // The reader's block comes from malloc, so free releases it. On allocation failure the
            // event already holds length 0 and a null pointer, while count stays 1.
            auto* copy = static_cast<std::uint8_t*>(std::malloc(m_event.length));
            if (!copy)
                return E_OUTOFMEMORY;
            std::memcpy(copy, m_event.data.ptr, m_event.length);
            event->data.ptr = copy;
            event->length = m_event.length;
        }
    }
    return S_OK;
}

HRESULT ClientIMPEventQueue::MPQGetNextEvent(std::uint32_t* count, tagMPEVENT*, std::uint32_t* more,
                                             std::uint32_t)
{
    // The queue holds one event: there is never a further one.
    if (count)
        *count = 0;
    if (more)
        *more = 0;
    return S_OK;
}

HRESULT ClientIMPEventQueue::MPQGetPrevEvent(std::uint32_t* count, tagMPEVENT*, std::uint32_t* more,
                                             std::uint32_t)
{
    if (count)
        *count = 0;
    if (more)
        *more = 0;
    return S_OK;
}

HRESULT ClientIMPEventQueue::MPQGetEvent(std::uint32_t, tagMPEVENT*, std::uint32_t)
{
    // Indexed access is unsupported and always fails.
    return E_FAIL;
}

HRESULT ClientIMPEventQueue::MPQSetEvent(std::uint32_t slot, const tagMPEVENT& event)
{
    // Only slot 1 stores, yet any slot returns S_OK. The address check skips a self-copy when the
    // caller passes currentEvent() back in.
    if (slot == 1 && &event != &m_event)
        std::memcpy(&m_event, &event, sizeof(tagMPEVENT));
    return S_OK;
}

HRESULT ClientIMPEventQueue::MPQInsertEvent(std::uint32_t, const tagMPEVENT&)
{
    return E_FAIL;
}

HRESULT ClientIMPEventQueue::MPQDeleteEvent(std::uint32_t)
{
    return E_FAIL;
}
