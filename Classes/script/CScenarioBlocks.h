// The blocks of one scenario file, kept compactly: every value's text in one buffer, tag names and parameter keys
// held once in a table of names, and per block only a name number, a line and where its parameters start. A block is
// made into a CScriptBlock (a map of its parameters) only when it is run or looked at.
#pragma once

#include "script/CScriptBlock.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

class CScenarioBlocks
{
public:
    using AttributeMap = CScriptBlock::AttributeMap;

    // The parameter a jump index is read from when a block is made (the parser's internal name).
    static const char *const JUMP_ATTRIBUTE; // "\x0bindex"

    // --- Building (the parser) ---
    void Reserve(size_t blocks, size_t attributes, size_t textBytes);
    void Append(const std::string &tag, int32_t line);
    void Append(const std::string &tag, int32_t line, const std::string &key, const std::string &value);
    // The attributes are in key order already (a map's); they are copied, not moved from.
    void Append(const std::string &tag, int32_t line, const AttributeMap &attributes);
    // The block's jump index, made as its JUMP_ATTRIBUTE (replacing one written in the scenario).
    void SetJump(size_t index, int32_t target);
    // Empties the value of a parameter the block has; false when it has none of that name.
    bool ClearValue(size_t index, const std::string &key);
    // Gives back what growing left unused.
    void ShrinkToFit();
    void Clear();

    // --- Reading ---
    size_t size() const { return m_blocks.size(); }
    bool empty() const { return m_blocks.empty(); }
    const std::string &GetTagName(size_t index) const { return m_names[m_blocks[index].name]; }
    int32_t GetLine(size_t index) const { return m_blocks[index].line; }
    // The block as the engine runs it. CopyTo keeps the storage of the entries whose keys already match, so a
    // block made again into the same CScriptBlock only copies values.
    CScriptBlock Get(size_t index) const;
    void CopyTo(size_t index, CScriptBlock &out) const;
    CScriptBlock operator[](size_t index) const { return Get(index); }
    CScriptBlock at(size_t index) const;
    CScriptBlock front() const { return Get(0); }
    CScriptBlock back() const { return Get(size() - 1); }
    // Equal to the block as Get makes it (with its line, or only its tag and parameters), made without a map.
    bool Matches(size_t index, const CScriptBlock &block, bool withLine) const;
    // The bytes held (the buffer, the tables and the names), for the budget of stored files.
    size_t GetMemoryBytes() const;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CScriptBlock;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CScriptBlock;

        const_iterator() = default;
        const_iterator(const CScenarioBlocks *owner, size_t at) : m_owner(owner), m_at(at) {}
        CScriptBlock operator*() const { return m_owner->Get(m_at); }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_at;
            return old;
        }
        const_iterator &operator+=(difference_type n)
        {
            m_at = static_cast<size_t>(static_cast<difference_type>(m_at) + n);
            return *this;
        }
        const_iterator operator+(difference_type n) const { return const_iterator(*this) += n; }
        difference_type operator-(const const_iterator &other) const
        {
            return static_cast<difference_type>(m_at) - static_cast<difference_type>(other.m_at);
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }

    private:
        const CScenarioBlocks *m_owner = nullptr;
        size_t m_at = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    // 12 bytes a block; its parameters run from firstAttribute to the next block's.
    struct CBlock
    {
        uint32_t name;
        int32_t line;
        uint32_t firstAttribute;
    };
    // 16 bytes a parameter: its key's name number and its value's place in m_text.
    struct CAttribute
    {
        uint32_t key;
        uint32_t length;
        uint64_t offset;
    };
    uint32_t NameId(const std::string &name);
    template <typename Entry> bool ForEachEntry(size_t index, Entry &&entry) const;
    void AddAttribute(const std::string &key, const std::string &value);
    size_t AttributeEnd(size_t index) const
    {
        return index + 1 < m_blocks.size() ? m_blocks[index + 1].firstAttribute : m_attributes.size();
    }
    std::string Value(const CAttribute &attribute) const
    {
        return std::string(m_text, static_cast<size_t>(attribute.offset), attribute.length);
    }

    std::vector<CBlock> m_blocks;
    std::vector<CAttribute> m_attributes;
    std::string m_text;
    std::vector<std::string> m_names;
    std::unordered_map<std::string, uint32_t> m_nameIds;
    // Name numbers plus one of recently used names (0: none), see NameId.
    static constexpr size_t NAME_CACHE_SLOTS = 64;
    uint32_t m_nameCache[NAME_CACHE_SLOTS] = {};
    // The jump indices of the few blocks that have one (if, elseif, else, loop and their jumps).
    std::unordered_map<uint32_t, int32_t> m_jumps;
};

} // namespace tavmere
