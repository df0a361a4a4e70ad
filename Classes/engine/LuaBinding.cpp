// The Lua state: its memory, opening and closing it, the protected entry every call from the engine goes
// through, the word on Lua code that runs long without returning, and the stop of Lua code that runs on once the
// player quits.
//
// Lua 5.1 raises errors with longjmp, which skips C++ destructors and must never reach the panic handler.
// So: every engine call enters Lua through lua_cpcall (nothing is pushed before protection starts) and runs
// its work as a C function under lua_pcall with the message handler; inside those C functions only objects
// owned by the caller's frame are touched, and C++ exceptions are caught where they arise. Any allocation
// can start a garbage-collection step, and a userdata finalizer written in Lua may raise there, so a method
// trampoline pushes its results under a pcall of its own and destroys its C++ state before re-raising.
#include "engine/LuaBinding.h"

#include "engine/CLuaWatchdog.h"
#include "engine/LuaBindingImpl.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "platform/QuitRequest.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tavmere
{

using namespace lua_binding_detail;

namespace
{

// Their addresses are the registry keys under which a state opened here keeps its main thread and its watch.
const char MAIN_THREAD_KEY = 0;
const char WATCH_KEY = 0;

// How far up the stack the message handler looks for the code a message names: error() itself, a function that
// blames its caller (error(text, 2)) and a method of the engine stand between.
constexpr int ERROR_PLACE_LEVELS = 8;

// Notes where the message places the error: the first Lua function up the stack whose "chunk:line: " begins it.
void NoteErrorPlace(lua_State *thread, const char *message, CLuaState::CErrorPlace &place)
{
    place.source.clear();
    place.line = 0;
    lua_Debug frame;
    for (int level = 1; level <= ERROR_PLACE_LEVELS && lua_getstack(thread, level, &frame); ++level)
    {
        if (!lua_getinfo(thread, "Sl", &frame) || frame.currentline <= 0)
        {
            continue;
        }
        char prefix[LUA_IDSIZE + 32];
        const int length = std::snprintf(prefix, sizeof(prefix), "%s:%d: ", frame.short_src, frame.currentline);
        if (length > 0 && static_cast<size_t>(length) < sizeof(prefix) &&
            std::strncmp(message, prefix, static_cast<size_t>(length)) == 0)
        {
            try
            {
                place.prefix.assign(prefix, static_cast<size_t>(length));
                place.source = frame.source;
                place.line = frame.currentline;
            }
            catch (...)
            {
                place.source.clear();
            }
            return;
        }
    }
}

// Turns any error value into text: strings and numbers as they are, else __tostring, else its type. Upvalue 1:
// the state's CErrorPlace.
int MessageHandler(lua_State *thread)
{
    if (lua_type(thread, 1) == LUA_TSTRING || lua_type(thread, 1) == LUA_TNUMBER)
    {
        const char *message = lua_tostring(thread, 1);
        lua_settop(thread, 1);
        NoteErrorPlace(thread, message,
                       *static_cast<CLuaState::CErrorPlace *>(lua_touserdata(thread, lua_upvalueindex(1))));
        return 1;
    }
    static_cast<CLuaState::CErrorPlace *>(lua_touserdata(thread, lua_upvalueindex(1)))->source.clear();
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
void QuitHook(lua_State *thread, lua_Debug *);

bool EnterProtected(lua_State *state, CRun &run, std::string &error, CLuaState::CWatch &watch)
{
    if (!state)
    {
        error = "the Lua state is not open";
        return true;
    }
    run.status = 0;
    run.error = &error;
    // Time is counted from the engine's outermost call: Lua that runs a tag that calls Lua again is one call.
    if (watch.depth == 0)
    {
        watch.started = platform::GetMicroseconds();
        watch.told = false;
        if (watch.watchdog != nullptr)
        {
            watch.watchdog->CallBegins(watch.started);
        }
    }
    ++watch.depth;
    const int entered = lua_cpcall(state, ProtectedEntry, &run);
    --watch.depth;
    if (watch.depth == 0 && watch.watchdog != nullptr)
    {
        watch.watchdog->CallEnds();
    }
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
    CLuaState::CErrorPlace *errorPlace;
    CLuaState::CWatch *watch;
};

int OpenEntry(lua_State *thread)
{
    COpen *open = static_cast<COpen *>(lua_touserdata(thread, 1));
    luaL_openlibs(thread);
    lua_pushlightuserdata(thread, open->errorPlace);
    lua_pushcclosure(thread, MessageHandler, 1);
    open->handler = luaL_ref(thread, LUA_REGISTRYINDEX);
    lua_pushcfunction(thread, Dispatch);
    open->dispatcher = luaL_ref(thread, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(thread, const_cast<char *>(&MAIN_THREAD_KEY));
    lua_pushlightuserdata(thread, thread);
    lua_rawset(thread, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(thread, const_cast<char *>(&WATCH_KEY));
    lua_pushlightuserdata(thread, open->watch);
    lua_rawset(thread, LUA_REGISTRYINDEX);
    return 0;
}

} // namespace

namespace lua_binding_detail
{

lua_State *MainThread(lua_State *thread)
{
    lua_pushlightuserdata(thread, const_cast<char *>(&MAIN_THREAD_KEY));
    lua_rawget(thread, LUA_REGISTRYINDEX);
    lua_State *main = static_cast<lua_State *>(lua_touserdata(thread, -1));
    lua_pop(thread, 1);
    return main ? main : thread;
}

} // namespace lua_binding_detail

namespace
{

// A quit stops Lua code only once the call has run this long: a frame hook or a chunk that returns by itself in
// the meantime ends as usual, and the window closes after it as it always does.
constexpr uint64_t QUIT_STOPS_AFTER_MICROSECONDS = 250000;
// While the engine closes (the request it honours lowered), a call the close makes (a save hook) is stopped once it
// has run this long: within the watchdog's grace, so that the close's saves are still written after it. Longer than
// a quit's wait, as a save hook has work to do.
constexpr uint64_t CLOSE_STOPS_AFTER_MICROSECONDS = 1000000;

CLuaState::CWatch *WatchOf(lua_State *thread)
{
    lua_pushlightuserdata(thread, const_cast<char *>(&WATCH_KEY));
    lua_rawget(thread, LUA_REGISTRYINDEX);
    CLuaState::CWatch *watch = static_cast<CLuaState::CWatch *>(lua_touserdata(thread, -1));
    lua_pop(thread, 1);
    return watch;
}

void QuitHook(lua_State *thread, lua_Debug *hooked)
{
    CLuaState::CWatch *watch = WatchOf(thread);
    // Code that runs while no call of the engine is under way (a finalizer as the state closes) counts as long.
    const uint64_t running =
        watch != nullptr && watch->depth > 0 ? platform::GetMicroseconds() - watch->started : UINT64_MAX;
    if (watch != nullptr && watch->watchdog != nullptr && watch->depth > 0)
    {
        // Where the code runs, for the watchdog's lines should it next get stuck inside a C function. Once every
        // few thousand instructions: a small part of their time.
        if (lua_getinfo(thread, "Sln", hooked) != 0)
        {
            watch->watchdog->NotePosition(hooked->short_src, hooked->currentline, hooked->name);
        }
    }
    if (watch != nullptr && watch->depth > 0 && !watch->told && watch->threshold != 0 && running >= watch->threshold &&
        watch->listener && (watch->watchdog == nullptr || watch->watchdog->ClaimSlowTell()))
    {
        watch->told = true;
        try
        {
            watch->listener(watch->threshold / 1000);
        }
        catch (...)
        {}
    }
    // A finalizer as the state closes (no call under way) is left to run as before the close.
    const bool closeStops =
        watch != nullptr && watch->depth > 0 && running >= CLOSE_STOPS_AFTER_MICROSECONDS && platform::IsClosing();
    if ((running >= QUIT_STOPS_AFTER_MICROSECONDS && platform::IsQuitRequested()) || closeStops)
    {
        // A script may catch the stop with pcall and loop on: from now on every instruction of this thread and
        // of the main one raises it again, so each catching frame is left in turn until the code is back in the
        // engine, which puts the usual count back.
        lua_sethook(thread, &QuitHook, LUA_MASKCOUNT, 1);
        if (watch != nullptr)
        {
            ++watch->quitStops;
        }
        lua_State *main = MainThread(thread);
        if (main != thread)
        {
            lua_sethook(main, &QuitHook, LUA_MASKCOUNT, 1);
        }
        luaL_error(thread, "stopped: the player quit while this code ran without end");
    }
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
    COpen open = {LUA_NOREF, LUA_NOREF, &m_errorPlace, &m_watch};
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
    return EnterProtected(m_state, run, error, m_watch);
}

void CLuaState::WatchSlowCalls(uint32_t thresholdMilliseconds, SlowCallListener listener)
{
    m_watch.threshold = static_cast<uint64_t>(thresholdMilliseconds) * 1000;
    m_watch.listener = std::move(listener);
}

} // namespace tavmere
