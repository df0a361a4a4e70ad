// The engine's Lua state and the Lua class "CLua": scripts reach the engine through the methods of the
// engine's own CLua object, which the engine passes first to every Lua function it calls (hooks, "calllua",
// the tag filter); the engine runs "lua" chunks, calls functions by dotted path and asks the tag filter here.
//
// Every call from the engine reports failure with true and leaves the message in GetLastError. Methods
// called from Lua never raise Lua errors for wrong arguments: they store their error text and return nil,
// an empty table or nothing.
#pragma once

#include "engine/LuaBinding.h"
#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{

class CInput;
class CTavmere;

class CLua
{
public:
    // An object made from Lua (CLua()): no state and no engine; its methods touch nothing and return nil,
    // an empty table or nothing.
    CLua();
    // The engine's bridge: opens the state with the standard libraries, the class "CLua" and "pluto".
    explicit CLua(CTavmere *engine);
    virtual ~CLua();
    CLua(const CLua &) = delete;
    CLua &operator=(const CLua &) = delete;

    // Calls the function that the dotted path names from the global table, with the engine's object and,
    // when there are parameters, a table of them (string keys and values). True on failure.
    bool CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters);
    bool CallFunction(const std::string &name);
    // Asks the tag filter (a table from tag name to function) about a block; swallow is true when the
    // function's first result is neither nil nor false. A tag without an entry passes without calling Lua.
    // True on failure (swallow is then false). filtered (when given) receives whether the filter has a function
    // for the tag, which may read any of the block's parameters.
    bool CallTagFilter(const CScriptBlock &block, bool &swallow, bool *filtered = nullptr);
    // Compiles a chunk up to its first NUL and runs it. True on failure.
    bool RunChunk(const std::string &text);

    // The message of the last failure; only ever replaced.
    const std::string &GetLastError() const { return m_lastError; }

    // A block for the methods "tag" and "enqueueTag": a string is the tag name; a table gives the tag name
    // at [1] and parameters from its string keys (numbers as decimal integers). Line -1. False when the
    // value is neither.
    static bool BuildBlock(const CLuaValue &value, CScriptBlock &block);

private:
    // The methods of the Lua class, in the order they are registered.
    void Include(CLuaCall &call);
    void Debug(CLuaCall &call);
    void Now(CLuaCall &call);
    void Random(CLuaCall &call);
    void File(CLuaCall &call);
    void Tag(CLuaCall &call);
    void EnqueueTag(CLuaCall &call);
    void Var(CLuaCall &call);
    void SetTagFilter(CLuaCall &call);
    void GetScriptStatus(CLuaCall &call);
    void SetScriptStatus(CLuaCall &call);
    void GetScriptStack(CLuaCall &call);
    void SetScriptStack(CLuaCall &call);
    void GetScriptBlock(CLuaCall &call);
    void SetEventHandler(CLuaCall &call);
    void IsPush(CLuaCall &call);
    void IsDown(CLuaCall &call);
    void IsDownEdge(CLuaCall &call);
    void IsUpEdge(CLuaCall &call);
    void IsDecide(CLuaCall &call);
    void GetMousePoint(CLuaCall &call);

    // What a method hands back when it fails.
    enum class FAILURE
    {
        NOTHING,
        NIL,
        TABLE,
    };

    // A fixed message as the last error, in the game's character set.
    void SetError(const char *utf8);
    // Stores the message and hands back the failure's result.
    void Fail(CLuaCall &call, FAILURE result, const char *utf8);
    // False (after failing the call) for an object without an engine.
    bool HasEngine(CLuaCall &call, FAILURE result);
    // Runs the text of a script file under a chunk name; a failure is stored and logged.
    void RunIncluded(const std::string &name, const std::string &text, const std::string &chunkName);
    // "tag" and "enqueueTag".
    void TakeBlock(CLuaCall &call, bool enqueue);
    // The key queries share their argument rule.
    void QueryKey(CLuaCall &call, bool (CInput::*query)(int key), const char *error);

    std::string m_lastError;
    CLuaState m_state;
    CTavmere *m_engine = nullptr;
    // Released before the state is closed (declared after it).
    CLuaObject m_tagFilter;
    // The Lua instance that stands for this object, passed first to every function the engine calls.
    CLuaObject m_self;
};

} // namespace tavmere
