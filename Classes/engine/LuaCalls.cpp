// The engine's calls into Lua, each run under the state's protection: opening a library, running a chunk,
// calling a function by its dotted path or a container's field, and looking up a global.
#include "engine/LuaBinding.h"

#include "engine/LuaBindingImpl.h"

#include <lua.hpp>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{

using namespace lua_binding_detail;

namespace
{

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
    // Where a syntax error's place goes once the protected call is over; meanwhile the line its message names and
    // the length of the "chunk:line: " it begins with.
    CLuaState::CErrorPlace *place;
    int errorLine;
    size_t errorPrefix;
    bool syntaxError;
};

// The message of a syntax error of the chunk (on top) begins with the chunk's short name, the line and ": ". The
// short name is Lua's own: that of an empty function compiled under the same chunk name.
void NoteSyntaxErrorLine(lua_State *thread, CChunk &chunk)
{
    size_t length = 0;
    const char *message = lua_tolstring(thread, -1, &length);
    if (!message || luaL_loadbuffer(thread, "", 0, chunk.name ? chunk.name : chunk.data) != 0)
    {
        return;
    }
    lua_Debug frame;
    lua_getinfo(thread, ">S", &frame);
    const size_t nameLength = std::strlen(frame.short_src);
    if (length <= nameLength + 1 || std::strncmp(message, frame.short_src, nameLength) != 0 ||
        message[nameLength] != ':')
    {
        return;
    }
    int line = 0;
    size_t at = nameLength + 1;
    for (; at < length && message[at] >= '0' && message[at] <= '9' && line < 100000000; ++at)
    {
        line = line * 10 + (message[at] - '0');
    }
    if (line > 0 && at + 1 < length && message[at] == ':' && message[at + 1] == ' ')
    {
        chunk.errorLine = line;
        chunk.errorPrefix = at + 2;
    }
}

int ChunkBody(lua_State *thread)
{
    CChunk *chunk = static_cast<CChunk *>(lua_touserdata(thread, 1));
    const int status = chunk->name ? luaL_loadbuffer(thread, chunk->data, chunk->size, chunk->name)
                                   : luaL_loadstring(thread, chunk->data);
    if (status != 0)
    {
        if (status == LUA_ERRSYNTAX)
        {
            chunk->syntaxError = true;
            NoteSyntaxErrorLine(thread, *chunk);
        }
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

// Runs a chunk under the state's protection. A syntax error names a line of the chunk, whose code is on no stack
// for the message handler to find: its place is noted here.
bool RunProtectedChunk(CLuaState &state, CChunk &chunk, std::string &error)
{
    if (!state.Protect(ChunkBody, &chunk, error))
    {
        return false;
    }
    if (chunk.errorLine > 0 && chunk.errorPrefix <= error.size())
    {
        chunk.place->source = chunk.name ? chunk.name : chunk.data;
        chunk.place->line = chunk.errorLine;
        chunk.place->prefix = error.substr(0, chunk.errorPrefix);
    }
    return true;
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

} // namespace

bool CLuaState::OpenLibrary(Body open, std::string &error)
{
    CLibrary library = {open};
    return Protect(LibraryBody, &library, error);
}

bool CLuaState::RunString(const std::string &text, std::string &error, std::vector<CLuaValue> *results)
{
    CChunk chunk = {text.c_str(), 0, nullptr, results, &m_errorPlace, 0, 0, false};
    const bool failed = RunProtectedChunk(*this, chunk, error);
    m_chunkDidNotCompile = failed && chunk.syntaxError;
    return failed;
}

bool CLuaState::RunChunk(const std::string &data, const std::string &chunkName, std::string &error,
                         std::vector<CLuaValue> *results)
{
    CChunk chunk = {data.data(), data.size(), chunkName.c_str(), results, &m_errorPlace, 0, 0, false};
    const bool failed = RunProtectedChunk(*this, chunk, error);
    m_chunkDidNotCompile = failed && chunk.syntaxError;
    return failed;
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

} // namespace tavmere
