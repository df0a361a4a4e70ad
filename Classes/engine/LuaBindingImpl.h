// What the Lua binding's files share: copying values between Lua's stack and C++, and finding a state's main
// thread. Private to LuaBinding.cpp, LuaStack.cpp, LuaCalls.cpp and LuaClasses.cpp.
#pragma once

#include "engine/LuaBinding.h"

namespace tavmere
{
namespace lua_binding_detail
{

// Values between Lua's stack and C++ (LuaStack.cpp); reading runs no Lua code.
CLuaValue ReadValue(lua_State *thread, int index, bool withEntries, size_t stringLimit = SIZE_MAX);
void PushValue(lua_State *thread, const CLuaValue &value);
void PushStringMap(lua_State *thread, const CLuaValue::StringMap &entries);

// The main thread of the state the thread belongs to (the thread itself for a state not opened here).
lua_State *MainThread(lua_State *thread);

} // namespace lua_binding_detail
} // namespace tavmere
