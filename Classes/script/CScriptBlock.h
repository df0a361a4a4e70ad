// One executable step of a scenario: a tag name, its attributes (ordered by the byte order of their keys)
// and the source line. Saved in the tagged archive and written as a comma list or a diagnostic line.
#pragma once

#include "foundation/ISerializable.h"

#include <cstdint>
#include <map>
#include <string>

namespace tavmere
{

class CScriptBlock : public ISerializable
{
public:
    // std::string compares like memcmp, i.e. bytes as unsigned values, shorter prefix first.
    using AttributeMap = std::map<std::string, std::string>;

    // Field ids of the stored form. Field 1 is only read: old saves kept message text as the tag name
    // and marked that with 0 there.
    enum FIELD : uint32_t
    {
        FIELD_TEXT_AS_TAG = 1,
        FIELD_LINE = 2,
        FIELD_TAG = 3,
        FIELD_ATTRIBUTES = 4,
    };

    CScriptBlock() = default;
    explicit CScriptBlock(const std::string &tagName);
    CScriptBlock(const std::string &tagName, const std::string &key, const std::string &value);
    CScriptBlock(const std::string &tagName, int32_t line);
    CScriptBlock(const std::string &tagName, const std::string &key, const std::string &value, int32_t line);
    CScriptBlock(const CScriptBlock &) = default;
    CScriptBlock(CScriptBlock &&) noexcept = default;
    // Keeps the storage of the entries whose keys already match: a block copied again from the block it was
    // copied from last time only copies values.
    CScriptBlock &operator=(const CScriptBlock &other);
    CScriptBlock &operator=(CScriptBlock &&) noexcept = default;
    ~CScriptBlock() override = default;

    bool Equals(const CScriptBlock &other) const;
    bool operator==(const CScriptBlock &other) const { return Equals(other); }
    bool operator!=(const CScriptBlock &other) const { return !Equals(other); }

    void Clear();

    // tag,key,value,... with every "," inside a value written as "\,".
    std::string ToCommaList() const;
    // file(line): [tag key="value" ...] message
    std::string FormatMessage(const std::string &fileName, const std::string &message) const;

    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;

    const std::string &GetTagName() const { return m_tagName; }
    void SetTagName(const std::string &tagName) { m_tagName = tagName; }
    AttributeMap &GetAttributes() { return m_attributes; }
    const AttributeMap &GetAttributes() const { return m_attributes; }
    void SetAttributes(AttributeMap attributes) { m_attributes = std::move(attributes); }
    // The value of an attribute, "" when absent (nothing is inserted).
    const std::string &GetAttribute(const std::string &key) const;
    bool HasAttribute(const std::string &key) const { return m_attributes.count(key) != 0; }
    // A flag parameter written and not "0" (an absent flag is off).
    bool IsFlagOn(const std::string &key) const
    {
        const auto found = m_attributes.find(key);
        return found != m_attributes.end() && found->second != "0";
    }
    void SetAttribute(const std::string &key, const std::string &value) { m_attributes[key] = value; }
    int32_t GetLine() const { return m_line; }
    void SetLine(int32_t line) { m_line = line; }

private:
    std::string m_tagName;
    AttributeMap m_attributes;
    int32_t m_line = 0;
};

} // namespace tavmere
