// Readable Lua values in test failure messages.
#pragma once

#include "engine/LuaBinding.h"

#include <ostream>

namespace tavmere
{

// Googletest finds this overload by argument-dependent lookup, since it shares CLuaValue's
// namespace. Tables print each entry as [key]=value with a trailing comma and recurse into nested
// values, so a table holding key 1 with value "a" prints {[1]="a",}.
inline void PrintTo(const CLuaValue &value, std::ostream *out)
{
    switch (value.GetType())
    {
    case CLuaValue::NIL:
        *out << "nil";
        break;
    case CLuaValue::BOOLEAN:
        *out << (value.GetBoolean() ? "true" : "false");
        break;
    case CLuaValue::NUMBER:
        *out << value.GetNumber();
        break;
    case CLuaValue::STRING:
        *out << '"' << value.GetString() << '"';
        break;
    case CLuaValue::TABLE:
        *out << '{';
        for (const CLuaValue::Entry &entry : value.GetEntries())
        {
            *out << '[';
            PrintTo(entry.first, out);
            *out << "]=";
            PrintTo(entry.second, out);
            *out << ',';
        }
        *out << '}';
        break;
    // Values of any other kind print the text GetString gives for them, inside angle brackets.
    case CLuaValue::OTHER:
        *out << '<' << value.GetString() << '>';
        break;
    }
}

} // namespace tavmere
