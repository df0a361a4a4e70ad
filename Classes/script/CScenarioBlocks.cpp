// The compact block store of a scenario file: appending blocks as the parser reads them, and making them into
// script blocks again.
#include "script/CScenarioBlocks.h"

#include "foundation/SameBytes.h"
#include "script/ShortNameHash.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tavmere
{

const char *const CScenarioBlocks::JUMP_ATTRIBUTE = "\x0bindex";

namespace
{

const std::string &JumpKey()
{
    // Made a std::string once, so ForEachEntry can compare keys with it on every call without
    // building a new string.
    static const std::string key = CScenarioBlocks::JUMP_ATTRIBUTE;
    return key;
}

// to = from for a block copied again from the block it was copied from last time: the entries whose keys match
// keep their storage, and a value the run left as it was is not written again.
void CopyMade(const CScriptBlock &from, CScriptBlock &to)
{
    to.SetLine(from.GetLine());
    if (!SameBytes(to.GetTagName(), from.GetTagName()))
        to.SetTagName(from.GetTagName());
    const CScriptBlock::AttributeMap &source = from.GetAttributes();
    CScriptBlock::AttributeMap &target = to.GetAttributes();
    // The in-place update is taken only when both maps have the same number of entries and every
    // key matches in order. Otherwise the loop stops early and the whole map is assigned.
    if (source.size() == target.size())
    {
        auto at = target.begin();
        auto entry = source.begin();
        for (; entry != source.end() && SameBytes(at->first, entry->first); ++entry, ++at)
        {
            if (!SameBytes(at->second, entry->second))
                at->second = entry->second;
        }
        if (entry == source.end())
            return;
    }
    target = source;
}

} // namespace

void CScenarioBlocks::Reserve(size_t blocks, size_t attributes, size_t textBytes)
{
    m_blocks.Reserve(blocks);
    m_attributes.Reserve(attributes);
    m_text.Reserve(textBytes);
}

// An equal prefix and an equal length are taken as a match for names of up to eight bytes. Longer
// names are compared only from their ninth byte on, so for those the prefix check stands for the
// first eight bytes.
size_t CScenarioBlocks::FindSlot(std::string_view name, uint64_t prefix, uint64_t hash) const
{
    const size_t mask = m_nameIndex.size() - 1;
    for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask)
    {
        const uint32_t held = m_nameIndex[slot];
        if (held == 0)
            return slot;
        if (m_namePrefixes[held - 1] != prefix)
            continue;
        const std::string &heldName = m_names[held - 1];
        if (heldName.size() == name.size() &&
            (name.size() <= 8 || std::memcmp(heldName.data() + 8, name.data() + 8, name.size() - 8) == 0))
            return slot;
    }
}

uint32_t CScenarioBlocks::FindName(std::string_view name) const
{
    // With no names yet there is no index, and UINT32_MAX stands for "not found", the same answer
    // as an unknown name.
    if (m_nameIndex.empty())
        return UINT32_MAX;
    const uint64_t prefix = NamePrefix(name);
    const uint32_t held = m_nameIndex[FindSlot(name, prefix, HashShortName(name, prefix))];
    return held == 0 ? UINT32_MAX : held - 1;
}

uint32_t CScenarioBlocks::LookUpName(std::string_view name)
{
    // The index is made on the first lookup, with 64 slots.
    if (m_nameIndex.empty())
        m_nameIndex.assign(64, 0);
    const uint64_t prefix = NamePrefix(name);
    const uint64_t hash = HashShortName(name, prefix);
    // A name of up to eight bytes found at its first slot is answered here.
    const uint32_t first = m_nameIndex[static_cast<size_t>(hash) & (m_nameIndex.size() - 1)];
    if (first != 0 && name.size() <= 8 && m_namePrefixes[first - 1] == prefix &&
        m_names[first - 1].size() == name.size())
        return first - 1;
    size_t slot = FindSlot(name, prefix, hash);
    if (m_nameIndex[slot] != 0)
        return m_nameIndex[slot] - 1;
    // A new name's id is the count of names before it is added, so ids are dense and in the order
    // names were first met.
    const auto id = static_cast<uint32_t>(m_names.size());
    m_names.emplace_back(name);
    m_namePrefixes.push_back(prefix);
    // The index grows when it would be more than half full. For example, the 33rd name in 64 slots
    // gives 66 > 64, so the index grows to 128 slots.
    if (2 * m_names.size() > m_nameIndex.size())
    {
        // Grown to twice its size, every name put again in its place.
        std::vector<uint32_t> grown(2 * m_nameIndex.size(), 0);
        m_nameIndex.swap(grown);
        // Only the names before id are placed here. The new name is not in the index yet, and the
        // slot found before growing no longer applies, so it is looked up again below.
        for (uint32_t held = 0; held < id; ++held)
        {
            const uint64_t heldPrefix = m_namePrefixes[held];
            m_nameIndex[FindSlot(m_names[held], heldPrefix, HashShortName(m_names[held], heldPrefix))] = held + 1;
        }
        slot = FindSlot(name, prefix, hash);
    }
    m_nameIndex[slot] = id + 1;
    return id;
}

void CScenarioBlocks::AddAttribute(const std::string &key, const std::string &value)
{
    AddValue(NameId(key), value.data(), value.size());
}

void CScenarioBlocks::Append(const std::string &tag, int32_t line)
{
    Append(NameId(tag), line);
}

void CScenarioBlocks::Append(const std::string &tag, int32_t line, const std::string &key, const std::string &value)
{
    Append(tag, line);
    AddAttribute(key, value);
}

void CScenarioBlocks::Append(const std::string &tag, int32_t line, const AttributeMap &attributes)
{
    Append(tag, line);
    for (const auto &attribute : attributes)
        AddAttribute(attribute.first, attribute.second);
}

void CScenarioBlocks::DropUnpacked(size_t index)
{
    if (!m_unpacked.empty())
    {
        // The cache of unpacked blocks is indexed by block number modulo UNPACKED_BLOCKS. The slot
        // is forgotten only if it still holds this block, so the next CopyTo unpacks the changed
        // block afresh.
        CUnpacked &place = m_unpacked[index % UNPACKED_BLOCKS];
        if (place.index == index)
        {
            place.index = UINT32_MAX;
            place.marked = false;
        }
    }
}

void CScenarioBlocks::Mark(size_t index) const
{
    if (!m_unpacked.empty())
    {
        // This is const yet sets marked on the cached slot, and only while that slot still holds
        // this block.
        CUnpacked &place = m_unpacked[index % UNPACKED_BLOCKS];
        if (place.index == index)
            place.marked = true;
    }
}

void CScenarioBlocks::SetJump(size_t index, int32_t target)
{
    // An index past the last block is ignored. The jump is kept beside the blocks and overrides
    // any written attribute with the jump key when the block is read.
    if (index < m_blocks.size())
    {
        m_jumps[static_cast<uint32_t>(index)] = target;
        DropUnpacked(index);
    }
}

bool CScenarioBlocks::ClearValue(size_t index, const std::string &key)
{
    if (index >= m_blocks.size())
        return false;
    const uint32_t id = FindName(key);
    if (id == UINT32_MAX)
        return false;
    for (size_t i = m_blocks[index].firstAttribute; i < AttributeEnd(index); ++i)
    {
        if (m_attributes[i].key == id)
        {
            // The attribute is not removed: its entry stays with an empty value. A key never met
            // as a name is answered false without scanning any block.
            m_attributes[i].length = 0;
            DropUnpacked(index);
            return true;
        }
    }
    return false;
}

void CScenarioBlocks::ShrinkToFit()
{
    m_blocks.ShrinkToFit();
    m_attributes.ShrinkToFit();
    m_text.ShrinkToFit();
}

void CScenarioBlocks::Clear()
{
    *this = CScenarioBlocks();
}

std::vector<size_t> CScenarioBlocks::FindBlocks(const std::string &tag) const
{
    // Blocks are found by comparing name ids in one pass over all blocks. A tag never met gives an
    // empty result.
    std::vector<size_t> found;
    const uint32_t id = FindName(tag);
    if (id == UINT32_MAX)
        return found;
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        if (m_blocks[i].name == id)
            found.push_back(i);
    }
    return found;
}

CScriptBlock CScenarioBlocks::Get(size_t index) const
{
    CScriptBlock block;
    CopyTo(index, block);
    return block;
}

CScriptBlock CScenarioBlocks::at(size_t index) const
{
    // Unlike Get, at checks the index before unpacking.
    if (index >= m_blocks.size())
        throw std::out_of_range("CScenarioBlocks::at");
    return Get(index);
}

// Walks a block's entries in key order as its map holds them: the stored parameters with the jump index (when
// there is one) in its place among them, replacing a written parameter of the same key. Stops when entry answers
// false, and answers whether it went to the end.
template <typename Entry> bool CScenarioBlocks::ForEachEntry(size_t index, Entry &&entry) const
{
    const auto jump = m_jumps.empty() ? m_jumps.end() : m_jumps.find(static_cast<uint32_t>(index));
    // The jump target is turned into decimal text once per walk, not once per entry.
    const std::string jumpText = jump == m_jumps.end() ? std::string() : std::to_string(jump->second);
    const std::string &jumpKey = JumpKey();
    bool jumpDone = jump == m_jumps.end();
    for (size_t i = m_blocks[index].firstAttribute, end = AttributeEnd(index); i < end; ++i)
    {
        const CAttribute &attribute = m_attributes[i];
        const std::string &key = m_names[attribute.key];
        // The first stored key not less than the jump key is where the jump entry goes. If that
        // key equals the jump key, its written value is skipped, so the jump replaces it.
        if (!jumpDone && key >= jumpKey)
        {
            jumpDone = true;
            if (!entry(jumpKey, jumpText.data(), jumpText.size()))
                return false;
            if (key == jumpKey)
                continue;
        }
        if (!entry(key, m_text.data() + attribute.offset, static_cast<size_t>(attribute.length)))
            return false;
    }
    // When every stored key sorts before the jump key, the jump entry comes last. A block without
    // a jump reaches this point with jumpDone already true.
    return jumpDone || entry(jumpKey, jumpText.data(), jumpText.size());
}

void CScenarioBlocks::CopyTo(size_t index, CScriptBlock &out) const
{
    if (m_unpacked.empty())
        m_unpacked.resize(UNPACKED_BLOCKS);
    CUnpacked &place = m_unpacked[index % UNPACKED_BLOCKS];
    // Two blocks whose numbers differ by UNPACKED_BLOCKS share a slot and push each other out. For
    // example, with 64 slots, blocks 5 and 69 share slot 5.
    if (place.index != index)
    {
        // A block's first run (or its first since another took its place): made straight into out.
        place.index = static_cast<uint32_t>(index);
        place.made = false;
        place.marked = false;
        Unpack(index, out);
        return;
    }
    // On the block's second run its unpacked form is kept in the slot. From then on, CopyMade
    // writes into out only what differs from it.
    if (!place.made)
    {
        Unpack(index, place.block);
        place.made = true;
    }
    CopyMade(place.block, out);
}

void CScenarioBlocks::Unpack(size_t index, CScriptBlock &out) const
{
    const CBlock &block = m_blocks[index];
    out.SetLine(block.line);
    if (out.GetTagName() != m_names[block.name])
        out.SetTagName(m_names[block.name]);
    AttributeMap &map = out.GetAttributes();

    // The same keys in the same order: only the values are copied.
    auto to = map.begin();
    // The first pass checks only the keys against out's map. Only when they all match in order,
    // with nothing left over, are the values assigned in a second pass.
    const bool sameKeys = ForEachEntry(index, [&](const std::string &key, const char *, size_t) {
        if (to == map.end() || to->first != key)
            return false;
        ++to;
        return true;
    });
    if (sameKeys && to == map.end())
    {
        to = map.begin();
        ForEachEntry(index, [&](const std::string &, const char *value, size_t length) {
            to->second.assign(value, length);
            ++to;
            return true;
        });
        return;
    }
    map.clear();
    ForEachEntry(index, [&](const std::string &key, const char *value, size_t length) {
        // Entries arrive in key order, so each one is placed at the end with a hint.
        map.emplace_hint(map.end(), key, std::string(value, length));
        return true;
    });
}

bool CScenarioBlocks::Matches(size_t index, const CScriptBlock &other, bool withLine) const
{
    const CBlock &block = m_blocks[index];
    // With withLine false, only the tag and the entries are compared, not the line. Values are
    // compared as bytes of the given length.
    if ((withLine && block.line != other.GetLine()) || m_names[block.name] != other.GetTagName())
        return false;
    const AttributeMap &map = other.GetAttributes();
    auto to = map.begin();
    const bool same = ForEachEntry(index, [&](const std::string &key, const char *value, size_t length) {
        if (to == map.end() || to->first != key || to->second.compare(0, std::string::npos, value, length) != 0)
            return false;
        ++to;
        return true;
    });
    return same && to == map.end();
}

size_t CScenarioBlocks::GetMemoryBytes() const
{
    // This is an estimate: each jump is counted as 32 bytes. Each name adds its string object, its
    // capacity and one byte for the terminator.
    size_t bytes = sizeof(*this) + m_blocks.capacity() * sizeof(CBlock) + m_attributes.capacity() * sizeof(CAttribute) +
                   m_text.capacity() + m_jumps.size() * 32 + m_nameIndex.capacity() * sizeof(uint32_t) +
                   m_namePrefixes.capacity() * sizeof(uint64_t) + m_unpacked.capacity() * sizeof(CUnpacked);
    for (const std::string &name : m_names)
        bytes += sizeof(std::string) + name.capacity() + 1;
    return bytes;
}

} // namespace tavmere
