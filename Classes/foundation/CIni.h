// Reads ini-style text ("system.ini", "tag.ini", font headers) into sections of key/value pairs and answers
// typed lookups. The caller loads the file; this class never touches the disk.
#pragma once

#include "foundation/StringUtil.h"

#include <map>
#include <string>

namespace tavmere
{

// Syntax: "[name]" starts a section; "key=value" lines; ";" as the first non-blank byte of a line starts
// a comment line (there are no inline comments). Keys and values are trimmed of blanks, tabs, CR and LF;
// section names are kept as written. In section names and keys a backslash takes the next character
// literally; in values, and as the first byte of a line, it is an ordinary byte. A key line without "=" runs on into
// the next line. A section that appears twice keeps only its later block. Names and keys are case-sensitive.
class CIni
{
public:
    using KeyMap = std::map<std::string, std::string>;
    using SectionMap = std::map<std::string, KeyMap>;

    CIni() = default;
    virtual ~CIni() = default;

    // Replaces every section with those of the NUL-terminated text. Never fails.
    void Parse(const char *text);

    // Strips leading and trailing CR, LF, TAB and space, never a byte inside a double-byte character.
    std::string Trim(const std::string &text) const;

    // Empty when the section or key is absent.
    std::string GetString(const std::string &section, const std::string &key) const;
    // The stored value even when empty; the default only when the section or key is absent.
    std::string GetString(const std::string &section, const std::string &key, const std::string &defaultValue) const;
    // Decimal as atoi reads it ("12px" is 12, "on" is 0); out-of-range numbers clamp to the int range.
    int GetInt(const std::string &section, const std::string &key) const;
    // The default when the value is empty or absent.
    int GetInt(const std::string &section, const std::string &key, int defaultValue) const;
    bool GetBool(const std::string &section, const std::string &key) const;
    bool GetBool(const std::string &section, const std::string &key, bool defaultValue) const;

    const SectionMap &GetSections() const { return m_sections; }
    const std::string &GetName() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }
    // Decides which bytes start double-byte characters while parsing and trimming.
    int GetCharset() const { return m_charset; }
    void SetCharset(int charset) { m_charset = charset; }

private:
    const std::string *Find(const std::string &section, const std::string &key) const;

    std::string m_name;
    int m_charset = CHARSET::SJIS;
    SectionMap m_sections;
};

} // namespace tavmere
