// CLuaValue, a Lua value copied into C++ (what methods read and hand back), and the engine's rule for taking
// an integer from a script's number.
#include "engine/LuaBinding.h"

#include "foundation/WrappingInt.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tavmere
{

// ---- CLuaValue

CLuaValue CLuaValue::Boolean(bool value)
{
    CLuaValue result;
    result.m_type = BOOLEAN;
    result.m_boolean = value;
    return result;
}

CLuaValue CLuaValue::Number(double value)
{
    CLuaValue result;
    result.m_type = NUMBER;
    result.m_number = value;
    return result;
}

// text holds a STRING's bytes, or the type name of an OTHER.
CLuaValue::CLuaValue(TYPE type, std::string text) : m_type(type), m_text(std::move(text)) {}

CLuaValue CLuaValue::String(std::string value)
{
    return CLuaValue(STRING, std::move(value));
}

CLuaValue CLuaValue::Table()
{
    CLuaValue result;
    result.m_type = TABLE;
    return result;
}

// Every value becomes a STRING under a STRING key, in the map's iteration order.
CLuaValue CLuaValue::Table(const StringMap &entries)
{
    CLuaValue result = Table();
    result.m_entries.reserve(entries.size());
    for (const auto &entry : entries)
    {
        result.Set(entry.first, String(entry.second));
    }
    return result;
}

CLuaValue CLuaValue::Other(std::string typeName)
{
    return CLuaValue(OTHER, std::move(typeName));
}

CLuaValue &CLuaValue::Set(CLuaValue key, CLuaValue value)
{
    // Entries are appended without a duplicate check: Find returns the first of two equal keys,
    // while PushValue keeps the last.
    m_entries.emplace_back(std::move(key), std::move(value));
    return *this;
}

CLuaValue &CLuaValue::Set(const std::string &key, CLuaValue value)
{
    return Set(String(key), std::move(value));
}

CLuaValue &CLuaValue::Set(double key, CLuaValue value)
{
    return Set(Number(key), std::move(value));
}

const CLuaValue *CLuaValue::Find(const std::string &key) const
{
    // A linear search over string keys only; a number key never matches, even one whose digits
    // spell key.
    for (const Entry &entry : m_entries)
    {
        if (entry.first.m_type == STRING && entry.first.m_text == key)
        {
            return &entry.second;
        }
    }
    return nullptr;
}

bool CLuaValue::operator==(const CLuaValue &other) const
{
    if (m_type != other.m_type)
    {
        return false;
    }
    switch (m_type)
    {
    case NIL:
        return true;
    case BOOLEAN:
        return m_boolean == other.m_boolean;
    case NUMBER:
        // A NaN number is unequal to every number, itself included.
        return m_number == other.m_number;
    case STRING:
    case OTHER:
        return m_text == other.m_text;
    case TABLE:
        // Tables have no order: the same entries in any order are equal.
        if (m_entries.size() != other.m_entries.size())
        {
            return false;
        }
        for (const Entry &entry : m_entries)
        {
            // Each entry is searched for in the other table with Entry's ==, which recurses into
            // nested tables, so the cost grows with the square of the entry count.
            if (std::find(other.m_entries.begin(), other.m_entries.end(), entry) == other.m_entries.end())
            {
                return false;
            }
        }
        return true;
    }
    return false;
}

int32_t LuaNumberToInt32(double value)
{
    return SaturatingFloatToInt(value);
}

} // namespace tavmere
