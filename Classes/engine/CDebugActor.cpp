// The debug HTTP actor and its factory.
#include "engine/CDebugActor.h"

#include "engine/CLua.h"
#include "engine/CScenarioStore.h"
#include "foundation/StringUtil.h"
#include "script/CTavmereVariables.h"

#include <cstring>
#include <map>
#include <vector>

namespace tavmere
{

namespace
{

std::vector<std::string> PathSegments(const std::string &path)
{
    std::vector<std::string> segments;
    SplitTokens(path.empty() ? "" : path.c_str() + 1, segments, "/");
    if (segments.empty())
    {
        segments.emplace_back();
    }
    return segments;
}

// One line of the trace for a position: the block at the index, "end" when the file has none there.
std::string TraceLine(const CScenarioStore &store, const CCaret &caret)
{
    const auto &scenarios = store.GetFiles();
    const auto file = scenarios.find(caret.m_fileName);
    const uint32_t index = static_cast<uint32_t>(caret.m_index);
    const std::string line = file != scenarios.end() && index < file->second.size()
                                 ? std::to_string(file->second.GetLine(index))
                                 : std::string("end");
    return caret.m_fileName + "(" + line + "): \n";
}

} // namespace

CDebugActor::CDebugActor(platform::SocketHandle socket, const std::string &peerAddress,
                         const CDebugActorSources &sources)
    : CHttpActor(socket, peerAddress), m_sources(sources)
{}

void CDebugActor::OnGet(const std::string &path)
{
    const std::vector<std::string> segments = PathSegments(path);
    if (segments[0] == "var")
    {
        Answer(VariableText(segments.size() > 1 ? segments[1] : std::string()));
    }
    else if (segments[0] == "trace")
    {
        Answer(TraceText());
    }
    else
    {
        Answer(ListingText());
    }
}

void CDebugActor::OnPost(const std::string &path, const char *body, uint32_t length)
{
    const std::vector<std::string> segments = PathSegments(path);
    if (segments[0] != "lua")
    {
        Answer(std::string());
        return;
    }
    // The chunk ends at the body's first NUL.
    const size_t size = ::strnlen(body, length);
    Answer(RunLua(std::string(body, size), segments.size() > 1 ? segments[1] : std::string()));
}

std::string CDebugActor::VariableText(const std::string &name) const
{
    // A frame's local variable of the name comes first.
    CVariant *value = name.empty() ? nullptr : m_sources.variables->Find(name);
    return value != nullptr ? value->GetString() : std::string("undefined");
}

std::string CDebugActor::TraceText() const
{
    std::string text = TraceLine(m_sources.scenarios, m_sources.caret);
    for (const CCaret &caller : m_sources.callStack)
    {
        text += TraceLine(m_sources.scenarios, caller);
    }
    return text;
}

std::string CDebugActor::ListingText() const
{
    std::map<std::string, std::string> variables;
    m_sources.variables->GetAll(variables);
    const int charset = m_sources.charset;
    std::string text = "{";
    bool first = true;
    for (const auto &variable : variables)
    {
        text += first ? "\n\t\"" : ",\n\t\"";
        first = false;
        text += variable.first;
        text += "\": \"";
        // A backslash becomes two and a line feed a backslash and "n"; quotes and the names stay as they are.
        // Multibyte characters are copied whole: a Shift_JIS trail byte may be a backslash.
        const std::string &value = variable.second;
        for (size_t at = 0; at < value.size();)
        {
            const size_t length = CharLength(value, at, charset);
            if (length == 1 && value[at] == '\\')
            {
                text += "\\\\";
            }
            else if (length == 1 && value[at] == '\n')
            {
                text += "\\n";
            }
            else
            {
                text.append(value, at, length);
            }
            at += length;
        }
        text += '"';
    }
    text += "\n}\n";
    return text;
}

std::string CDebugActor::RunLua(const std::string &chunk, const std::string &function) const
{
    CLua &lua = m_sources.lua;
    if (lua.RunChunk(chunk))
    {
        return lua.GetLastError();
    }
    // Without a function name the chunk alone is run.
    if (!function.empty() && lua.CallFunction(function))
    {
        return lua.GetLastError();
    }
    return std::string();
}

void CDebugActor::Answer(const std::string &text)
{
    // Plain text: the texts come from the game and are shown, never interpreted, by the author's browser.
    const char *charset = m_sources.charset == CHARSET::UTF8 ? "UTF-8" : "Shift_JIS";
    ReplyWithHeaders("200", text.data(), static_cast<uint32_t>(text.size()), false,
                     {{"Content-Type", std::string("text/plain; charset=") + charset}});
}

CActor *CDebugActorFactory::Create(platform::SocketHandle socket, const std::string &peerAddress)
{
    return new CDebugActor(socket, peerAddress, m_sources);
}

} // namespace tavmere
