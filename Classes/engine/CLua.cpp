// The Lua bridge: the state with its libraries, the class "CLua" with its 21 methods, and the engine's calls
// into Lua (functions by dotted path, the tag filter, chunks).
#include "engine/CLua.h"

#include "engine/CLuaWatchdog.h"
#include "engine/CTavmere.h"
#include "engine/EngineMessages.h"
#include "engine/FileNotes.h"
#include "engine/Pluto.h"
#include "files/CFile.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/CDynamicVariables.h"
#include "platform/CTimer.h"
#include "script/CTavmereVariables.h"
#include "script/CVariant.h"
#include "win32/CInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string_view>
#include <utility>

namespace tavmere
{

namespace
{

const char *const MSG_FUNCTION_NOT_FOUND = "指定されたfunctionが見つかりません";
const char *const MSG_INCLUDE_ARGUMENT = "includeの引数が不正です";
const char *const MSG_INCLUDE_NOT_FOUND = "includeで対象のファイルが見つかりません";
const char *const MSG_DEBUG_ARGUMENT = "debugの引数が不正です";
const char *const MSG_FILE_ARGUMENT = "fileの引数が不正です";
const char *const MSG_FILE_NOT_FOUND = "指定されたファイルが見つかりません";
const char *const MSG_TAG_ARGUMENT = "tagの引数が不正です";
const char *const MSG_VAR_ARGUMENT = "varの引数が不正です";
const char *const MSG_SET_SCRIPT_STATUS_ARGUMENT = "setScriptStatusの引数が不正です";
const char *const MSG_SET_SCRIPT_STACK_ARGUMENT = "setScriptStackの引数が不正です";
const char *const MSG_GET_SCRIPT_BLOCK_ARGUMENT = "getScriptBlockの引数が不正です";
const char *const MSG_GET_SCRIPT_BLOCK_MISSING = "getScriptBlockの引数が不正です。指定されたブロックは見つかりません";
const char *const MSG_SET_EVENT_HANDLER_ARGUMENT = "setEventHandlerの引数が不正です";
const char *const MSG_IS_PUSH_ARGUMENT = "isPushの引数が不正です";
const char *const MSG_IS_DOWN_ARGUMENT = "isDownの引数が不正です";
const char *const MSG_IS_DOWN_EDGE_ARGUMENT = "isDownEdgeの引数が不正です";
const char *const MSG_IS_UP_EDGE_ARGUMENT = "isUpEdgeの引数が不正です";
const char *const MSG_IS_DECIDE_ARGUMENT = "isDecideの引数が不正です";
const char *const MSG_NO_ENGINE = "this CLua object was made by a script and is not connected to the game";

// The statuses a script may set: RUN (0) to END (13).
const int32_t LAST_STATUS = static_cast<int32_t>(CCaret::STATUS::END);

// Reads an open file from its current position to its end. False when it cannot be read.
bool ReadWholeFile(CFile &file, std::string &out)
{
    const bool read = CFile::ReadWhole(file, out);
    file.Close();
    return read;
}

// The "file" and "index" entries of a table given as the first argument; false when it is no table.
bool GetPosition(const CLuaCall &call, CLuaValue &file, CLuaValue &index)
{
    return call.GetField(1, "file", file) && call.GetField(1, "index", index);
}

CLuaValue Position(const CCaret &caret)
{
    CLuaValue position = CLuaValue::Table();
    position.Set("file", CLuaValue::String(caret.m_fileName));
    position.Set("index", CLuaValue::Number(caret.m_index));
    return position;
}

} // namespace

CLua::CLua() = default;

CLua::CLua(CTavmere *engine) : m_engine(engine)
{
    if (m_state.Open(m_lastError) ||
        TLuaClass<CLua>::Register(m_state, "CLua",
                                  {
                                      {"include", &CLua::Include},
                                      {"debug", &CLua::Debug},
                                      {"now", &CLua::Now},
                                      {"random", &CLua::Random},
                                      {"file", &CLua::File},
                                      {"tag", &CLua::Tag},
                                      {"enqueueTag", &CLua::EnqueueTag},
                                      {"var", &CLua::Var},
                                      {"setTagFilter", &CLua::SetTagFilter},
                                      {"getScriptStatus", &CLua::GetScriptStatus},
                                      {"setScriptStatus", &CLua::SetScriptStatus},
                                      {"getScriptStack", &CLua::GetScriptStack},
                                      {"setScriptStack", &CLua::SetScriptStack},
                                      {"getScriptBlock", &CLua::GetScriptBlock},
                                      {"setEventHandler", &CLua::SetEventHandler},
                                      {"isPush", &CLua::IsPush},
                                      {"isDown", &CLua::IsDown},
                                      {"isDownEdge", &CLua::IsDownEdge},
                                      {"isUpEdge", &CLua::IsUpEdge},
                                      {"isDecide", &CLua::IsDecide},
                                      {"getMousePoint", &CLua::GetMousePoint},
                                  },
                                  m_lastError) ||
        m_state.OpenLibrary(OpenPluto, m_lastError) || TLuaClass<CLua>::Wrap(m_state, this, m_self, m_lastError))
    {
        // Only for want of memory. The reason stays as the last error; the calls that need the missing part
        // fail with their own texts.
        return;
    }
    const CDynamicVariables *board = CDynamicVariables::GetInstance();
    int slow = board != nullptr ? board->GetInt("LuaSlowCallMs") : 0;
    if (slow <= 0)
    {
        slow = static_cast<int>(SLOW_CALL_MILLISECONDS);
    }
    m_state.WatchSlowCalls(static_cast<uint32_t>(slow), [this](uint64_t milliseconds) {
        if (m_engine != nullptr)
        {
            m_engine->TellSlowLuaCall(milliseconds);
        }
    });
    // Only under an engine: a quit is the engine's, and so is the process the watchdog may end.
    if (m_engine != nullptr)
    {
        m_watchdog = std::make_unique<CLuaWatchdog>(static_cast<uint32_t>(slow));
        m_state.SetWatchdog(m_watchdog.get());
    }
}

void CLua::NoteCaller(const std::string &place, const std::string &description, const std::string *filteredFile,
                      int filteredLine, const std::string *filteredTag)
{
    if (m_watchdog)
    {
        m_watchdog->NoteCaller(place, description, filteredFile, filteredLine, filteredTag);
    }
}

CLua::~CLua()
{
    // Finalizers that run while the state closes may still call methods of this object: they find no engine.
    m_engine = nullptr;
    m_tagFilter.Release();
    m_self.Release();
    m_state.Close();
    m_state.SetWatchdog(nullptr);
}

// ---- calls from the engine

bool CLua::CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters)
{
    const CLuaState::CALL_RESULT result =
        m_state.CallPath(name, &m_self, parameters.empty() ? nullptr : &parameters, m_lastError);
    m_foundNothing = result == CLuaState::CALL_NOT_FOUND;
    if (m_foundNothing)
    {
        SetError(MSG_FUNCTION_NOT_FOUND);
    }
    return result != CLuaState::CALL_OK;
}

bool CLua::CallFunction(const std::string &name)
{
    return CallFunction(name, CScriptBlock::AttributeMap());
}

bool CLua::CallTagFilter(const CScriptBlock &block, bool &swallow, bool *filtered)
{
    swallow = false;
    if (filtered != nullptr)
    {
        *filtered = false;
    }
    if (!m_tagFilter.IsTruthy())
    {
        return false;
    }
    // A filter that cannot be indexed, or that has no function for the tag, lets the block pass. Whatever
    // the function returns is read by Lua's truth: nil, false and no result let the block pass.
    const CLuaState::CALL_RESULT result =
        m_state.CallField(m_tagFilter, block.GetTagName(), &m_self, &block.GetAttributes(), &swallow, m_lastError);
    if (filtered != nullptr)
    {
        *filtered = result != CLuaState::CALL_NOT_FOUND;
    }
    return result == CLuaState::CALL_ERROR;
}

bool CLua::RunChunk(const std::string &text)
{
    return m_state.RunString(text, m_lastError);
}

bool CLua::RunChunk(const std::string &text, const std::string &file, int32_t line)
{
    if (m_chunkPlaces.size() >= MAX_CHUNK_PLACES)
    {
        m_chunkPlaces.clear();
    }
    // Lua reads the text up to its first NUL, and keeps that as the source of its functions.
    m_chunkPlaces[std::hash<std::string_view>()(std::string_view(text.c_str()))] = CChunkPlace{file, line};
    const bool failed = RunChunk(text);
    NoteUncompiledChunk(failed && m_state.LastChunkDidNotCompile() ? text : std::string(), file, line);
    return failed;
}

void CLua::NoteUncompiledChunk(const std::string &text, const std::string &file, int32_t line)
{
    // The block at this place compiles now (the file was edited and read again): what it defined is found.
    for (auto entry = m_uncompiled.begin(); entry != m_uncompiled.end();)
    {
        entry = entry->second.file == file && entry->second.line == line ? m_uncompiled.erase(entry) : ++entry;
    }
    if (text.empty())
    {
        return;
    }
    // The functions a block defines as Lua code usually does: "function name(", "function a.b:c(" and
    // "name = function"; a local function is no global to call.
    static const std::regex DEFINITIONS(
        R"((^|[^\w.:])(local\s+)?function\s+([A-Za-z_][\w.:]*)|(^|[^\w.:])([A-Za-z_][\w.]*)\s*=\s*function\b)");
    const std::string code(text.c_str());
    for (auto match = std::sregex_iterator(code.begin(), code.end(), DEFINITIONS); match != std::sregex_iterator();
         ++match)
    {
        std::string name = (*match)[3].matched ? (*match)[3].str() : (*match)[5].str();
        if ((*match)[2].matched || name.empty())
        {
            continue;
        }
        std::replace(name.begin(), name.end(), ':', '.');
        if (m_uncompiled.size() >= MAX_UNCOMPILED_NAMES)
        {
            m_uncompiled.clear();
        }
        m_uncompiled[name] = CChunkPlace{file, line};
    }
}

bool CLua::FindUncompiledDefinition(const std::string &name, std::string &place) const
{
    const auto found = m_uncompiled.find(name);
    if (found == m_uncompiled.end())
    {
        return false;
    }
    place = CPlace{found->second.file, found->second.line, std::string()}.Text();
    return true;
}

const CLua::CChunkPlace *CLua::FindChunk(const std::string &source) const
{
    const auto found = m_chunkPlaces.find(std::hash<std::string_view>()(source));
    return found != m_chunkPlaces.end() ? &found->second : nullptr;
}

std::string CLua::DescribePlace(const char *source, int line) const
{
    if (source == nullptr)
    {
        return std::string();
    }
    if (const CChunkPlace *chunk = FindChunk(source))
    {
        return CPlace{chunk->file, chunk->line + line - 1, std::string()}.Text();
    }
    return source[0] == '@' ? std::string(source + 1) + ':' + std::to_string(line) : std::string();
}

bool CLua::GetLastErrorLine(CScenarioLine &place, std::string &message) const
{
    const CLuaState::CErrorPlace &error = m_state.GetErrorPlace();
    // The place belongs to this message only when the message begins with it.
    if (error.source.empty() || m_lastError.compare(0, error.prefix.size(), error.prefix) != 0)
    {
        return false;
    }
    const CChunkPlace *chunk = FindChunk(error.source);
    if (chunk == nullptr)
    {
        return false;
    }
    place.file = chunk->file;
    place.blockLine = chunk->line;
    place.line = chunk->line + error.line - 1;
    message = m_lastError.substr(error.prefix.size());
    // A block left open is named by the line it opened on: "'end' expected (to close 'function' at line 2)".
    static const std::string opened = " at line ";
    const size_t close = message.find("(to close ");
    const size_t at = close == std::string::npos ? close : message.find(opened, close);
    if (at != std::string::npos)
    {
        const size_t digits = at + opened.size();
        size_t end = digits;
        while (end < message.size() && end < digits + 9 && message[end] >= '0' && message[end] <= '9')
        {
            ++end;
        }
        if (end > digits && end < message.size() && message[end] == ')')
        {
            message.replace(digits, end - digits,
                            std::to_string(chunk->line + std::stoi(message.substr(digits, end - digits)) - 1));
        }
    }
    return true;
}

bool CLua::GetTagCallerPlace(std::string &place) const
{
    if (!m_tagRunning)
    {
        return false;
    }
    place = DescribePlace(m_tagSource, m_tagLine);
    return true;
}

bool CLua::BuildBlock(const CLuaValue &value, CScriptBlock &block)
{
    block = CScriptBlock(std::string(), -1);
    switch (value.GetType())
    {
    case CLuaValue::STRING:
        block.SetTagName(value.GetString());
        return true;
    case CLuaValue::TABLE:
        for (const CLuaValue::Entry &entry : value.GetEntries())
        {
            const CLuaValue &key = entry.first;
            const CLuaValue &item = entry.second;
            if (key.GetType() == CLuaValue::NUMBER && key.GetNumber() == 1 && item.GetType() == CLuaValue::STRING)
            {
                block.SetTagName(item.GetString());
            }
            else if (key.GetType() == CLuaValue::STRING && item.GetType() == CLuaValue::NUMBER)
            {
                block.SetAttribute(key.GetString(), std::to_string(LuaNumberToInt32(item.GetNumber())));
            }
            else if (key.GetType() == CLuaValue::STRING && item.GetType() == CLuaValue::STRING)
            {
                block.SetAttribute(key.GetString(), item.GetString());
            }
        }
        return true;
    default:
        return false;
    }
}

// ---- helpers of the methods

void CLua::SetError(const char *utf8)
{
    m_lastError = m_engine != nullptr ? m_engine->GameText(utf8) : std::string(utf8);
}

void CLua::Fail(CLuaCall &call, FAILURE result, const char *utf8)
{
    SetError(utf8);
    if (result == FAILURE::NIL)
    {
        call.Return(CLuaValue());
    }
    else if (result == FAILURE::TABLE)
    {
        call.Return(CLuaValue::Table());
    }
}

bool CLua::HasEngine(CLuaCall &call, FAILURE result)
{
    if (m_engine == nullptr)
    {
        Fail(call, result, MSG_NO_ENGINE);
        return false;
    }
    return true;
}

void CLua::RunIncluded(const std::string &name, const std::string &text, const std::string &chunkName)
{
    if (m_state.RunChunk(text, chunkName, m_lastError))
    {
        m_engine->Log(ERROR, "[Lua] include %s: %s", name.c_str(), m_lastError.c_str());
    }
}

// ---- the methods, in the order of registration

void CLua::Include(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    std::string name;
    if (!call.GetString(1, name))
    {
        Fail(call, FAILURE::NOTHING, MSG_INCLUDE_ARGUMENT);
        return;
    }
    // A loose file is run from the disk as Lua's own file loader would; only when it cannot be opened are
    // the archives asked. A file whose code fails is thus reported once and never run a second time. A name
    // that leads out of the game and save directories is not looked up at all.
    const bool allowed = !ConfinedGamePath(name).empty();
    std::string text;
    CFile loose;
    ConfineToGameFolders(loose);
    if (allowed && !loose.Open(name) && ReadWholeFile(loose, text))
    {
        // Lua's file loader skips a first line that starts with '#', keeping the line count.
        if (!text.empty() && text[0] == '#')
        {
            text.erase(0, text.find('\n'));
        }
        RunIncluded(name, text, "@" + name);
        return;
    }
    CTavmerePackFile packed;
    if (!allowed || packed.Open(name) || !ReadWholeFile(packed, text))
    {
        SetError(MSG_INCLUDE_NOT_FOUND);
        // Named by the line of the Lua code that asked, as its errors are.
        const char *source = nullptr;
        int line = 0;
        const std::string place = call.GetCallerPlace(source, line) ? DescribePlace(source, line) : std::string();
        const std::string note = MissingFileNote(*m_engine, name, {});
        m_engine->Log(ERROR, "%s%s[Lua] include %s: %s%s", place.c_str(), place.empty() ? "" : ": ", name.c_str(),
                      m_lastError.c_str(), note.c_str());
        return;
    }
    RunIncluded(name, text, name);
}

void CLua::Debug(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    std::string text;
    double number = 0;
    CLuaValue value;
    if (call.GetNumber(1, number))
    {
        // As Lua's tostring writes a number.
        char written[64];
        std::snprintf(written, sizeof(written), "%.14g", number);
        text = written;
    }
    else if (call.GetType(1) == CLuaValue::BOOLEAN && call.GetValue(1, value))
    {
        text = value.GetBoolean() ? "true" : "false";
    }
    else if (!call.GetString(1, text))
    {
        Fail(call, FAILURE::NOTHING, MSG_DEBUG_ARGUMENT);
        return;
    }
    m_engine->Log(ALWAYS, "Lua: %s", text.c_str());
}

void CLua::Now(CLuaCall &call)
{
    if (HasEngine(call, FAILURE::NIL))
    {
        call.Return(CLuaValue::Number(CTimer::GetInstance()->GetTime()));
    }
}

void CLua::Random(CLuaCall &call)
{
    if (HasEngine(call, FAILURE::NIL))
    {
        call.Return(CLuaValue::Number(m_engine->GetRandom()));
    }
}

void CLua::File(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NIL))
    {
        return;
    }
    std::string name;
    if (!call.GetString(1, name))
    {
        Fail(call, FAILURE::NIL, MSG_FILE_ARGUMENT);
        return;
    }
    CTavmerePackFile file;
    std::string bytes;
    if (OpenConfinedFile(file, name) || !ReadWholeFile(file, bytes))
    {
        Fail(call, FAILURE::NIL, MSG_FILE_NOT_FOUND);
        return;
    }
    // The text ends at the first zero byte.
    bytes.resize(bytes.find('\0') != std::string::npos ? bytes.find('\0') : bytes.size());
    call.Return(CLuaValue::String(std::move(bytes)));
}

void CLua::TakeBlock(CLuaCall &call, bool enqueue)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    // A value past the longest a script value may take is refused before it is copied at all: each copy of a
    // string of hundreds of megabytes costs seconds, and a quit would wait for them.
    std::string longKey;
    size_t longLength = 0;
    const bool tooLong = call.FindLongString(1, CVariant::MAX_TEXT_BYTES, longKey, longLength);
    CLuaValue value;
    call.GetValue(1, value, CVariant::MAX_TEXT_BYTES);
    CScriptBlock block;
    if (!BuildBlock(value, block))
    {
        Fail(call, FAILURE::NOTHING, MSG_TAG_ARGUMENT);
        return;
    }
    if (enqueue && !tooLong)
    {
        // The tag runs later, when no Lua code runs: where it was queued is kept for what its run tells.
        const char *source = nullptr;
        int line = 0;
        m_engine->NoteLuaQueuedTag(block, call.GetCallerPlace(source, line) ? DescribePlace(source, line) : "");
        m_engine->m_caret.m_injected.push_back(std::move(block));
        return;
    }
    // The lines the tag's handler writes name the place of the code that made it; a tag made inside its run (a
    // "calllua" calling more Lua) names its own, and this one's comes back.
    struct CTagCaller
    {
        CLua &lua;
        bool running;
        const char *source;
        int line;
        ~CTagCaller()
        {
            lua.m_tagRunning = running;
            lua.m_tagSource = source;
            lua.m_tagLine = line;
        }
    } restore{*this, m_tagRunning, m_tagSource, m_tagLine};
    m_tagRunning = true;
    if (!call.GetCallerPlace(m_tagSource, m_tagLine))
    {
        m_tagSource = nullptr;
    }
    if (tooLong)
    {
        RefuseLongValue(block, longKey, longLength);
        return;
    }
    m_engine->DispatchTag(std::move(block), false);
}

void CLua::RefuseLongValue(const CScriptBlock &block, const std::string &key, size_t length)
{
    // Told as the tag's own mistakes are: at the Lua code that made it, the block standing as the running one.
    CTavmere &engine = *m_engine;
    const CScriptBlock *running = engine.m_runningBlock;
    std::string runningFile = std::move(engine.m_runningFile);
    engine.m_runningBlock = &block;
    engine.m_runningFile = engine.m_caret.m_fileName;
    const std::string &name = block.GetAttribute("name");
    const CPlace place =
        block.HasAttribute("name") ? engine.TagPlaceOf(block, {{"name", name}}) : engine.TagPlaceOf(block);
    engine.LogAt(
        ERROR, place,
        "refused: the value of %s= is %zu bytes, more than the %zu (8 MiB) a value may take; the tag is not run",
        key.empty() ? "?" : key.c_str(), length, CVariant::MAX_TEXT_BYTES);
    engine.m_runningBlock = running;
    engine.m_runningFile = std::move(runningFile);
}

void CLua::Tag(CLuaCall &call)
{
    TakeBlock(call, false);
}

void CLua::EnqueueTag(CLuaCall &call)
{
    TakeBlock(call, true);
}

void CLua::Var(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NIL))
    {
        return;
    }
    std::string expression;
    if (!call.GetString(1, expression))
    {
        Fail(call, FAILURE::NIL, MSG_VAR_ARGUMENT);
        return;
    }
    std::string result;
    if (!m_engine->m_variables->Compute(expression.c_str(), result))
    {
        // Told as the same expression in a tag is, at the line of the Lua code that asked.
        const char *source = nullptr;
        int line = 0;
        const std::string place = call.GetCallerPlace(source, line) ? DescribePlace(source, line) : std::string();
        const char *message = BadExpressionMessage(m_engine->m_variables->GetFailure());
        if (message != nullptr)
        {
            m_engine->WarnAtPlace(CPlace{place, CPlace::NO_LINE, "lua:var(\"" + expression + "\")"}, "lua:var",
                                  "expression", "%s", message);
        }
    }
    call.Return(CLuaValue::String(std::move(result)));
}

void CLua::SetTagFilter(CLuaCall &call)
{
    // An object without an engine keeps nothing: what it held would outlive the state it belongs to.
    if (HasEngine(call, FAILURE::NOTHING))
    {
        m_tagFilter = call.GetObject(1);
    }
}

void CLua::GetScriptStatus(CLuaCall &call)
{
    if (HasEngine(call, FAILURE::NIL))
    {
        call.Return(CLuaValue::Number(static_cast<int32_t>(m_engine->m_caret.GetStatus())));
    }
}

void CLua::SetScriptStatus(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    int32_t status = 0;
    // A number beyond the statuses would leave the status machine in a state it has no step for.
    if (!call.GetInteger(1, status) || status < 0 || status > LAST_STATUS)
    {
        Fail(call, FAILURE::NOTHING, MSG_SET_SCRIPT_STATUS_ARGUMENT);
        return;
    }
    // Directly: no hook runs and none of the side effects of a status change happen.
    m_engine->m_caret.SetStatus(static_cast<CCaret::STATUS>(status));
}

void CLua::GetScriptStack(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::TABLE))
    {
        return;
    }
    CLuaValue stack = CLuaValue::Table();
    double key = 0;
    for (const CCaret &caret : m_engine->m_callStack)
    {
        stack.Set(key++, Position(caret));
    }
    stack.Set(key, Position(m_engine->m_caret));
    call.Return(std::move(stack));
}

void CLua::SetScriptStack(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    CLuaValue file;
    CLuaValue index;
    if (!GetPosition(call, file, index))
    {
        Fail(call, FAILURE::NOTHING, MSG_SET_SCRIPT_STACK_ARGUMENT);
        return;
    }
    // Nothing is checked or loaded: a position past the end of the file ends it at the next step.
    if (file.GetType() == CLuaValue::STRING)
    {
        m_engine->m_caret.m_fileName = file.GetString();
    }
    if (index.GetType() == CLuaValue::NUMBER)
    {
        m_engine->m_caret.m_index = LuaNumberToInt32(index.GetNumber());
    }
}

void CLua::GetScriptBlock(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::TABLE))
    {
        return;
    }
    CLuaValue file;
    CLuaValue index;
    if (!GetPosition(call, file, index))
    {
        Fail(call, FAILURE::TABLE, MSG_GET_SCRIPT_BLOCK_ARGUMENT);
        return;
    }
    const std::string name = file.GetType() == CLuaValue::STRING ? file.GetString() : std::string();
    const int32_t at = index.GetType() == CLuaValue::NUMBER ? LuaNumberToInt32(index.GetNumber()) : 0;
    const CTavmere::BlockList *blocks = m_engine->FindScenario(name);
    if (blocks == nullptr || at < 0 || static_cast<size_t>(at) >= blocks->size())
    {
        Fail(call, FAILURE::TABLE, MSG_GET_SCRIPT_BLOCK_MISSING);
        return;
    }
    const CScriptBlock block = (*blocks)[static_cast<size_t>(at)];
    CLuaValue result = CLuaValue::Table();
    result.Set("command", CLuaValue::String(block.GetTagName()));
    result.Set("line", CLuaValue::Number(block.GetLine()));
    result.Set("parameter", CLuaValue::Table(block.GetAttributes()));
    call.Return(std::move(result));
}

void CLua::SetEventHandler(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    CLuaValue::StringMap entries;
    if (!call.GetStringMap(1, entries))
    {
        Fail(call, FAILURE::NOTHING, MSG_SET_EVENT_HANDLER_ARGUMENT);
        return;
    }
    CLuaHooks &luaHooks = m_engine->GetLuaHooks();
    const std::pair<const char *, std::string *> hooks[] = {
        {"onEnterFrame", &luaHooks.m_onEnterFrame},
        {"onClickWait", &luaHooks.m_onClickWaitIn},
        {"onClickWaitIn", &luaHooks.m_onClickWaitIn},
        {"onClickWaitOut", &luaHooks.m_onClickWaitOut},
        {"onSave", &luaHooks.m_onSave},
        {"onLoad", &luaHooks.m_onLoad},
    };
    for (const auto &entry : entries)
    {
        for (const auto &hook : hooks)
        {
            if (entry.first == hook.first)
            {
                *hook.second = entry.second;
            }
        }
    }
}

void CLua::QueryKey(CLuaCall &call, bool (CInput::*query)(int key), const char *error)
{
    if (!HasEngine(call, FAILURE::NIL))
    {
        return;
    }
    int32_t key = 0;
    if (!call.GetInteger(1, key))
    {
        Fail(call, FAILURE::NIL, error);
        return;
    }
    // Without an input device no key is down.
    CInput *input = m_engine->m_input;
    call.Return(CLuaValue::Boolean(input != nullptr && (input->*query)(key)));
}

void CLua::IsPush(CLuaCall &call)
{
    QueryKey(call, &CInput::IsPush, MSG_IS_PUSH_ARGUMENT);
}

void CLua::IsDown(CLuaCall &call)
{
    QueryKey(call, &CInput::IsDown, MSG_IS_DOWN_ARGUMENT);
}

void CLua::IsDownEdge(CLuaCall &call)
{
    QueryKey(call, &CInput::IsDownEdge, MSG_IS_DOWN_EDGE_ARGUMENT);
}

void CLua::IsUpEdge(CLuaCall &call)
{
    QueryKey(call, &CInput::IsUpEdge, MSG_IS_UP_EDGE_ARGUMENT);
}

void CLua::IsDecide(CLuaCall &call)
{
    QueryKey(call, &CInput::IsDecide, MSG_IS_DECIDE_ARGUMENT);
}

void CLua::GetMousePoint(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::TABLE))
    {
        return;
    }
    const CPoint point = m_engine->m_input != nullptr ? m_engine->m_input->GetMousePosition() : CPoint(0, 0);
    CLuaValue result = CLuaValue::Table();
    result.Set("x", CLuaValue::Number(point.GetX()));
    result.Set("y", CLuaValue::Number(point.GetY()));
    call.Return(std::move(result));
}

} // namespace tavmere
