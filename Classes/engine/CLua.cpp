// The Lua bridge: the state with its libraries, the class "CLua" with its methods on the game and its files, and the
// engine's calls into Lua (functions by dotted path, the tag filter, chunks). The methods on the script's place and
// the input are in CLuaScriptState.cpp.
#include "engine/CLua.h"

#include "engine/CCaret.h"
#include "engine/CLuaWatchdog.h"
#include "engine/CTavmereNames.h"
#include "engine/EngineMessages.h"
#include "engine/ILuaHost.h"
#include "engine/Pluto.h"
#include "files/CFile.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/StringUtil.h"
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
const char *const MSG_NO_ENGINE = "this CLua object was made by a script and is not connected to the game";

// Reads an open file from its current position to its end. False when it cannot be read.
bool ReadWholeFile(CFile &file, std::string &out)
{
    const bool read = CFile::ReadWhole(file, out);
    file.Close();
    return read;
}

} // namespace

CLua::CLua() = default;

CLua::CLua(std::unique_ptr<ILuaHost> host) : m_host(std::move(host))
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
        if (m_host != nullptr)
        {
            m_host->TellSlowCall(milliseconds);
        }
    });
    // Only under an engine: a quit is the engine's, and so is the process the watchdog may end.
    if (m_host != nullptr)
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
    m_host.reset();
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
    m_lastError = m_host != nullptr ? m_host->GameText(utf8) : std::string(utf8);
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
    if (m_host == nullptr)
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
        m_host->Log(ERROR, Joined({"[Lua] include ", name.c_str(), ": ", m_lastError.c_str()}));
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
        const std::string note = m_host->MissingFileNote(name);
        m_host->Log(ERROR, Joined({place.c_str(), place.empty() ? "" : ": ", "[Lua] include ", name.c_str(), ": ",
                                   m_lastError.c_str(), note.c_str()}));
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
    m_host->Log(ALWAYS, Joined({"Lua: ", text.c_str()}));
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
        call.Return(CLuaValue::Number(m_host->GetRandom()));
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
        m_host->QueueTag(std::move(block), call.GetCallerPlace(source, line) ? DescribePlace(source, line) : "");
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
    m_host->DispatchTag(std::move(block));
}

void CLua::RefuseLongValue(const CScriptBlock &block, const std::string &key, size_t length)
{
    // Told as the tag's own mistakes are: at the Lua code that made it.
    const std::string line =
        Joined({"refused: the value of ", key.empty() ? "?" : key.c_str(), "= is ", std::to_string(length).c_str(),
                " bytes, more than the ", std::to_string(CVariant::MAX_TEXT_BYTES).c_str(),
                " (8 MiB) a value may take; the tag is not run"});
    if (block.HasAttribute("name"))
    {
        m_host->LogAtTag(ERROR, block, {{"name", block.GetAttribute("name")}}, line);
        return;
    }
    m_host->LogAtTag(ERROR, block, {}, line);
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
    CTavmereVariables &variables = m_host->GetVariables();
    if (!variables.Compute(expression.c_str(), result))
    {
        // Told as the same expression in a tag is, at the line of the Lua code that asked.
        const char *source = nullptr;
        int line = 0;
        const std::string place = call.GetCallerPlace(source, line) ? DescribePlace(source, line) : std::string();
        const char *message = BadExpressionMessage(variables.GetFailure());
        if (message != nullptr)
        {
            m_host->WarnAtPlace(CPlace{place, CPlace::NO_LINE, "lua:var(\"" + expression + "\")"}, "lua:var",
                                "expression", message);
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

} // namespace tavmere
