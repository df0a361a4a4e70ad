// The compact block store of a scenario file: appending blocks as the parser reads them, and making them into
// script blocks again.
#include "script/CScenarioBlocks.h"

#include <stdexcept>

namespace tavmere
{

const char *const CScenarioBlocks::JUMP_ATTRIBUTE = "\x0bindex";

namespace
{

const std::string &JumpKey()
{
    static const std::string key = CScenarioBlocks::JUMP_ATTRIBUTE;
    return key;
}

} // namespace

void CScenarioBlocks::Reserve(size_t blocks, size_t attributes, size_t textBytes)
{
    m_blocks.Reserve(blocks);
    m_attributes.Reserve(attributes);
    m_text.Reserve(textBytes);
}

uint32_t CScenarioBlocks::NameId(const std::string &name)
{
    // A scenario uses a few dozen names over and over: a small table indexed by the length and the ends of a name
    // answers most of them without hashing the whole name.
    const size_t size = name.size();
    const size_t slot =
        size == 0 ? 0
                  : (size * 97 + static_cast<unsigned char>(name[0]) * 31 +
                     static_cast<unsigned char>(name[size / 2]) * 7 + static_cast<unsigned char>(name[size - 1])) %
                        NAME_CACHE_SLOTS;
    const uint32_t cached = m_nameCache[slot];
    if (cached != 0 && cached <= m_names.size())
    {
        // Names are a few bytes long: compared here rather than through a library call.
        const std::string &held = m_names[cached - 1];
        if (held.size() == size)
        {
            size_t at = 0;
            while (at < size && held[at] == name[at])
                ++at;
            if (at == size)
                return cached - 1;
        }
    }
    uint32_t id = 0;
    const auto found = m_nameIds.find(name);
    if (found != m_nameIds.end())
    {
        id = found->second;
    }
    else
    {
        id = static_cast<uint32_t>(m_names.size());
        m_names.push_back(name);
        m_nameIds.emplace(name, id);
    }
    m_nameCache[slot] = id + 1;
    return id;
}

void CScenarioBlocks::AddAttribute(const std::string &key, const std::string &value)
{
    m_attributes.push_back(CAttribute{NameId(key), static_cast<uint32_t>(value.size()), m_text.size()});
    m_text.Append(value.data(), value.size());
}

void CScenarioBlocks::Append(const std::string &tag, int32_t line)
{
    m_blocks.push_back(CBlock{NameId(tag), line, static_cast<uint32_t>(m_attributes.size())});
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

void CScenarioBlocks::SetJump(size_t index, int32_t target)
{
    if (index < m_blocks.size())
        m_jumps[static_cast<uint32_t>(index)] = target;
}

bool CScenarioBlocks::ClearValue(size_t index, const std::string &key)
{
    if (index >= m_blocks.size())
        return false;
    const auto id = m_nameIds.find(key);
    if (id == m_nameIds.end())
        return false;
    for (size_t i = m_blocks[index].firstAttribute; i < AttributeEnd(index); ++i)
    {
        if (m_attributes[i].key == id->second)
        {
            m_attributes[i].length = 0;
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
    std::vector<size_t> found;
    const auto id = m_nameIds.find(tag);
    if (id == m_nameIds.end())
        return found;
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        if (m_blocks[i].name == id->second)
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
    const std::string jumpText = jump == m_jumps.end() ? std::string() : std::to_string(jump->second);
    const std::string &jumpKey = JumpKey();
    bool jumpDone = jump == m_jumps.end();
    for (size_t i = m_blocks[index].firstAttribute, end = AttributeEnd(index); i < end; ++i)
    {
        const CAttribute &attribute = m_attributes[i];
        const std::string &key = m_names[attribute.key];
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
    return jumpDone || entry(jumpKey, jumpText.data(), jumpText.size());
}

void CScenarioBlocks::CopyTo(size_t index, CScriptBlock &out) const
{
    const CBlock &block = m_blocks[index];
    out.SetLine(block.line);
    if (out.GetTagName() != m_names[block.name])
        out.SetTagName(m_names[block.name]);
    AttributeMap &map = out.GetAttributes();

    // The same keys in the same order: only the values are copied.
    auto to = map.begin();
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
        map.emplace_hint(map.end(), key, std::string(value, length));
        return true;
    });
}

bool CScenarioBlocks::Matches(size_t index, const CScriptBlock &other, bool withLine) const
{
    const CBlock &block = m_blocks[index];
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
    size_t bytes = sizeof(*this) + m_blocks.capacity() * sizeof(CBlock) + m_attributes.capacity() * sizeof(CAttribute) +
                   m_text.capacity() + m_jumps.size() * 32 + m_nameIds.bucket_count() * sizeof(void *);
    // Each name is held twice (the table and its index) with a node around it.
    for (const std::string &name : m_names)
        bytes += 2 * (sizeof(std::string) + name.capacity()) + 32;
    return bytes;
}

} // namespace tavmere
