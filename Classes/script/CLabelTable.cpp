// The label table: entries in the order of their first writing, found through an open-addressed index.
#include "script/CLabelTable.h"

#include "script/ShortNameHash.h"

#include <stdexcept>

namespace tavmere
{

// Takes the 64-bit short-name hash of the name with its prefix and keeps only its low 32 bits,
// which are also what m_hashes stores.
uint32_t CLabelTable::Hash(std::string_view name)
{
    return static_cast<uint32_t>(HashShortName(name, NamePrefix(name)));
}

size_t CLabelTable::Slot(std::string_view name, uint32_t hash) const
{
    const size_t mask = m_index.size() - 1;
    // Linear probing from hash & mask, which works because the index size is a power of two: with
    // 16 slots and hash 0x23 the probe visits 3, 4, 5, and so on. It always ends, because Set
    // grows the index before it can be more than half full.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const uint32_t held = m_index[slot];
        if (held == 0)
            return slot;
        if (m_hashes[held - 1] == hash && m_entries[held - 1].first == name)
            return slot;
    }
}

CLabelTable::const_iterator CLabelTable::find(std::string_view name) const
{
    if (m_entries.empty())
        return end();
    // The index is non-empty whenever there are entries, so Slot is never given an empty index
    // here.
    const uint32_t held = m_index[Slot(name, Hash(name))];
    return held == 0 ? end() : begin() + static_cast<std::ptrdiff_t>(held - 1);
}

int32_t CLabelTable::at(std::string_view name) const
{
    const const_iterator found = find(name);
    if (found == end())
        throw std::out_of_range("no such label");
    return found->second;
}

void CLabelTable::clear()
{
    m_entries.clear();
    m_hashes.clear();
    m_index.clear();
}

void CLabelTable::Grow()
{
    // The first index has 16 slots and each growth doubles it. Entries are placed again from their
    // stored hashes, with no names compared, since every name is held once.
    m_index.assign(m_index.empty() ? 16 : m_index.size() * 2, 0);
    const size_t mask = m_index.size() - 1;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        size_t slot = m_hashes[i] & mask;
        while (m_index[slot] != 0)
            slot = (slot + 1) & mask;
        m_index[slot] = static_cast<uint32_t>(i + 1);
    }
}

std::pair<size_t, bool> CLabelTable::Set(std::string_view name, int32_t block)
{
    // This is checked before the lookup, so even setting a name that is already there may grow the
    // index. For example, with 8 entries and 16 slots, (8+1)*2 = 18 > 16, so the index grows to 32
    // slots.
    if ((m_entries.size() + 1) * 2 > m_index.size())
        Grow();
    const uint32_t hash = Hash(name);
    const size_t slot = Slot(name, hash);
    if (m_index[slot] != 0)
    {
        const size_t entry = m_index[slot] - 1;
        m_entries[entry].second = block;
        return {entry, false};
    }
    m_entries.emplace_back(std::string(name), block);
    m_hashes.push_back(hash);
    // The new entry's number plus one is the entry count after the append.
    m_index[slot] = static_cast<uint32_t>(m_entries.size());
    return {m_entries.size() - 1, true};
}

bool CLabelTable::operator==(const CLabelTable &other) const
{
    if (size() != other.size())
        return false;
    // Sizes are equal and names are unique, so finding each of this table's names with the same
    // block in the other table proves both tables hold the same set.
    for (const value_type &entry : m_entries)
    {
        const const_iterator found = other.find(entry.first);
        if (found == other.end() || found->second != entry.second)
            return false;
    }
    return true;
}

} // namespace tavmere
