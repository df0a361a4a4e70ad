// What the engine log asks of its engine, answered by fields a test sets: the character set, the place of the Lua
// code that made the running tag, and whether a debugger takes the collected text.
#pragma once

#include "engine/CEngineLog.h"
#include "foundation/StringUtil.h"

#include <string>

namespace tavmere
{
namespace test
{

class CFakeLogHost : public IEngineLogHost
{
public:
    int GetCharset() const override { return charset; }
    bool GetLuaTagPlace(std::string &place, std::string &words) const override
    {
        if (luaPlace.empty())
        {
            return false;
        }
        place = luaPlace;
        words = "a tag from Lua: ";
        return true;
    }
    bool HasDebugger() const override { return debugger; }

    int charset = CHARSET::UTF8;
    // Where the Lua code that made the running tag stands; "" when that is not known.
    std::string luaPlace;
    bool debugger = false;
};

} // namespace test
} // namespace tavmere
