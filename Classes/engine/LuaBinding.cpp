// The Lua binding: value copies, registry references, method trampolines, class registration and the
// protected calls from the engine into Lua.
//
// Lua 5.1 raises errors with longjmp, which skips C++ destructors and must never reach the panic handler.
// So: every engine call enters Lua through lua_cpcall (nothing is pushed before protection starts) and runs
// its work as a C function under lua_pcall with the message handler; inside those C functions only objects
// owned by the caller's frame are touched, and C++ exceptions are caught where they arise. Any allocation
// can start a garbage-collection step, and a userdata finalizer written in Lua may raise there, so a method
// trampoline pushes its results under a pcall of its own and destroys its C++ state before re-raising.
#include "engine/LuaBinding.h"

#include "foundation/Log.h"
#include "foundation/WrappingInt.h"
#include "platform/QuitRequest.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace tavmere
{

namespace
{

// Its address is the registry key under which a state opened here keeps its main thread.
const char MAIN_THREAD_KEY = 0;

// A method's own data, the second upvalue of its trampoline. The member-function pointer is copied as bytes
// (Lua's userdata alignment is 8, member-function pointers need no more).
struct CMethodSlot
{
    const CLuaClassInfo *info;
    unsigned char method[32];
};

// The userdata of an instance. object is null once a Lua-owned object has been destroyed.
struct CInstance
{
    const CLuaClassInfo *info;
    void *object;
    bool owned;
};

int StackAbsolute(lua_State *thread, int index)
{
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(thread) + index + 1 : index;
}

CLuaValue::TYPE TypeOf(lua_State *thread, int index)
{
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
    const char *text = lua_tolstring(thread, index, &length);
    return std::string(text, length);
}

// Copies a stack value without running Lua code or allocating inside Lua: tables are walked raw with
// lua_next (two stack slots), nested tables come back without entries.
CLuaValue ReadValue(lua_State *thread, int index, bool withEntries)
{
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
        return CLuaValue::String(StackString(thread, index));
    case CLuaValue::TABLE:
    {
        CLuaValue table = CLuaValue::Table();
        if (withEntries)
        {
            lua_pushnil(thread);
            while (lua_next(thread, index) != 0)
            {
                table.Set(ReadValue(thread, -2, false), ReadValue(thread, -1, false));
                lua_pop(thread, 1);
            }
        }
        return table;
    }
    default:
        return CLuaValue::Other(luaL_typename(thread, index));
    }
}

void PushValue(lua_State *thread, const CLuaValue &value)
{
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
        luaL_checkstack(thread, 3, "tables nested too deeply");
        const auto &entries = value.GetEntries();
        lua_createtable(thread, 0, static_cast<int>(entries.size()));
        for (const CLuaValue::Entry &entry : entries)
        {
            // A nil or NaN key cannot be stored: the entry is left out.
            const CLuaValue &key = entry.first;
            if (key.IsNil() || key.GetType() == CLuaValue::OTHER ||
                (key.GetType() == CLuaValue::NUMBER && std::isnan(key.GetNumber())))
            {
                continue;
            }
            PushValue(thread, key);
            PushValue(thread, entry.second);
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
    lua_createtable(thread, 0, static_cast<int>(entries.size()));
    for (const auto &entry : entries)
    {
        lua_pushlstring(thread, entry.first.data(), entry.first.size());
        lua_pushlstring(thread, entry.second.data(), entry.second.size());
        lua_rawset(thread, -3);
    }
}

// Turns any error value into text: strings and numbers as they are, else __tostring, else its type.
int MessageHandler(lua_State *thread)
{
    if (lua_type(thread, 1) == LUA_TSTRING || lua_type(thread, 1) == LUA_TNUMBER)
    {
        lua_tostring(thread, 1);
        lua_settop(thread, 1);
        return 1;
    }
    if (luaL_callmeta(thread, 1, "__tostring") && lua_type(thread, -1) == LUA_TSTRING)
    {
        return 1;
    }
    lua_pushfstring(thread, "(error object is a %s value)", luaL_typename(thread, 1));
    return 1;
}

// Never reached while every entry goes through a protected call; left as a clear last word.
int Panic(lua_State *thread)
{
    const char *message = lua_tostring(thread, -1);
    Log(LOG_ERROR, "Lua: unprotected error: %s", message ? message : "(no message)");
    std::abort();
}

struct CRun
{
    CLuaState::Body body;
    void *context;
    int handler;
    int dispatcher;
    int status;
    std::string *error;
};

void CopyError(lua_State *thread, std::string &error)
{
    size_t length = 0;
    const char *text = lua_tolstring(thread, -1, &length);
    if (!text)
    {
        text = "(error object is not a string)";
        length = std::strlen(text);
    }
    try
    {
        error.assign(text, length);
    }
    catch (...)
    {}
}

// Stack: the CRun. Swaps in the caller's context and runs the body.
int Dispatch(lua_State *thread)
{
    const CRun *run = static_cast<const CRun *>(lua_touserdata(thread, 1));
    lua_pushlightuserdata(thread, run->context);
    lua_replace(thread, 1);
    return run->body(thread);
}

// Entered through lua_cpcall: the handler and the body go on the stack only once protection has begun.
int ProtectedEntry(lua_State *thread)
{
    CRun *run = static_cast<CRun *>(lua_touserdata(thread, 1));
    lua_rawgeti(thread, LUA_REGISTRYINDEX, run->handler);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, run->dispatcher);
    lua_pushlightuserdata(thread, run);
    run->status = lua_pcall(thread, 1, 0, 2);
    if (run->status != 0)
    {
        CopyError(thread, *run->error);
    }
    return 0;
}

// Lua that never returns (a loop at load, in a frame hook or sent by the debug server) is stopped once the
// player asks to quit: the hook looks every so many instructions.
constexpr int QUIT_HOOK_INSTRUCTIONS = 10000;
lua_State *MainThread(lua_State *thread);
void QuitHook(lua_State *thread, lua_Debug *);

bool EnterProtected(lua_State *state, CRun &run, std::string &error)
{
    if (!state)
    {
        error = "the Lua state is not open";
        return true;
    }
    run.status = 0;
    run.error = &error;
    const int entered = lua_cpcall(state, ProtectedEntry, &run);
    // Stopped code raised on every instruction until it got here; the next call runs at the usual count.
    if (lua_gethookcount(state) != QUIT_HOOK_INSTRUCTIONS)
    {
        lua_sethook(state, &QuitHook, LUA_MASKCOUNT, QUIT_HOOK_INSTRUCTIONS);
    }
    if (entered != 0)
    {
        // Only the entry itself failed (out of memory): its message is left on the stack.
        CopyError(state, error);
        lua_pop(state, 1);
        return true;
    }
    return run.status != 0;
}

struct COpen
{
    int handler;
    int dispatcher;
};

int OpenEntry(lua_State *thread)
{
    COpen *open = static_cast<COpen *>(lua_touserdata(thread, 1));
    luaL_openlibs(thread);
    lua_pushcfunction(thread, MessageHandler);
    open->handler = luaL_ref(thread, LUA_REGISTRYINDEX);
    lua_pushcfunction(thread, Dispatch);
    open->dispatcher = luaL_ref(thread, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(thread, const_cast<char *>(&MAIN_THREAD_KEY));
    lua_pushlightuserdata(thread, thread);
    lua_rawset(thread, LUA_REGISTRYINDEX);
    return 0;
}

lua_State *MainThread(lua_State *thread)
{
    lua_pushlightuserdata(thread, const_cast<char *>(&MAIN_THREAD_KEY));
    lua_rawget(thread, LUA_REGISTRYINDEX);
    lua_State *main = static_cast<lua_State *>(lua_touserdata(thread, -1));
    lua_pop(thread, 1);
    return main ? main : thread;
}

void QuitHook(lua_State *thread, lua_Debug *)
{
    if (platform::IsQuitRequested())
    {
        // A script may catch the stop with pcall and loop on: from now on every instruction of this thread and
        // of the main one raises it again, so each catching frame is left in turn until the code is back in the
        // engine, which puts the usual count back.
        lua_sethook(thread, &QuitHook, LUA_MASKCOUNT, 1);
        lua_State *main = MainThread(thread);
        if (main != thread)
        {
            lua_sethook(main, &QuitHook, LUA_MASKCOUNT, 1);
        }
        luaL_error(thread, "stopped: the player quit while this code ran without end");
    }
}

struct CLibrary
{
    CLuaState::Body open;
};

int LibraryBody(lua_State *thread)
{
    const CLibrary *library = static_cast<const CLibrary *>(lua_touserdata(thread, 1));
    lua_pushcfunction(thread, library->open);
    lua_call(thread, 0, 0);
    return 0;
}

struct CChunk
{
    const char *data;
    size_t size;
    const char *name; // null: luaL_loadstring
    std::vector<CLuaValue> *results;
};

int ChunkBody(lua_State *thread)
{
    const CChunk *chunk = static_cast<const CChunk *>(lua_touserdata(thread, 1));
    const int status = chunk->name ? luaL_loadbuffer(thread, chunk->data, chunk->size, chunk->name)
                                   : luaL_loadstring(thread, chunk->data);
    if (status != 0)
    {
        return lua_error(thread);
    }
    const int base = lua_gettop(thread) - 1;
    lua_call(thread, 0, LUA_MULTRET);
    if (chunk->results)
    {
        try
        {
            for (int i = base + 1; i <= lua_gettop(thread); ++i)
            {
                chunk->results->push_back(ReadValue(thread, i, true));
            }
        }
        catch (...)
        {}
    }
    return 0;
}

struct CCall
{
    const std::string *path;     // CallPath
    const CLuaObject *container; // CallField
    const std::string *key;      // CallField
    const CLuaObject *self;
    const CLuaValue::StringMap *parameters;
    bool wantResult;
    bool result;
    CLuaState::CALL_RESULT outcome;
};

// Tables, and values whose metatable has __index (strings, userdata such as class instances).
bool IsIndexable(lua_State *thread, int index)
{
    if (lua_type(thread, index) == LUA_TTABLE)
    {
        return true;
    }
    if (luaL_getmetafield(thread, index, "__index"))
    {
        lua_pop(thread, 1);
        return true;
    }
    return false;
}

// Replaces the value on top with value[key], honouring __index; false (nothing changed) when it cannot be
// indexed.
bool IndexTop(lua_State *thread, const char *key, size_t length)
{
    if (!IsIndexable(thread, -1))
    {
        return false;
    }
    lua_pushlstring(thread, key, length);
    lua_gettable(thread, -2);
    lua_remove(thread, -2);
    return true;
}

// The function is on top: calls it with the engine's arguments.
int CallTop(lua_State *thread, CCall *call)
{
    if (!lua_isfunction(thread, -1))
    {
        call->outcome = CLuaState::CALL_NOT_FOUND;
        return 0;
    }
    int count = 0;
    if (call->self)
    {
        call->self->Push(thread);
        ++count;
    }
    if (call->parameters)
    {
        PushStringMap(thread, *call->parameters);
        ++count;
    }
    lua_call(thread, count, call->wantResult ? 1 : 0);
    if (call->wantResult)
    {
        call->result = lua_toboolean(thread, -1) != 0;
    }
    call->outcome = CLuaState::CALL_OK;
    return 0;
}

int PathBody(lua_State *thread)
{
    CCall *call = static_cast<CCall *>(lua_touserdata(thread, 1));
    call->outcome = CLuaState::CALL_NOT_FOUND;
    // Split at every '.', which is never a trail byte of the game's multibyte characters.
    const char *part = call->path->data();
    const char *end = part + call->path->size();
    lua_pushvalue(thread, LUA_GLOBALSINDEX);
    for (;;)
    {
        const void *found = std::memchr(part, '.', static_cast<size_t>(end - part));
        const char *dot = found ? static_cast<const char *>(found) : end;
        if (!IndexTop(thread, part, static_cast<size_t>(dot - part)) || !lua_toboolean(thread, -1))
        {
            return 0;
        }
        if (dot == end)
        {
            break;
        }
        part = dot + 1;
    }
    return CallTop(thread, call);
}

int FieldBody(lua_State *thread)
{
    CCall *call = static_cast<CCall *>(lua_touserdata(thread, 1));
    call->outcome = CLuaState::CALL_NOT_FOUND;
    call->container->Push(thread);
    if (!IndexTop(thread, call->key->data(), call->key->size()))
    {
        return 0;
    }
    return CallTop(thread, call);
}

struct CGlobal
{
    const std::string *name;
    CLuaObject *out;
};

int GlobalBody(lua_State *thread)
{
    CGlobal *global = static_cast<CGlobal *>(lua_touserdata(thread, 1));
    lua_pushlstring(thread, global->name->data(), global->name->size());
    lua_rawget(thread, LUA_GLOBALSINDEX);
    *global->out = CLuaObject::FromStack(thread, -1, MainThread(thread));
    return 0;
}

// The instance at the index when its metatable is the one at metatableIndex, else null.
CInstance *ToInstance(lua_State *thread, int index, int metatableIndex)
{
    if (lua_type(thread, index) != LUA_TUSERDATA || lua_objlen(thread, index) != sizeof(CInstance) ||
        !lua_getmetatable(thread, index))
    {
        return nullptr;
    }
    const bool same = lua_rawequal(thread, -1, metatableIndex) != 0;
    lua_pop(thread, 1);
    return same ? static_cast<CInstance *>(lua_touserdata(thread, index)) : nullptr;
}

struct CPush
{
    const std::vector<CLuaValue> *values;
};

int PushBody(lua_State *thread)
{
    const CPush *push = static_cast<const CPush *>(lua_touserdata(thread, 1));
    const int count = static_cast<int>(push->values->size());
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
    const int top = lua_gettop(thread);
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
        if (failure[0] == 0 && !call.GetResults().empty())
        {
            CPush push = {&call.GetResults()};
            lua_pushvalue(thread, lua_upvalueindex(4));
            lua_pushlightuserdata(thread, &push);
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
    return lua_gettop(thread) - top;
}

// Upvalues: 1 the instance metatable, 2 the class info. Arguments (the class table, ...) are ignored.
int Construct(lua_State *thread)
{
    const CLuaClassInfo *info = static_cast<const CLuaClassInfo *>(lua_touserdata(thread, lua_upvalueindex(2)));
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
    lua_pushfstring(thread, "%s: %p", lua_tostring(thread, lua_upvalueindex(1)), lua_topointer(thread, 1));
    return 1;
}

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
        if (entry.size > sizeof(CMethodSlot::method))
        {
            return luaL_error(thread, "method '%s' cannot be bound", entry.name);
        }
        lua_pushvalue(thread, 2);
        CMethodSlot *slot = static_cast<CMethodSlot *>(lua_newuserdata(thread, sizeof(CMethodSlot)));
        slot->info = reg->info;
        std::memset(slot->method, 0, sizeof(slot->method));
        std::memcpy(slot->method, entry.method, entry.size);
        lua_pushstring(thread, entry.name);
        lua_pushcfunction(thread, PushBody);
        lua_pushcclosure(thread, MethodTrampoline, 4);
        SetField(thread, 3, entry.name);
    }
    lua_pushvalue(thread, 3);
    SetField(thread, 2, "__index");
    lua_pushvalue(thread, 2);
    lua_pushcclosure(thread, Collect, 1);
    SetField(thread, 2, "__gc");
    lua_pushstring(thread, reg->name);
    lua_pushcclosure(thread, ToString, 1);
    SetField(thread, 2, "__tostring");
    lua_pushstring(thread, reg->name);
    SetField(thread, 2, "__metatable");

    lua_createtable(thread, 0, 1);
    lua_pushvalue(thread, 2);
    lua_pushlightuserdata(thread, const_cast<CLuaClassInfo *>(reg->info));
    lua_pushcclosure(thread, Construct, 2);
    SetField(thread, 4, "__call");
    lua_setmetatable(thread, 3);

    lua_pushlightuserdata(thread, const_cast<CLuaClassInfo *>(reg->info));
    lua_pushvalue(thread, 2);
    lua_rawset(thread, LUA_REGISTRYINDEX);
    lua_pushvalue(thread, 3);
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
    if (!lua_istable(thread, -1))
    {
        return luaL_error(thread, "the class is not registered in this state");
    }
    CInstance *instance = static_cast<CInstance *>(lua_newuserdata(thread, sizeof(CInstance)));
    instance->info = wrap->info;
    instance->object = wrap->object;
    instance->owned = false;
    lua_insert(thread, -2);
    lua_setmetatable(thread, -2);
    *wrap->out = CLuaObject::FromStack(thread, -1, MainThread(thread));
    return 0;
}

struct CRelease
{
    int reference;
};

int ReleaseBody(lua_State *thread)
{
    const CRelease *release = static_cast<const CRelease *>(lua_touserdata(thread, 1));
    luaL_unref(thread, LUA_REGISTRYINDEX, release->reference);
    return 0;
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVMERE_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TAVMERE_HAS_ADDRESS_SANITIZER
#define TAVMERE_HAS_ADDRESS_SANITIZER 0
#endif

// Lua's memory. Blocks of up to SMALL_LIMIT bytes come from free lists per 16-byte size class, carved out of
// slabs that are kept until the state closes: the collector's steady stream of small frees and allocations
// (every string and table handed to a script) then stays out of the C library's heap, whose consolidation
// of freed chunks cost more than the calls into Lua themselves. Larger blocks go to realloc and free. A slab is
// carved as its blocks are asked for, so that its memory is touched only once it is used.
// Under AddressSanitizer every block goes to the C library, so that misuse of Lua's memory is still found.
class CLuaAllocator
{
public:
    CLuaAllocator() = default;
    ~CLuaAllocator()
    {
        for (void *slab : m_slabs)
        {
            std::free(slab);
        }
    }
    CLuaAllocator(const CLuaAllocator &) = delete;
    CLuaAllocator &operator=(const CLuaAllocator &) = delete;

    // lua_Alloc. Lua passes the size it asked for with every block, so the size class is known on free.
    static void *Allocate(void *context, void *block, size_t oldSize, size_t newSize)
    {
        CLuaAllocator *self = static_cast<CLuaAllocator *>(context);
        if (newSize == 0)
        {
            self->Release(block, oldSize);
            return nullptr;
        }
        if (block == nullptr)
        {
            return self->New(newSize);
        }
        if (!IsSmall(oldSize) && !IsSmall(newSize))
        {
            return std::realloc(block, newSize);
        }
        if (IsSmall(oldSize) && IsSmall(newSize) && ClassOf(oldSize) == ClassOf(newSize))
        {
            return block;
        }
        void *moved = self->New(newSize);
        if (moved == nullptr)
        {
            // Lua counts on shrinking never failing: the block stays and serves the smaller size.
            return newSize <= oldSize ? block : nullptr;
        }
        std::memcpy(moved, block, std::min(oldSize, newSize));
        self->Release(block, oldSize);
        return moved;
    }

private:
    static constexpr size_t GRAIN = 16;
#if defined(__SANITIZE_ADDRESS__) || TAVMERE_HAS_ADDRESS_SANITIZER
    static constexpr size_t SMALL_LIMIT = 0;
#else
    static constexpr size_t SMALL_LIMIT = 256;
#endif
    static constexpr size_t SLAB_SIZE = 32 * 1024;

    struct CFreeBlock
    {
        CFreeBlock *next;
    };

    static bool IsSmall(size_t size)
    {
        return size <= SMALL_LIMIT;
    }
    static size_t ClassOf(size_t size)
    {
        return (size + GRAIN - 1) / GRAIN;
    }

    void *New(size_t size)
    {
        if (!IsSmall(size))
        {
            return std::malloc(size);
        }
        const size_t sizeClass = ClassOf(size);
        if (CFreeBlock *block = m_free[sizeClass])
        {
            m_free[sizeClass] = block->next;
            return block;
        }
        const size_t blockSize = sizeClass * GRAIN;
        CSlab &slab = m_carving[sizeClass];
        if (slab.left < blockSize && !Refill(sizeClass))
        {
            return nullptr;
        }
        void *block = slab.next;
        slab.next += blockSize;
        slab.left -= blockSize;
        return block;
    }

    void Release(void *block, size_t size)
    {
        if (block == nullptr)
        {
            return;
        }
        if (!IsSmall(size))
        {
            std::free(block);
            return;
        }
        CFreeBlock *freed = static_cast<CFreeBlock *>(block);
        freed->next = m_free[ClassOf(size)];
        m_free[ClassOf(size)] = freed;
    }

    // A new slab for the size class; the rest of the one before (less than a block) is left unused.
    bool Refill(size_t sizeClass)
    {
        char *slab = static_cast<char *>(std::malloc(SLAB_SIZE));
        if (slab == nullptr)
        {
            return false;
        }
        try
        {
            m_slabs.push_back(slab);
        }
        catch (...)
        {
            std::free(slab);
            return false;
        }
        m_carving[sizeClass] = CSlab{slab, SLAB_SIZE};
        return true;
    }

    // The part of a size class's newest slab that no block has come from yet.
    struct CSlab
    {
        char *next = nullptr;
        size_t left = 0;
    };

    CFreeBlock *m_free[SMALL_LIMIT / GRAIN + 1] = {};
    CSlab m_carving[SMALL_LIMIT / GRAIN + 1] = {};
    std::vector<void *> m_slabs;
};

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

// ---- CLuaObject

CLuaObject::CLuaObject(CLuaObject &&other) noexcept
    : m_state(other.m_state), m_reference(other.m_reference), m_type(other.m_type), m_truthy(other.m_truthy)
{
    other.m_state = nullptr;
    other.m_reference = LUA_NOREF;
    other.m_type = CLuaValue::NIL;
    other.m_truthy = false;
}

CLuaObject &CLuaObject::operator=(CLuaObject &&other) noexcept
{
    if (this != &other)
    {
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
    m_state = nullptr;
    m_reference = LUA_NOREF;
    m_type = CLuaValue::NIL;
    m_truthy = false;
}

void CLuaObject::Push(lua_State *thread) const
{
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
    object.m_type = TypeOf(thread, index);
    object.m_truthy = lua_toboolean(thread, index) != 0;
    lua_pushvalue(thread, index);
    object.m_reference = luaL_ref(thread, LUA_REGISTRYINDEX);
    object.m_state = main;
    return object;
}

// ---- CLuaCall

CLuaCall::CLuaCall(lua_State *thread, int firstArgument, int count)
    : m_thread(thread), m_first(firstArgument), m_count(count < 0 ? 0 : count)
{}

int CLuaCall::StackIndex(int argument) const
{
    return (argument >= 1 && argument <= m_count) ? m_first + argument - 1 : 0;
}

CLuaValue::TYPE CLuaCall::GetType(int argument) const
{
    const int index = StackIndex(argument);
    return index ? TypeOf(m_thread, index) : CLuaValue::NIL;
}

bool CLuaCall::GetString(int argument, std::string &out) const
{
    if (GetType(argument) != CLuaValue::STRING)
    {
        return false;
    }
    out = StackString(m_thread, StackIndex(argument));
    return true;
}

bool CLuaCall::GetNumber(int argument, double &out) const
{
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
    out = LuaNumberToInt32(number);
    return true;
}

bool CLuaCall::GetStringMap(int argument, CLuaValue::StringMap &out) const
{
    if (GetType(argument) != CLuaValue::TABLE)
    {
        return false;
    }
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

bool CLuaCall::GetValue(int argument, CLuaValue &out) const
{
    const int index = StackIndex(argument);
    out = index ? ReadValue(m_thread, index, true) : CLuaValue();
    return true;
}

bool CLuaCall::GetField(int argument, const char *key, CLuaValue &out) const
{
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
        const char *text = lua_type(m_thread, -2) == LUA_TSTRING ? lua_tolstring(m_thread, -2, &length) : nullptr;
        if (text && length == keyLength && std::memcmp(text, key, length) == 0)
        {
            out = ReadValue(m_thread, -1, false);
            lua_pop(m_thread, 2);
            return true;
        }
        lua_pop(m_thread, 1);
    }
    return true;
}

CLuaObject CLuaCall::GetObject(int argument) const
{
    const int index = StackIndex(argument);
    if (!index)
    {
        return CLuaObject();
    }
    return CLuaObject::FromStack(m_thread, index, MainThread(m_thread));
}

// ---- CLuaState

bool CLuaState::Open(std::string &error)
{
    Close();
    CLuaAllocator *allocator = new (std::nothrow) CLuaAllocator();
    lua_State *state = allocator ? lua_newstate(&CLuaAllocator::Allocate, allocator) : nullptr;
    if (!state)
    {
        delete allocator;
        error = "cannot create a Lua state: not enough memory";
        return true;
    }
    lua_atpanic(state, Panic);
    COpen open = {LUA_NOREF, LUA_NOREF};
    if (lua_cpcall(state, OpenEntry, &open) != 0)
    {
        CopyError(state, error);
        lua_close(state);
        delete allocator;
        return true;
    }
    // Lua that never returns (a loop at load, in a frame hook or sent by the debug server) is stopped once
    // the player asks to quit.
    lua_sethook(state, &QuitHook, LUA_MASKCOUNT, QUIT_HOOK_INSTRUCTIONS);
    m_state = state;
    m_allocator = allocator;
    m_handler = open.handler;
    m_dispatcher = open.dispatcher;
    return false;
}

void CLuaState::Close()
{
    if (m_state)
    {
        lua_close(m_state);
        m_state = nullptr;
    }
    delete m_allocator;
    m_allocator = nullptr;
    m_handler = LUA_NOREF;
    m_dispatcher = LUA_NOREF;
}

bool CLuaState::Protect(Body body, void *context, std::string &error)
{
    CRun run = {body, context, m_handler, m_dispatcher, 0, nullptr};
    return EnterProtected(m_state, run, error);
}

bool CLuaState::OpenLibrary(Body open, std::string &error)
{
    CLibrary library = {open};
    return Protect(LibraryBody, &library, error);
}

bool CLuaState::RunString(const std::string &text, std::string &error, std::vector<CLuaValue> *results)
{
    CChunk chunk = {text.c_str(), 0, nullptr, results};
    return Protect(ChunkBody, &chunk, error);
}

bool CLuaState::RunChunk(const std::string &data, const std::string &chunkName, std::string &error,
                         std::vector<CLuaValue> *results)
{
    CChunk chunk = {data.data(), data.size(), chunkName.c_str(), results};
    return Protect(ChunkBody, &chunk, error);
}

CLuaState::CALL_RESULT CLuaState::CallPath(const std::string &path, const CLuaObject *self, const StringMap *parameters,
                                           std::string &error)
{
    CCall call = {&path, nullptr, nullptr, self, parameters, false, false, CALL_NOT_FOUND};
    if (Protect(PathBody, &call, error))
    {
        return CALL_ERROR;
    }
    return call.outcome;
}

CLuaState::CALL_RESULT CLuaState::CallField(const CLuaObject &container, const std::string &key, const CLuaObject *self,
                                            const StringMap *parameters, bool *result, std::string &error)
{
    CCall call = {nullptr, &container, &key, self, parameters, result != nullptr, false, CALL_NOT_FOUND};
    const CALL_RESULT outcome = Protect(FieldBody, &call, error) ? CALL_ERROR : call.outcome;
    if (result)
    {
        *result = outcome == CALL_OK && call.result;
    }
    return outcome;
}

bool CLuaState::GetGlobal(const std::string &name, CLuaObject &out, std::string &error)
{
    CLuaObject found;
    CGlobal global = {&name, &found};
    if (Protect(GlobalBody, &global, error))
    {
        return true;
    }
    out = std::move(found);
    return false;
}

// ---- classes

bool RegisterLuaClass(CLuaState &state, const CLuaClassInfo &info, const char *name, const CLuaMethodEntry *methods,
                      size_t count, std::string &error)
{
    CRegister reg = {&info, name, methods, count};
    return state.Protect(RegisterBody, &reg, error);
}

bool WrapLuaObject(CLuaState &state, const CLuaClassInfo &info, void *object, CLuaObject &out, std::string &error)
{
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
