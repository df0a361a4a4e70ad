// Lua's stack seen from C++: copying values off it and onto it, the references that keep a Lua value alive
// (CLuaObject) and the arguments and results of a method called from Lua (CLuaCall).
#include "engine/LuaBinding.h"

#include "engine/LuaBindingImpl.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace tavmere
{

using namespace lua_binding_detail;

namespace
{

// Turns a negative index into an absolute one, so values pushed later do not move it;
// pseudo-indices at or below LUA_REGISTRYINDEX pass through unchanged. With 5 values on the stack,
// index -2 becomes 4.
int StackAbsolute(lua_State *thread, int index)
{
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(thread) + index + 1 : index;
}

CLuaValue::TYPE TypeOf(lua_State *thread, int index)
{
    // LUA_TNONE, an index past the top, reads as nil; functions, userdata and threads all become
    // OTHER.
    switch (lua_type(thread, index))
    {
    case LUA_TNONE:
    case LUA_TNIL:
        return CLuaValue::NIL;
    case LUA_TBOOLEAN:
        return CLuaValue::BOOLEAN;
    case LUA_TNUMBER:
        return CLuaValue::NUMBER;
    case LUA_TSTRING:
        return CLuaValue::STRING;
    case LUA_TTABLE:
        return CLuaValue::TABLE;
    default:
        return CLuaValue::OTHER;
    }
}

std::string StackString(lua_State *thread, int index)
{
    size_t length = 0;
    // The length is kept, so a string holding zero bytes is copied whole.
    const char *text = lua_tolstring(thread, index, &length);
    return std::string(text, length);
}

} // namespace

namespace lua_binding_detail
{

// Copies a stack value without running Lua code or allocating inside Lua: tables are walked raw with
// lua_next (two stack slots), nested tables come back without entries.
CLuaValue ReadValue(lua_State *thread, int index, bool withEntries, size_t stringLimit)
{
    // Needed before the table walk: lua_next pushes a key and a value, which would move a negative
    // index.
    index = StackAbsolute(thread, index);
    switch (TypeOf(thread, index))
    {
    case CLuaValue::NIL:
        return CLuaValue();
    case CLuaValue::BOOLEAN:
        return CLuaValue::Boolean(lua_toboolean(thread, index) != 0);
    case CLuaValue::NUMBER:
        return CLuaValue::Number(lua_tonumber(thread, index));
    case CLuaValue::STRING:
        // A string longer than the limit is not cut but reported as Other("string"): with a limit
        // of 10, an 11-byte string gives Other. SIZE_MAX, the default, sets no limit.
        if (lua_objlen(thread, index) > stringLimit)
        {
            return CLuaValue::Other("string");
        }
        return CLuaValue::String(StackString(thread, index));
    case CLuaValue::TABLE:
    {
        CLuaValue table = CLuaValue::Table();
        if (withEntries)
        {
            lua_pushnil(thread);
            // Entries come in lua_next's order, which the table fixes, not its keys.
            while (lua_next(thread, index) != 0)
            {
                table.Set(ReadValue(thread, -2, false, stringLimit), ReadValue(thread, -1, false, stringLimit));
                // Only the value is popped; the key stays for the next lua_next.
                lua_pop(thread, 1);
            }
        }
        return table;
    }
    default:
        // The type name Lua gives, such as "function" or "userdata"; the value itself is not kept.
        return CLuaValue::Other(luaL_typename(thread, index));
    }
}

void PushValue(lua_State *thread, const CLuaValue &value)
{
    // NIL and OTHER both push nil, since an OTHER copy keeps only its type name.
    switch (value.GetType())
    {
    case CLuaValue::BOOLEAN:
        lua_pushboolean(thread, value.GetBoolean() ? 1 : 0);
        break;
    case CLuaValue::NUMBER:
        lua_pushnumber(thread, value.GetNumber());
        break;
    case CLuaValue::STRING:
        lua_pushlstring(thread, value.GetString().data(), value.GetString().size());
        break;
    case CLuaValue::TABLE:
    {
        // Each level of nesting takes up to three slots (the table, a key, a value), so the check
        // is made per level and a deep nesting ends in a Lua error rather than an overflowed
        // stack.
        luaL_checkstack(thread, 3, "tables nested too deeply");
        const auto &entries = value.GetEntries();
        lua_createtable(thread, 0, static_cast<int>(entries.size()));
        for (const CLuaValue::Entry &entry : entries)
        {
            // A nil or NaN key cannot be stored: the entry is left out.
            const CLuaValue &key = entry.first;
            // An OTHER key is left out as well, since it would push nil.
            if (key.IsNil() || key.GetType() == CLuaValue::OTHER ||
                (key.GetType() == CLuaValue::NUMBER && std::isnan(key.GetNumber())))
            {
                continue;
            }
            PushValue(thread, key);
            PushValue(thread, entry.second);
            // A raw set, so no metamethod runs; when entries repeat a key, the later one wins.
            lua_rawset(thread, -3);
        }
        break;
    }
    default:
        lua_pushnil(thread);
        break;
    }
}

void PushStringMap(lua_State *thread, const CLuaValue::StringMap &entries)
{
    // Every key and value is pushed as a string and set raw, so the table holds exactly the map's
    // pairs.
    lua_createtable(thread, 0, static_cast<int>(entries.size()));
    for (const auto &entry : entries)
    {
        lua_pushlstring(thread, entry.first.data(), entry.first.size());
        lua_pushlstring(thread, entry.second.data(), entry.second.size());
        lua_rawset(thread, -3);
    }
}

} // namespace lua_binding_detail

namespace
{

struct CRelease
{
    int reference;
};

// Runs through lua_cpcall in Release, which is why the reference arrives by pointer.
int ReleaseBody(lua_State *thread)
{
    const CRelease *release = static_cast<const CRelease *>(lua_touserdata(thread, 1));
    luaL_unref(thread, LUA_REGISTRYINDEX, release->reference);
    return 0;
}

} // namespace

// ---- CLuaObject

CLuaObject::CLuaObject(CLuaObject &&other) noexcept
    : m_state(other.m_state), m_reference(other.m_reference), m_type(other.m_type), m_truthy(other.m_truthy)
{
    // The moved-from object holds no reference, so its Release does nothing and the reference is
    // freed only once.
    other.m_state = nullptr;
    other.m_reference = LUA_NOREF;
    other.m_type = CLuaValue::NIL;
    other.m_truthy = false;
}

CLuaObject &CLuaObject::operator=(CLuaObject &&other) noexcept
{
    if (this != &other)
    {
        // After Release this object is empty, so the swaps leave other empty too.
        Release();
        std::swap(m_state, other.m_state);
        std::swap(m_reference, other.m_reference);
        std::swap(m_type, other.m_type);
        std::swap(m_truthy, other.m_truthy);
    }
    return *this;
}

void CLuaObject::Release()
{
    // LUA_NOREF and LUA_REFNIL are negative: objects that never got a registry slot, such as a nil
    // value, free nothing.
    if (m_state && m_reference >= 0)
    {
        // Freeing a reference writes the registry's free list, which may allocate: protected too. Should it
        // fail, the slot stays taken and nothing else happens.
        CRelease release = {m_reference};
        if (lua_cpcall(m_state, ReleaseBody, &release) != 0)
        {
            lua_pop(m_state, 1);
        }
    }
    // Reset in every case, whether or not a reference was freed.
    m_state = nullptr;
    m_reference = LUA_NOREF;
    m_type = CLuaValue::NIL;
    m_truthy = false;
}

void CLuaObject::Push(lua_State *thread) const
{
    // A nil value, referenced as LUA_REFNIL, pushes nil with no registry lookup.
    if (m_reference >= 0)
    {
        lua_rawgeti(thread, LUA_REGISTRYINDEX, m_reference);
    }
    else
    {
        lua_pushnil(thread);
    }
}

CLuaObject CLuaObject::FromStack(lua_State *thread, int index, lua_State *main)
{
    CLuaObject object;
    // Type and truthiness are taken once here, so they can be asked for later without touching the
    // state.
    object.m_type = TypeOf(thread, index);
    object.m_truthy = lua_toboolean(thread, index) != 0;
    lua_pushvalue(thread, index);
    // luaL_ref pops the copy pushed above, leaving the stack as it was.
    object.m_reference = luaL_ref(thread, LUA_REGISTRYINDEX);
    // The reference is kept against the main thread, which lives as long as the state, rather than
    // against a coroutine that may be collected first.
    object.m_state = main;
    return object;
}

// ---- CLuaCall

CLuaCall::CLuaCall(lua_State *thread, int firstArgument, int count)
    : m_thread(thread), m_first(firstArgument), m_count(count < 0 ? 0 : count)
{}

int CLuaCall::StackIndex(int argument) const
{
    // Arguments count from 1; anything out of range gives 0, which every accessor treats as
    // absent. With m_first 2 and m_count 3, argument 1 is index 2, argument 3 is index 4, and
    // argument 4 is 0.
    return (argument >= 1 && argument <= m_count) ? m_first + argument - 1 : 0;
}

CLuaValue::TYPE CLuaCall::GetType(int argument) const
{
    const int index = StackIndex(argument);
    return index ? TypeOf(m_thread, index) : CLuaValue::NIL;
}

bool CLuaCall::GetString(int argument, std::string &out) const
{
    // The type must be a real string: a number is not turned into one.
    if (GetType(argument) != CLuaValue::STRING)
    {
        return false;
    }
    out = StackString(m_thread, StackIndex(argument));
    return true;
}

bool CLuaCall::GetNumber(int argument, double &out) const
{
    // Strings are not converted, even when they spell a number.
    if (GetType(argument) != CLuaValue::NUMBER)
    {
        return false;
    }
    out = lua_tonumber(m_thread, StackIndex(argument));
    return true;
}

bool CLuaCall::GetInteger(int argument, int32_t &out) const
{
    double number = 0;
    if (!GetNumber(argument, number))
    {
        return false;
    }
    // Any number is accepted here; the conversion decides what a fractional or out-of-range value
    // becomes.
    out = LuaNumberToInt32(number);
    return true;
}

bool CLuaCall::GetStringMap(int argument, CLuaValue::StringMap &out) const
{
    if (GetType(argument) != CLuaValue::TABLE)
    {
        return false;
    }
    // Cleared only for a table argument; on false, out keeps its old contents.
    out.clear();
    const int index = StackIndex(argument);
    lua_pushnil(m_thread);
    while (lua_next(m_thread, index) != 0)
    {
        // Only string keys: lua_tolstring on a number key would change it and break the walk.
        if (lua_type(m_thread, -2) == LUA_TSTRING && lua_type(m_thread, -1) == LUA_TSTRING)
        {
            out[StackString(m_thread, -2)] = StackString(m_thread, -1);
        }
        lua_pop(m_thread, 1);
    }
    return true;
}

bool CLuaCall::GetValue(int argument, CLuaValue &out, size_t stringLimit) const
{
    const int index = StackIndex(argument);
    out = index ? ReadValue(m_thread, index, true, stringLimit) : CLuaValue();
    // A missing argument reads as nil, so this never fails.
    return true;
}

// True when the argument is a string longer than limit, or a table with such a string among its
// values. With a limit of 4, "hello" gives length 5 and true; a string within the limit still
// reports its length but returns false.
bool CLuaCall::FindLongString(int argument, size_t limit, std::string &key, size_t &length) const
{
    const int index = StackIndex(argument);
    key.clear();
    length = 0;
    if (index == 0)
    {
        return false;
    }
    if (lua_type(m_thread, index) == LUA_TSTRING)
    {
        length = lua_objlen(m_thread, index);
        return length > limit;
    }
    if (lua_type(m_thread, index) != LUA_TTABLE)
    {
        return false;
    }
    lua_pushnil(m_thread);
    while (lua_next(m_thread, index) != 0)
    {
        if (lua_type(m_thread, -1) == LUA_TSTRING && lua_objlen(m_thread, -1) > limit)
        {
            length = lua_objlen(m_thread, -1);
            // A string key is read in place; lua_tolstring on a number key would change it.
            if (lua_type(m_thread, -2) == LUA_TSTRING)
            {
                key = StackString(m_thread, -2);
            }
            // Both key and value are popped, ending the walk early: lua_next must not be called
            // again after this.
            lua_pop(m_thread, 2);
            return true;
        }
        lua_pop(m_thread, 1);
    }
    return false;
}

bool CLuaCall::GetField(int argument, const char *key, CLuaValue &out) const
{
    // Only a non-table argument gives false; a table without the key gives true with out left nil.
    if (GetType(argument) != CLuaValue::TABLE)
    {
        return false;
    }
    // A walk rather than a lookup: pushing the key would allocate, and that may run Lua finalizers here.
    const int index = StackIndex(argument);
    const size_t keyLength = std::strlen(key);
    out = CLuaValue();
    lua_pushnil(m_thread);
    while (lua_next(m_thread, index) != 0)
    {
        size_t length = 0;
        // Only string keys are read, so lua_tolstring leaves every key as it is and the walk stays
        // valid.
        const char *text = lua_type(m_thread, -2) == LUA_TSTRING ? lua_tolstring(m_thread, -2, &length) : nullptr;
        if (text && length == keyLength && std::memcmp(text, key, length) == 0)
        {
            // A table value comes back without its entries.
            out = ReadValue(m_thread, -1, false);
            lua_pop(m_thread, 2);
            return true;
        }
        lua_pop(m_thread, 1);
    }
    return true;
}

bool CLuaCall::GetCallerPlace(const char *&source, int &line) const
{
    // Level 0 is the method itself; a method called through pcall has pcall between it and the code.
    lua_Debug frame;
    for (int level = 1; level <= 3 && lua_getstack(m_thread, level, &frame); ++level)
    {
        // Frames without a current line, C functions such as pcall among them, are passed over.
        if (lua_getinfo(m_thread, "Sl", &frame) && frame.currentline > 0)
        {
            source = frame.source;
            line = frame.currentline;
            return true;
        }
    }
    return false;
}

CLuaObject CLuaCall::GetObject(int argument) const
{
    const int index = StackIndex(argument);
    if (!index)
    {
        // A missing argument gives an empty object rather than a reference to nil.
        return CLuaObject();
    }
    return CLuaObject::FromStack(m_thread, index, MainThread(m_thread));
}

} // namespace tavmere
