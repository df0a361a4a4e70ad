// C++ classes as Lua classes: registering a class's methods, the trampoline that calls a method from Lua,
// instances that Lua builds and collects, and existing objects handed to Lua.
#include "engine/LuaBinding.h"

#include "engine/LuaBindingImpl.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace tavmere
{

using namespace lua_binding_detail;

namespace
{

// A method's own data, the second upvalue of its trampoline. The member-function pointer is copied as bytes
// (Lua's userdata alignment is 8, member-function pointers need no more).
struct CMethodSlot
{
    // The class whose invoke the trampoline calls with these bytes and the instance's object.
    const CLuaClassInfo *info;
    // Bytes past the entry's size are zeroed; RegisterBody rejects a method pointer larger than
    // this array.
    unsigned char method[32];
};

// The userdata of an instance. object is null once a Lua-owned object has been destroyed.
struct CInstance
{
    // Read by Collect, which destroys through this class's destroy.
    const CLuaClassInfo *info;
    void *object;
    // True for an instance made by Construct, false for one made by WrapLuaObject; Collect
    // destroys only owned objects, so a wrapped object stays the C++ side's to free.
    bool owned;
};

// The instance at the index when its metatable is the one at metatableIndex, else null.
CInstance *ToInstance(lua_State *thread, int index, int metatableIndex)
{
    // The size check turns away userdata of any other layout; lua_getmetatable pushes nothing when
    // there is no metatable, so the early return leaves the stack as it was.
    if (lua_type(thread, index) != LUA_TUSERDATA || lua_objlen(thread, index) != sizeof(CInstance) ||
        !lua_getmetatable(thread, index))
    {
        return nullptr;
    }
    // A raw comparison, so no __eq runs; the metatable is popped in either case, leaving the stack
    // unchanged.
    const bool same = lua_rawequal(thread, -1, metatableIndex) != 0;
    lua_pop(thread, 1);
    return same ? static_cast<CInstance *>(lua_touserdata(thread, index)) : nullptr;
}

// The results handed to PushBody as a light userdata, so nothing but a pointer crosses into the
// protected call.
struct CPush
{
    const std::vector<CLuaValue> *values;
};

int PushBody(lua_State *thread)
{
    const CPush *push = static_cast<const CPush *>(lua_touserdata(thread, 1));
    const int count = static_cast<int>(push->values->size());
    // Room for every result is made before pushing, so a stack that cannot grow fails here as a
    // Lua error inside the protected call.
    luaL_checkstack(thread, count + 2, "too many results");
    for (const CLuaValue &value : *push->values)
    {
        PushValue(thread, value);
    }
    return count;
}

// Upvalues: 1 the instance metatable, 2 the CMethodSlot, 3 the method's name, 4 PushBody.
int MethodTrampoline(lua_State *thread)
{
    const char *name = lua_tostring(thread, lua_upvalueindex(3));
    // self must carry this class's own metatable: a table, or an instance of another class, is
    // refused.
    CInstance *instance = ToInstance(thread, 1, lua_upvalueindex(1));
    if (!instance)
    {
        return luaL_error(thread, "bad self for method '%s' (call it as object:%s(...))", name, name);
    }
    if (!instance->object)
    {
        return luaL_error(thread, "method '%s' called on a destroyed object", name);
    }
    const CMethodSlot *slot = static_cast<const CMethodSlot *>(lua_touserdata(thread, lua_upvalueindex(2)));
    // top counts self at index 1, so the arguments are indices 2 to top; with self and two
    // arguments, top is 3 and CLuaCall sees 2 arguments starting at index 2.
    const int top = lua_gettop(thread);
    // Failures are only noted inside the block and raised after it closes, so luaL_error never
    // leaves the block while call is alive; snprintf cuts a longer message to 511 bytes.
    char failure[512] = "";
    int status = 0;
    {
        CLuaCall call(thread, 2, top - 1);
        try
        {
            slot->info->invoke(instance->object, slot->method, call);
        }
        catch (const std::exception &exception)
        {
            std::snprintf(failure, sizeof(failure), "%s", exception.what());
        }
        catch (...)
        {
            std::snprintf(failure, sizeof(failure), "unknown C++ exception");
        }
        // Results are pushed only when invoke did not throw; a method that threw loses whatever
        // results it had set.
        if (failure[0] == 0 && !call.GetResults().empty())
        {
            CPush push = {&call.GetResults()};
            // PushBody comes from upvalue 4, so no new closure is made on each call.
            lua_pushvalue(thread, lua_upvalueindex(4));
            lua_pushlightuserdata(thread, &push);
            // Pushing runs under lua_pcall, so an error while pushing is caught inside the block;
            // its message stays on top and is raised again after call has been destroyed.
            status = lua_pcall(thread, 1, LUA_MULTRET, 0);
        }
    }
    if (failure[0] != 0)
    {
        return luaL_error(thread, "%s: %s", name, failure);
    }
    if (status != 0)
    {
        return lua_error(thread);
    }
    // The results replace what was pushed above top: with top 3 and two results, lua_gettop is 5
    // and the method returns 2; with no results, nothing was pushed and it returns 0.
    return lua_gettop(thread) - top;
}

// Upvalues: 1 the instance metatable, 2 the class info. Arguments (the class table, ...) are ignored.
int Construct(lua_State *thread)
{
    const CLuaClassInfo *info = static_cast<const CLuaClassInfo *>(lua_touserdata(thread, lua_upvalueindex(2)));
    // The userdata exists with a null object and its metatable set before create runs, so if
    // create throws, the instance Collect later sees holds nothing to destroy.
    CInstance *instance = static_cast<CInstance *>(lua_newuserdata(thread, sizeof(CInstance)));
    instance->info = info;
    instance->object = nullptr;
    instance->owned = true;
    lua_pushvalue(thread, lua_upvalueindex(1));
    lua_setmetatable(thread, -2);
    char failure[512] = "";
    try
    {
        instance->object = info->create();
    }
    catch (const std::exception &exception)
    {
        std::snprintf(failure, sizeof(failure), "%s", exception.what());
    }
    catch (...)
    {
        std::snprintf(failure, sizeof(failure), "unknown C++ exception");
    }
    if (failure[0] != 0)
    {
        // Raised after both catch blocks have closed, with the exception's text copied into
        // failure.
        return luaL_error(thread, "cannot construct the object: %s", failure);
    }
    return 1;
}

// __gc. Upvalue 1: the instance metatable, checked because the debug library can call this on anything.
int Collect(lua_State *thread)
{
    CInstance *instance = ToInstance(thread, 1, lua_upvalueindex(1));
    if (instance && instance->owned && instance->object)
    {
        // object is nulled before destroy runs, so a second __gc call, or a method call, finds a
        // destroyed object; should destroy throw, the object still counts as destroyed.
        void *object = instance->object;
        instance->object = nullptr;
        try
        {
            instance->info->destroy(object);
        }
        catch (...)
        {}
    }
    return 0;
}

// __tostring. Upvalue 1: the class name.
int ToString(lua_State *thread)
{
    // The class name, then the userdata's own address.
    lua_pushfstring(thread, "%s: %p", lua_tostring(thread, lua_upvalueindex(1)), lua_topointer(thread, 1));
    return 1;
}

// Pops the value on top and stores it raw under key; table must be an absolute or pseudo index,
// because pushing the key would shift a negative one.
void SetField(lua_State *thread, int table, const char *key)
{
    lua_pushstring(thread, key);
    lua_insert(thread, -2);
    lua_rawset(thread, table);
}

struct CRegister
{
    const CLuaClassInfo *info;
    const char *name;
    const CLuaMethodEntry *methods;
    size_t count;
};

int RegisterBody(lua_State *thread)
{
    const CRegister *reg = static_cast<const CRegister *>(lua_touserdata(thread, 1));
    lua_newtable(thread); // 2: the instance metatable
    lua_newtable(thread); // 3: the class table, which holds the methods
    for (size_t i = 0; i < reg->count; ++i)
    {
        const CLuaMethodEntry &entry = reg->methods[i];
        // The check runs before anything is stored in the registry or the globals, so a failed
        // registration leaves neither.
        if (entry.size > sizeof(CMethodSlot::method))
        {
            return luaL_error(thread, "method '%s' cannot be bound", entry.name);
        }
        // The four upvalues are pushed in the order MethodTrampoline reads them.
        lua_pushvalue(thread, 2);
        CMethodSlot *slot = static_cast<CMethodSlot *>(lua_newuserdata(thread, sizeof(CMethodSlot)));
        slot->info = reg->info;
        std::memset(slot->method, 0, sizeof(slot->method));
        std::memcpy(slot->method, entry.method, entry.size);
        lua_pushstring(thread, entry.name);
        lua_pushcfunction(thread, PushBody);
        lua_pushcclosure(thread, MethodTrampoline, 4);
        // A raw set, so with two entries of the same name the later one wins.
        SetField(thread, 3, entry.name);
    }
    lua_pushvalue(thread, 3);
    // Instances find their methods through the class table, so object:name(...) reaches the
    // trampoline.
    SetField(thread, 2, "__index");
    lua_pushvalue(thread, 2);
    lua_pushcclosure(thread, Collect, 1);
    SetField(thread, 2, "__gc");
    lua_pushstring(thread, reg->name);
    lua_pushcclosure(thread, ToString, 1);
    SetField(thread, 2, "__tostring");
    lua_pushstring(thread, reg->name);
    // getmetatable on an instance from Lua returns this name rather than the metatable.
    SetField(thread, 2, "__metatable");

    // Index 4, the class table's own metatable: its __call makes calling the class table build an
    // instance.
    lua_createtable(thread, 0, 1);
    lua_pushvalue(thread, 2);
    lua_pushlightuserdata(thread, const_cast<CLuaClassInfo *>(reg->info));
    lua_pushcclosure(thread, Construct, 2);
    SetField(thread, 4, "__call");
    // Pops table 4, leaving the instance metatable at 2 and the class table at 3.
    lua_setmetatable(thread, 3);

    lua_pushlightuserdata(thread, const_cast<CLuaClassInfo *>(reg->info));
    lua_pushvalue(thread, 2);
    // Keyed by the class info's address: WrapBody finds the instance metatable by the same key.
    lua_rawset(thread, LUA_REGISTRYINDEX);
    lua_pushvalue(thread, 3);
    // A raw set in the globals, so any global of the same name is replaced without running a
    // metamethod.
    SetField(thread, LUA_GLOBALSINDEX, reg->name);
    return 0;
}

struct CWrap
{
    const CLuaClassInfo *info;
    void *object;
    CLuaObject *out;
};

int WrapBody(lua_State *thread)
{
    CWrap *wrap = static_cast<CWrap *>(lua_touserdata(thread, 1));
    lua_pushlightuserdata(thread, const_cast<CLuaClassInfo *>(wrap->info));
    lua_rawget(thread, LUA_REGISTRYINDEX);
    // No entry means this info was never registered in this state.
    if (!lua_istable(thread, -1))
    {
        return luaL_error(thread, "the class is not registered in this state");
    }
    CInstance *instance = static_cast<CInstance *>(lua_newuserdata(thread, sizeof(CInstance)));
    instance->info = wrap->info;
    instance->object = wrap->object;
    instance->owned = false;
    // Moves the metatable below the userdata's top slot; lua_setmetatable then pops it, leaving
    // the instance on top for FromStack.
    lua_insert(thread, -2);
    lua_setmetatable(thread, -2);
    *wrap->out = CLuaObject::FromStack(thread, -1, MainThread(thread));
    return 0;
}

} // namespace

// ---- classes

bool RegisterLuaClass(CLuaState &state, const CLuaClassInfo &info, const char *name, const CLuaMethodEntry *methods,
                      size_t count, std::string &error)
{
    CRegister reg = {&info, name, methods, count};
    // As with Protect, true means failure, with the message in error.
    return state.Protect(RegisterBody, &reg, error);
}

bool WrapLuaObject(CLuaState &state, const CLuaClassInfo &info, void *object, CLuaObject &out, std::string &error)
{
    // The reference is built in a local and moved only on success, so out is left untouched when
    // wrapping fails.
    CLuaObject made;
    CWrap wrap = {&info, object, &made};
    if (state.Protect(WrapBody, &wrap, error))
    {
        return true;
    }
    out = std::move(made);
    return false;
}

} // namespace tavmere
