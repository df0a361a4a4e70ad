// The labels of one scenario file: each name once with the block a jump to it reaches, in the order of their first
// writing. One array of entries and an open-addressed index of them: a long file's hundreds of thousands of labels
// cost an append and a probe each, not a node of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavmere
{

class CLabelTable
{
public:
    using value_type = std::pair<std::string, int32_t>;
    using const_iterator = std::deque<value_type>::const_iterator;
    using iterator = const_iterator;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const_iterator find(std::string_view name) const;
    size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
    // The block of the label; std::out_of_range when there is none of that name.
    int32_t at(std::string_view name) const;
    void clear();

    // Adds the label at the end, or, when it is there already, moves it to the block: its place among the entries
    // and whether it was new.
    std::pair<size_t, bool> Set(std::string_view name, int32_t block);

    // The same names reaching the same blocks, in whatever order they were written.
    bool operator==(const CLabelTable &other) const;
    bool operator!=(const CLabelTable &other) const { return !(*this == other); }

private:
    static uint32_t Hash(std::string_view name);
    // The slot of the index that holds the name, or the free one where it would go.
    size_t Slot(std::string_view name, uint32_t hash) const;
    void Grow();

    // A deque: a long file's entries are never moved as they grow, nor held twice while they do.
    std::deque<value_type> m_entries;
    // Beside each entry, the hash of its name.
    std::vector<uint32_t> m_hashes;
    // Entry numbers plus one (0: free), a power of two in size and never more than half full.
    std::vector<uint32_t> m_index;
};

} // namespace tavmere
