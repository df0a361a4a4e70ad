// Script blocks: equality, the two text forms and the tagged-archive form.
#include "script/CScriptBlock.h"

#include "foundation/CSerializer.h"
#include "foundation/StringUtil.h"

namespace tavmere
{

CScriptBlock::CScriptBlock(const std::string &tagName) : m_tagName(tagName) {}

CScriptBlock::CScriptBlock(const std::string &tagName, const std::string &key, const std::string &value)
    : m_tagName(tagName)
{
    m_attributes[key] = value;
}

CScriptBlock::CScriptBlock(const std::string &tagName, int32_t line) : m_tagName(tagName), m_line(line) {}

CScriptBlock::CScriptBlock(const std::string &tagName, const std::string &key, const std::string &value, int32_t line)
    : m_tagName(tagName), m_line(line)
{
    m_attributes[key] = value;
}

// Copies into this block's existing storage where it can. When both maps have the same size,
// values are assigned into the existing nodes one pair at a time. The first key that differs falls
// back to a whole-map copy. For example, assigning {a:3,b:4} onto {a:1,b:2} reuses both nodes,
// while {a:3,c:4} copies the whole map.
CScriptBlock &CScriptBlock::operator=(const CScriptBlock &other)
{
    if (this == &other)
        return *this;
    m_line = other.m_line;
    // An equal tag is left as it is, so no bytes are copied.
    if (m_tagName != other.m_tagName)
        m_tagName = other.m_tagName;
    if (m_attributes.size() == other.m_attributes.size())
    {
        // Both maps are in key order, so equal key sets pair up entry by entry.
        auto to = m_attributes.begin();
        for (const auto &from : other.m_attributes)
        {
            if (to->first != from.first)
            {
                // Values already overwritten in this loop are replaced by the whole copy, so the
                // earlier partial update does no harm.
                m_attributes = other.m_attributes;
                return *this;
            }
            to->second = from.second;
            ++to;
        }
        return *this;
    }
    m_attributes = other.m_attributes;
    return *this;
}

bool CScriptBlock::Equals(const CScriptBlock &other) const
{
    // The cheap line and tag comparisons come before the per-key look-ups. Blocks that differ only
    // in their line are unequal.
    if (m_line != other.m_line)
        return false;
    if (m_tagName != other.m_tagName)
        return false;
    if (m_attributes.size() != other.m_attributes.size())
        return false;
    // The sizes are equal and keys are unique, so finding every key here means the two key sets
    // are the same.
    for (const auto &entry : m_attributes)
    {
        auto it = other.m_attributes.find(entry.first);
        if (it == other.m_attributes.end() || it->second != entry.second)
            return false;
    }
    return true;
}

void CScriptBlock::Clear()
{
    m_tagName.clear();
    m_attributes.clear();
    m_line = 0;
}

const std::string &CScriptBlock::GetAttribute(const std::string &key) const
{
    // Returned by reference, so a missing key inserts nothing and the reference stays valid after
    // the call.
    static const std::string empty;
    auto it = m_attributes.find(key);
    return it == m_attributes.end() ? empty : it->second;
}

std::string CScriptBlock::ToCommaList() const
{
    std::string out = m_tagName;
    for (const auto &entry : m_attributes)
    {
        out += ',';
        out += entry.first;
        out += ',';
        // Only values are escaped; the tag and keys go out as they are. For example, tag jump, key
        // target, value a,b gives jump,target,a\,b.
        out += ReplaceAll(entry.second, ",", "\\,");
    }
    return out;
}

std::string CScriptBlock::FormatMessage(const std::string &fileName, const std::string &message) const
{
    std::string out = fileName;
    out += '(';
    out += std::to_string(m_line);
    out += "): [";
    out += m_tagName;
    for (const auto &entry : m_attributes)
    {
        out += ' ';
        out += entry.first;
        out += "=\"";
        // Values are written without escaping, so a quote inside a value shows as it stands.
        out += entry.second;
        out += '"';
    }
    out += "] ";
    out += message;
    return out;
}

void CScriptBlock::Save(CSerializer &archive) const
{
    archive.WriteInt32(m_line, FIELD_LINE);
    archive.WriteString(m_tagName, FIELD_TAG);
    // FIELD_TEXT_AS_TAG is never written; Load only reads it.
    archive.WriteContainer(m_attributes, FIELD_ATTRIBUTES);
}

void CScriptBlock::Load(CSerializer &archive)
{
    archive.ReadInt32(m_line, FIELD_LINE);
    archive.ReadString(m_tagName, FIELD_TAG);
    archive.ReadContainer(m_attributes, FIELD_ATTRIBUTES);
    int32_t textAsTag = -1;
    archive.ReadInt32(textAsTag, FIELD_TEXT_AS_TAG);
    // Only a stored 0 makes the block a print of its former tag text. The text is copied into
    // "data" before the tag name is replaced.
    if (textAsTag == 0)
    {
        m_attributes["data"] = m_tagName;
        m_tagName = "print";
    }
}

} // namespace tavmere
