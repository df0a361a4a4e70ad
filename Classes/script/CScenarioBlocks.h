// The blocks of one scenario file, kept compactly: every value's text in one buffer, tag names and parameter keys
// held once in a table of names, and per block only a name number, a line and where its parameters start. A block is
// made into a CScriptBlock (a map of its parameters) only when it is run or looked at; the few blocks that run again
// (a loop's, a macro's) are kept made while they do.
#pragma once

#include "platform/LargePages.h"
#include "script/CScriptBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    // The number a tag name or a key is held under, given to it when it is new.
    uint32_t NameId(std::string_view name)
    {
        // A file uses a few dozen names over and over: the last name seen at a slot picked by its length and its
        // first and last bytes answers most look-ups with one comparison.
        const size_t size = name.size();
        if (size == 0)
            return LookUpName(name);
        const size_t slot =
            (size * 13 + static_cast<unsigned char>(name[0]) * 7 + static_cast<unsigned char>(name[size - 1])) &
            (RECENT_NAMES - 1);
        const uint32_t recent = m_recentNames[slot];
        if (recent != 0)
        {
            const std::string &held = m_names[recent - 1];
            if (held.size() == size && std::memcmp(held.data(), name.data(), size) == 0)
                return recent - 1;
        }
        const uint32_t id = LookUpName(name);
        m_recentNames[slot] = id + 1;
        return id;
    }
    // A block by its name's number; its parameters follow through AddValue, in the byte order of their keys and
    // each key once.
    void Append(uint32_t name, int32_t line)
    {
        m_blocks.push_back(CBlock{name, line, static_cast<uint32_t>(m_attributes.size())});
    }
    void AddValue(uint32_t key, const char *value, size_t length)
    {
        m_attributes.push_back(CAttribute{key, static_cast<uint32_t>(length), m_text.size()});
        m_text.Append(value, length);
    }
    // The block's jump index, made as its JUMP_ATTRIBUTE (replacing one written in the scenario).
    void SetJump(size_t index, int32_t target);
    // Empties the value of a parameter the block has; false when it has none of that name.
    bool ClearValue(size_t index, const std::string &key);
    // Gives back what growing left unused.
    void ShrinkToFit();
    void Clear();

    // --- Reading ---
    size_t size() const { return m_blocks.size(); }
    bool empty() const { return m_blocks.size() == 0; }
    const std::string &GetTagName(size_t index) const { return m_names[m_blocks[index].name]; }
    int32_t GetLine(size_t index) const { return m_blocks[index].line; }
    // The indices of the blocks of the given tag, in order (the name is looked up once, not compared per block).
    std::vector<size_t> FindBlocks(const std::string &tag) const;
    // The block as the engine runs it. CopyTo keeps the storage of the entries whose keys already match, so a
    // block made again into the same CScriptBlock only copies values; a block run again is copied from the made
    // block kept since its last run instead of being made again. The store is built whole before it is read:
    // Append and AddValue leave the made blocks alone (SetJump and ClearValue drop theirs).
    CScriptBlock Get(size_t index) const;
    void CopyTo(size_t index, CScriptBlock &out) const;
    CScriptBlock operator[](size_t index) const { return Get(index); }
    CScriptBlock at(size_t index) const;
    CScriptBlock front() const { return Get(0); }
    CScriptBlock back() const { return Get(size() - 1); }
    // A mark a reader of the blocks keeps with one that runs again, such as "its tag reads every parameter it
    // has": it stays while the block keeps its place among those run lately and the store is not rebuilt, and it
    // goes with the made block (SetJump, ClearValue). Marking a block that holds no such place does nothing.
    bool IsMarked(size_t index) const
    {
        if (m_unpacked.empty())
            return false;
        const CUnpacked &place = m_unpacked[index % UNPACKED_BLOCKS];
        return place.index == index && place.marked;
    }
    void Mark(size_t index) const;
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
    // A growing array of plain records in one malloc'd block. Growth and the final trim go through realloc, which
    // moves a large block by remapping its pages rather than copying them: a table of tens of megabytes is never
    // held twice while it grows or when it is trimmed.
    template <typename T> class TPlainArray
    {
    public:
        TPlainArray() = default;
        TPlainArray(const TPlainArray &other) { *this = other; }
        TPlainArray(TPlainArray &&other) noexcept { Swap(other); }
        TPlainArray &operator=(const TPlainArray &other)
        {
            if (this != &other)
            {
                Resize(0);
                Reserve(other.m_size);
                if (other.m_size != 0)
                    std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
                m_size = other.m_size;
            }
            return *this;
        }
        TPlainArray &operator=(TPlainArray &&other) noexcept
        {
            TPlainArray gone;
            gone.Swap(other);
            Swap(gone);
            return *this;
        }
        ~TPlainArray() { std::free(m_data); }

        size_t size() const { return m_size; }
        size_t capacity() const { return m_capacity; }
        T *data() { return m_data; }
        const T *data() const { return m_data; }
        T &operator[](size_t i) { return m_data[i]; }
        const T &operator[](size_t i) const { return m_data[i]; }
        void push_back(const T &value)
        {
            if (m_size == m_capacity)
                Reserve(m_capacity < 64 ? 64 : m_capacity * 2);
            m_data[m_size++] = value;
        }
        void Append(const T *values, size_t count)
        {
            if (count > m_capacity - m_size)
                Reserve(m_size + count > m_capacity * 2 ? m_size + count : m_capacity * 2);
            if (count != 0)
                std::memcpy(m_data + m_size, values, count * sizeof(T));
            m_size += count;
        }
        void Reserve(size_t capacity)
        {
            if (capacity > m_capacity)
                Reallocate(capacity);
        }
        void ShrinkToFit()
        {
            if (m_capacity != m_size)
                Reallocate(m_size);
        }
        void Resize(size_t size)
        {
            Reserve(size);
            m_size = size;
        }

    private:
        void Reallocate(size_t capacity)
        {
            if (capacity == 0)
            {
                std::free(m_data);
                m_data = nullptr;
                m_capacity = 0;
                return;
            }
            if (capacity > SIZE_MAX / sizeof(T))
                throw std::bad_alloc();
            void *moved = std::realloc(m_data, capacity * sizeof(T));
            if (moved == nullptr)
                throw std::bad_alloc();
            // Grown, a table of a long file is filled on from where it stands: large pages fault it in a few
            // steps. A trim only gives back.
            if (capacity > m_capacity)
                platform::AdviseLargePages(moved, capacity * sizeof(T));
            m_data = static_cast<T *>(moved);
            m_capacity = capacity;
        }
        void Swap(TPlainArray &other) noexcept
        {
            std::swap(m_data, other.m_data);
            std::swap(m_size, other.m_size);
            std::swap(m_capacity, other.m_capacity);
        }
        T *m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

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
    template <typename Entry> bool ForEachEntry(size_t index, Entry &&entry) const;
    // Makes the block into out from the tables.
    void Unpack(size_t index, CScriptBlock &out) const;
    void DropUnpacked(size_t index);
    void AddAttribute(const std::string &key, const std::string &value);
    size_t AttributeEnd(size_t index) const
    {
        return index + 1 < m_blocks.size() ? m_blocks[index + 1].firstAttribute : m_attributes.size();
    }

    TPlainArray<CBlock> m_blocks;
    TPlainArray<CAttribute> m_attributes;
    TPlainArray<char> m_text;
    std::vector<std::string> m_names;
    // The names' index: an open-addressed table of name numbers plus one (0: free), a power of two in size and
    // never more than half full, probed from the name's hash.
    std::vector<uint32_t> m_nameIndex;
    // Beside each name, its first eight bytes in one number: names of up to eight bytes compare as one number and
    // their length.
    std::vector<uint64_t> m_namePrefixes;
    uint32_t LookUpName(std::string_view name);
    // Name numbers plus one (0: none) of the names last looked up, by a slot NameId picks.
    static constexpr size_t RECENT_NAMES = 128;
    uint32_t m_recentNames[RECENT_NAMES] = {};
    // The slot of the name in m_nameIndex, or of the free slot where it would go.
    size_t FindSlot(std::string_view name, uint64_t prefix, uint64_t hash) const;
    // The number of a name, or UINT32_MAX when it is not held.
    uint32_t FindName(std::string_view name) const;
    // The jump indices of the few blocks that have one (if, elseif, else, loop and their jumps).
    std::unordered_map<uint32_t, int32_t> m_jumps;

    // The blocks run lately, one place per index modulo UNPACKED_BLOCKS: a block run a second time while it holds
    // the place is made there, and from then on copied from there. A story read once through makes each block
    // once, as before, and keeps none; a loop of up to that many blocks makes none again.
    struct CUnpacked
    {
        uint32_t index = UINT32_MAX;
        bool made = false;
        bool marked = false;
        CScriptBlock block;
    };
    static constexpr size_t UNPACKED_BLOCKS = 64;
    mutable std::vector<CUnpacked> m_unpacked;
};

} // namespace tavmere
