// Named script values in a hash table.
#include "script/CVariables.h"

namespace tavmere
{

// The returned pointer stays valid when the map rehashes, because unordered_map keeps element
// addresses on rehash; only erasing the entry ends it.
CVariant *CVariables::Find(const std::string &name)
{
    auto it = m_table.find(name);
    return it == m_table.end() ? nullptr : &it->second;
}

// A missing name reads as 0 and, unlike the setters, adds no entry.
int32_t CVariables::GetInt(const std::string &name)
{
    auto it = m_table.find(name);
    return it == m_table.end() ? 0 : it->second.GetInt();
}

std::string CVariables::GetString(const std::string &name)
{
    auto it = m_table.find(name);
    return it == m_table.end() ? std::string() : it->second.GetString();
}

void CVariables::SetInt(const std::string &name, int32_t value)
{
    // operator[] first default-constructs a missing entry, which is integer 0.
    m_table[name].SetInt(value);
}

void CVariables::SetString(const std::string &name, const std::string &text)
{
    m_table[name].SetString(text);
}

void CVariables::Erase(const std::string &name)
{
    if (name.empty())
    {
        m_table.clear();
        return;
    }
    // An exact entry shields its children: Erase("a") with "a", "a.b" present removes only "a".
    if (m_table.erase(name) != 0)
        return;
    // The dot keeps "ab" from matching when "a" is erased, and a key shorter than the prefix
    // compares unequal.
    const std::string prefix = name + ".";
    for (auto it = m_table.begin(); it != m_table.end();)
    {
        if (it->first.compare(0, prefix.size(), prefix) == 0)
            it = m_table.erase(it);
        else
            ++it;
    }
}

// Entries already in out are kept or overwritten, never cleared; reading each integer as text
// fills its cache.
void CVariables::GetAll(std::map<std::string, std::string> &out)
{
    for (auto &entry : m_table)
        out[entry.first] = entry.second.GetString();
}

} // namespace tavmere
