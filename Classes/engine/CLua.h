// The engine's Lua state and the Lua class "CLua": scripts reach the engine through the methods of the
// engine's own CLua object, which the engine passes first to every Lua function it calls (hooks, "calllua",
// the tag filter); the engine runs "lua" chunks, calls functions by dotted path and asks the tag filter here.
//
// Every call from the engine reports failure with true and leaves the message in GetLastError. Methods
// called from Lua never raise Lua errors for wrong arguments: they store their error text and return nil,
// an empty table or nothing.
#pragma once

#include "engine/ILuaHost.h"
#include "engine/LuaBinding.h"
#include "script/CScriptBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace tavmere
{

class CInput;
class CLuaWatchdog;
class CTavmere;

class CLua
{
public:
    // An object made from Lua (CLua()): no state and no engine; its methods touch nothing and return nil,
    // an empty table or nothing.
    CLua();
    // The engine's bridge: opens the state with the standard libraries, the class "CLua" and "pluto". Without a
    // host (null) the state runs code but the methods act as an object made from Lua.
    explicit CLua(std::unique_ptr<ILuaHost> host);
    // The host on a running engine (engine/CTavmereLua.cpp).
    static std::unique_ptr<ILuaHost> NewEngineHost(CTavmere &engine);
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
    // Whether a tag filter is set (neither nil nor false).
    bool HasTagFilter() const { return m_tagFilter.IsTruthy(); }
    // Compiles a chunk up to its first NUL and runs it. True on failure.
    bool RunChunk(const std::string &text);
    // The same for the chunk of a "lua" block whose "[lua]" stands on the line of the scenario file. Lua names a
    // place in that code by its line in the chunk; the engine's lines name the file's own line instead, for errors
    // now and whenever its functions run.
    bool RunChunk(const std::string &text, const std::string &file, int32_t line);

    // A line of a scenario file inside the code of a "lua" block, and the line of the block's "[lua]".
    struct CScenarioLine
    {
        std::string file;
        int32_t blockLine = 0;
        int32_t line = 0;
    };
    // When the message of the last failure names a line of a "lua" block's code: that line, and the message
    // without Lua's "chunk:line: " (a line it names further on counted in the file too). False otherwise.
    bool GetLastErrorLine(CScenarioLine &place, std::string &message) const;
    // While a tag that Lua code made with "tag" is dispatched: where that code stands, "file(line)" in the code of
    // a "lua" block, Lua's "name:line" in a file run by include, "" when not known. False when no such tag runs.
    bool GetTagCallerPlace(std::string &place) const;

    // The message of the last failure; only ever replaced.
    const std::string &GetLastError() const { return m_lastError; }
    // Who runs Lua code now, as the watchdog names it should that code get stuck inside a C function.
    void NoteCaller(const std::string &place, const std::string &description, const std::string *filteredFile,
                    int filteredLine, const std::string *filteredTag);
    // Changes each time Lua code that ran on past the player's quit is stopped.
    uint32_t GetQuitStops() const { return m_state.GetQuitStops(); }
    // Whether the last CallFunction failed because its name led to no function.
    bool LastCallFoundNothing() const { return m_foundNothing; }
    // When the name (a dotted path) is one that the code of a "lua" block defines and that block did not compile:
    // "file(line)" of its "[lua]". False otherwise.
    bool FindUncompiledDefinition(const std::string &name, std::string &place) const;

    // Lua code that runs this long without returning is told once per call (the engine's setting "LuaSlowCallMs"
    // when it is above 0).
    static constexpr uint32_t SLOW_CALL_MILLISECONDS = 3000;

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
    // Tells that a tag from Lua is not run: the value of key is length bytes, past the longest a value may take.
    void RefuseLongValue(const CScriptBlock &block, const std::string &key, size_t length);
    // The key queries share their argument rule.
    void QueryKey(CLuaCall &call, bool (CInput::*query)(int key), const char *error);

    // The scenario place of a "lua" block's chunk.
    struct CChunkPlace
    {
        std::string file;
        int32_t line = 0;
    };
    // The scenario place of the chunk whose text is the source, or null.
    const CChunkPlace *FindChunk(const std::string &source) const;
    // "file(line)" for a line of a "lua" block's code, "name:line" for a file's, "" for anything else.
    std::string DescribePlace(const char *source, int line) const;
    // Chunks of "lua" blocks whose places are kept: past this many the store starts again empty (the lines of the
    // chunks forgotten are then told as Lua tells them).
    static constexpr size_t MAX_CHUNK_PLACES = 65536;

    std::string m_lastError;
    // The chunks of "lua" blocks by a hash of their text (which is what Lua keeps as a string chunk's source).
    std::unordered_map<size_t, CChunkPlace> m_chunkPlaces;
    // Names that the code of "lua" blocks that did not compile define, with the places of those blocks; past this
    // many the store starts again empty.
    std::unordered_map<std::string, CChunkPlace> m_uncompiled;
    static constexpr size_t MAX_UNCOMPILED_NAMES = 4096;
    void NoteUncompiledChunk(const std::string &text, const std::string &file, int32_t line);
    bool m_foundNothing = false;
    // The Lua code that made the tag being dispatched ("tag"), while it is.
    bool m_tagRunning = false;
    const char *m_tagSource = nullptr;
    int m_tagLine = 0;
    // Watches the calls from a thread of its own (outlives the state, declared before it).
    std::unique_ptr<CLuaWatchdog> m_watchdog;
    CLuaState m_state;
    std::unique_ptr<ILuaHost> m_host;
    // Released before the state is closed (declared after it).
    CLuaObject m_tagFilter;
    // The Lua instance that stands for this object, passed first to every function the engine calls.
    CLuaObject m_self;
};

} // namespace tavmere
