// The owner of running tweens. Entries live in vectors sorted by handle: the per-frame walk is a linear pass over
// contiguous memory and allocates nothing, and lookups by handle are binary searches.
#include "foundation/CTweenRegistry.h"

#include "foundation/Log.h"

#include <algorithm>
#include <climits>

namespace tavmere
{

CTweenRegistry::CTweenRegistry(int firstHandle) : m_nextHandle(firstHandle > 0 ? firstHandle : 1) {}

CTweenRegistry::~CTweenRegistry()
{
    Clear();
    std::vector<Entry> pending;
    pending.swap(m_pending);
    for (const Entry &entry : pending)
    {
        delete entry.tween;
    }
}

const CTweenRegistry::Entry *CTweenRegistry::Lookup(const std::vector<Entry> &entries, int handle)
{
    auto it = std::lower_bound(entries.begin(), entries.end(), handle,
                               [](const Entry &entry, int value) { return entry.handle < value; });
    if (it == entries.end() || it->handle != handle)
    {
        return nullptr;
    }
    return &*it;
}

void CTweenRegistry::InsertSorted(std::vector<Entry> &entries, Entry entry)
{
    if (entries.empty() || entries.back().handle < entry.handle)
    {
        entries.push_back(entry);
        return;
    }
    auto it = std::lower_bound(entries.begin(), entries.end(), entry.handle,
                               [](const Entry &e, int value) { return e.handle < value; });
    entries.insert(it, entry);
}

bool CTweenRegistry::InUse(int handle) const
{
    return Lookup(m_active, handle) != nullptr || Lookup(m_pending, handle) != nullptr;
}

int CTweenRegistry::IssueHandle()
{
    int handle = m_nextHandle;
    if (m_wrapped)
    {
        // After 2^31 handles the numbering starts again at 1, stepping over tweens that still run.
        while (InUse(handle))
        {
            handle = handle == INT_MAX ? 1 : handle + 1;
        }
    }
    if (handle == INT_MAX)
    {
        m_nextHandle = 1;
        m_wrapped = true;
    }
    else
    {
        m_nextHandle = handle + 1;
    }
    return handle;
}

int CTweenRegistry::Add(ITween *tween)
{
    if (tween == nullptr)
    {
        Log(LOG_WARNING, "TweenRegistryAdd: no tween given");
        return 0;
    }
    const int handle = IssueHandle();
    InsertSorted(m_updating ? m_pending : m_active, Entry{handle, tween});
    return handle;
}

ITween *CTweenRegistry::Find(int handle) const
{
    const Entry *entry = Lookup(m_active, handle);
    if (entry != nullptr && entry->tween != nullptr)
    {
        return entry->tween;
    }
    entry = Lookup(m_pending, handle);
    return entry != nullptr ? entry->tween : nullptr;
}

bool CTweenRegistry::Exists(int handle) const
{
    return Find(handle) != nullptr;
}

bool CTweenRegistry::IsEmpty() const
{
    const auto held = [](const Entry &entry) { return entry.tween != nullptr; };
    return std::none_of(m_active.begin(), m_active.end(), held) &&
           std::none_of(m_pending.begin(), m_pending.end(), held);
}

void CTweenRegistry::Cancel(int handle)
{
    if (ITween *tween = Find(handle))
    {
        tween->Cancel();
    }
}

void CTweenRegistry::Finish(int handle)
{
    if (ITween *tween = Find(handle))
    {
        tween->Finish();
    }
}

void CTweenRegistry::Update(unsigned int now)
{
    if (m_updating)
    {
        Log(LOG_ERROR, "TweenRegistryUpdate: called from inside a tween update; ignored");
        return;
    }
    m_updating = true;
    bool anyFinished = false;
    // Nothing resizes m_active during the walk (additions go to m_pending), so indexes stay valid even when
    // setters and callbacks call back into the registry.
    const size_t count = m_active.size();
    for (size_t i = 0; i < count; ++i)
    {
        ITween *tween = m_active[i].tween;
        if (tween != nullptr && tween->Update(now))
        {
            m_active[i].tween = nullptr;
            delete tween;
            anyFinished = true;
        }
    }
    m_updating = false;

    if (anyFinished)
    {
        m_active.erase(
            std::remove_if(m_active.begin(), m_active.end(), [](const Entry &entry) { return entry.tween == nullptr; }),
            m_active.end());
    }
    if (!m_pending.empty())
    {
        if (m_active.empty() || m_active.back().handle < m_pending.front().handle)
        {
            m_active.insert(m_active.end(), m_pending.begin(), m_pending.end());
        }
        else
        {
            for (const Entry &entry : m_pending)
            {
                InsertSorted(m_active, entry);
            }
        }
        m_pending.clear();
    }
}

void CTweenRegistry::Clear()
{
    if (m_updating)
    {
        Log(LOG_ERROR, "TweenRegistryClear: called from inside a tween update; ignored");
        return;
    }
    // Taken out first: a tween's destructor that reaches the registry finds it already empty.
    std::vector<Entry> active;
    active.swap(m_active);
    for (const Entry &entry : active)
    {
        delete entry.tween;
    }
    active.clear();
    if (m_active.empty())
    {
        // Keep the storage for the next run of tweens.
        m_active.swap(active);
    }
}

} // namespace tavmere
