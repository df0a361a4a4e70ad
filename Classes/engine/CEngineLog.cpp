// The engine log (levels, indentation by call depth, standard output or the text collected for the debugger), the
// limits on what reaches standard error (errors once per place, warnings per kind, a hundred of each per file) and
// the place of the running tag.
#include "engine/CEngineLog.h"

#include "foundation/MessageGloss.h"
#include "foundation/StandardStreams.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "script/CScriptBlock.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace tavmere
{

namespace
{

constexpr size_t MAX_LOG_INDENT_DEPTH = 32;

// A printf-style line, cut as the engine's log cuts its lines.
std::string FormattedLine(const char *format, va_list args)
{
    char buffer[LOG_BUFFER_SIZE];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

// The kind a warning is counted by, cut to the bytes the limits keep of it before a character that would not fit
// whole: the kind is quoted in the line that says the limit was reached.
std::string KindOfWarning(const CMistake &mistake, int charset)
{
    std::string kind = mistake.Kind();
    if (kind.size() > CMistakeLimits::KIND_LENGTH)
    {
        size_t end = 0;
        for (size_t length = 1; end < kind.size(); end += length)
        {
            length = CharLength(kind, end, charset);
            if (end + length > CMistakeLimits::KIND_LENGTH)
            {
                break;
            }
        }
        kind.resize(end);
    }
    return kind;
}

} // namespace

CEngineLog::CEngineLog(std::unique_ptr<IEngineLogHost> host, const CCaret &caret, const std::deque<CCaret> &callStack)
    : m_host(std::move(host)), m_caret(caret), m_callStack(callStack)
{}

CEngineLog::~CEngineLog() = default;

void CEngineLog::Log(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(level, false, CPlace(), format, args);
    va_end(args);
}

void CEngineLog::LogUnfiltered(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(level, true, CPlace(), format, args);
    va_end(args);
}

void CEngineLog::LogAt(int level, const CPlace &place, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(level, false, place, format, args);
    va_end(args);
}

void CEngineLog::LogUnfilteredAt(int level, const CPlace &place, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(level, true, place, format, args);
    va_end(args);
}

void CEngineLog::LogFormatted(int level, bool unfiltered, const CPlace &place, const char *format, va_list args)
{
    // Errors and the engine's own warnings (a layer that is not there, a page that overflows, a parameter that is
    // not a number) also reach a terminal whatever the debug settings say, so that an author who starts a game
    // from a shell learns what went wrong and where; a player who starts it from a desktop sees nothing of it.
    if (!IsLevelWanted(level))
    {
        return;
    }
    CMistake mistake = MistakeAt(level, place);
    mistake.message = FormattedLine(format, args);
    Report(mistake, level == ERROR || level == WARNING, unfiltered);
}

bool CEngineLog::WillWriteError() const
{
    // As Report decides: past the limits an error reaches the log only where it keeps every line.
    const bool logKeepsAll = m_debugMode != 0 && ERROR <= m_debugLevel && (m_debugMode == 2 || m_debugLevel >= TRACE);
    return logKeepsAll || !m_mistakeLimits.IsErrorPastLimits(CurrentFile());
}

CPlace CEngineLog::RunningPlace() const
{
    return m_runningBlock != nullptr ? PlaceOf(*m_runningBlock) : CPlace{m_caret.m_fileName, CPlace::NO_LINE, ""};
}

void CEngineLog::LogSubsystemLine(int level, const std::string &line)
{
    // An error of a subsystem while a tag runs (a movie that cannot be played) is named by the tag's place, on
    // standard error only.
    CMistake mistake;
    mistake.level = level;
    if (m_runningBlock != nullptr && m_runningBlock->GetLine() >= 1)
    {
        mistake = MistakeAt(level, PlaceOf(*m_runningBlock));
    }
    else if (m_runningBlock != nullptr && m_runningBlock->GetLine() == -1)
    {
        // A tag that Lua code made: named by that code's place, and said to come from Lua.
        mistake.luaCaller.known = m_host->GetLuaTagPlace(mistake.luaCaller.place, mistake.luaCaller.words);
    }
    mistake.message = line.substr(0, LOG_BUFFER_SIZE - 1);
    mistake.placeOnTerminalOnly = true;
    Report(mistake, level == ERROR);
}

CPlace CEngineLog::PlaceOf(const CScriptBlock &block) const
{
    // Handlers may jump, moving the caret to another file while their tag runs.
    CPlace place;
    place.file = m_runningBlock == &block ? m_runningFile : m_caret.m_fileName;
    place.line = block.GetLine();
    return place;
}

CPlace CEngineLog::TagPlaceOf(const CScriptBlock &block, CShownParameters shown) const
{
    CPlace place = PlaceOf(block);
    place.tag = TagText(block.GetTagName(), shown);
    return place;
}

bool CEngineLog::IsRunningPlace(const CPlace &place) const
{
    return m_runningBlock != nullptr && place.line == m_runningBlock->GetLine() && place.file == m_runningFile;
}

CMistake CEngineLog::MistakeAt(int level, const CPlace &place) const
{
    CMistake mistake;
    mistake.level = level;
    mistake.place = place;
    if (!IsRunningPlace(place))
    {
        return mistake;
    }
    if (place.line == -1)
    {
        mistake.luaCaller.known = m_host->GetLuaTagPlace(mistake.luaCaller.place, mistake.luaCaller.words);
    }
    // A mistake inside a macro names the macro's use as well: a macro used forty times is mended at the use that
    // went wrong. A tag that Lua code made is named by that code's place instead, when it is known.
    if ((level == ERROR || level == WARNING) && mistake.luaCaller.place.empty())
    {
        mistake.macroCaller = MacroUseSuffix();
    }
    return mistake;
}

void CEngineLog::Report(const CMistake &mistake, bool toTerminal, bool unfiltered)
{
    const int level = mistake.level;
    bool logged = m_debugMode != 0 && level <= m_debugLevel;
    // The log gets the line as it was made; a subsystem's line is named by the running tag on standard error
    // only.
    // A zero byte (in a name that Lua code made) is shown, not left to end the line where it stands.
    std::string text = ShowZeroBytes(mistake.placeOnTerminalOnly ? mistake.message : mistake.Line());
    if (text.size() > LOG_BUFFER_SIZE - 1)
    {
        text.resize(LOG_BUFFER_SIZE - 1);
    }
    const std::string use = ShowZeroBytes(mistake.macroCaller);
    const std::string place = mistake.placeOnTerminalOnly ? ShowZeroBytes(mistake.Head()) : std::string();
    const std::string &file = CurrentFile();
    const int charset = m_host->GetCharset();
    std::vector<CMistakeLimits::CLine> said;
    if (toTerminal && !unfiltered &&
        !m_mistakeLimits.TakeLine(level == ERROR, file, KindOfWarning(mistake, charset), place + text + use, said))
    {
        // A mistake that repeats at one place (a loop that runs it without end) is written once. The log keeps
        // every line for the debugger, whose text is bounded, and on standard output only at its most detailed
        // level, where every tag is traced anyway.
        toTerminal = false;
        logged = logged && (m_debugMode == 2 || m_debugLevel >= TRACE);
    }
    else if (!toTerminal && logged && !unfiltered && (level == ERROR || level == WARNING) && m_debugMode != 2 &&
             m_debugLevel < TRACE)
    {
        // A warning only the log gets (a sound refused each time round a loop) follows the same rule there.
        std::vector<CMistakeLimits::CLine> logSaid;
        logged =
            m_logLimits.TakeLine(level == ERROR, file, KindOfWarning(mistake, charset), place + text + use, logSaid);
        for (const CMistakeLimits::CLine &line : logSaid)
        {
            WriteLogLine(line.text + '\n');
        }
    }
    WriteLimitLines(said);
    if (toTerminal)
    {
        // The engine's fixed texts get their English gloss here only: the log keeps the line as it is. The gloss
        // follows the message it explains, before the macro's use.
        const std::string line = place + text;
        WriteStandardError(WithMessageGloss(charset == CHARSET::UTF8 ? line : CharsetToUtf8(line, charset)) +
                           (charset == CHARSET::UTF8 ? use : CharsetToUtf8(use, charset)) + '\n');
        ++m_reportedMistakes;
    }
    // Where the log goes to the very terminal standard error just wrote to, the author saw the line once, with
    // its gloss: a second, bare copy would only repeat it. A log written to a file or a pipe keeps every line.
    if (!logged || (toTerminal && m_debugMode == 1 && platform::StandardStreamsShareTerminal()))
    {
        return;
    }
    // Lines from called scenarios and macros are indented by their depth, up to a depth where more blanks would
    // only push the text off the screen (a runaway recursion reaches thousands of levels).
    std::string line(std::min(m_callStack.size(), MAX_LOG_INDENT_DEPTH) * 2, ' ');
    line += text;
    line += use;
    line += '\n';
    WriteLogLine(line);
}

std::string CEngineLog::MacroUseSuffix() const
{
    // The two innermost uses and the outermost, the one in the author's story, are named; the uses between them
    // (a macro that uses itself) are counted.
    constexpr size_t NAMED = 3;
    std::vector<const CCaret *> uses;
    const CCaret *outermost = nullptr;
    size_t count = 0;
    for (auto caller = m_callStack.rbegin(); caller != m_callStack.rend(); ++caller)
    {
        if (caller->m_usedMacro.empty())
        {
            continue;
        }
        if (uses.size() < NAMED)
        {
            uses.push_back(&*caller);
        }
        outermost = &*caller;
        ++count;
    }
    if (count == 0)
    {
        return std::string();
    }
    if (count > NAMED)
    {
        uses.resize(NAMED - 1);
    }
    std::string suffix = " (";
    for (const CCaret *use : uses)
    {
        suffix += "in the macro \"" + use->m_usedMacro + "\" used at " + use->m_usedMacroAt + ", ";
    }
    if (count > NAMED)
    {
        const size_t between = count - NAMED;
        suffix += "through " + std::to_string(between) + (between == 1 ? " more use" : " more uses") +
                  ", in the macro \"" + outermost->m_usedMacro + "\" used at " + outermost->m_usedMacroAt + ", ";
    }
    suffix.resize(suffix.size() - 2);
    return suffix + ')';
}

void CEngineLog::WriteLimitLines(const std::vector<CMistakeLimits::CLine> &lines)
{
    for (const CMistakeLimits::CLine &line : lines)
    {
        LogUnfiltered(line.error ? ERROR : WARNING, "%s", line.text.c_str());
    }
}

void CEngineLog::WriteLogLine(const std::string &line)
{
    // The log leaves the engine as UTF-8, whatever the game's character set.
    const int charset = m_host->GetCharset();
    const std::string text = charset == CHARSET::UTF8 ? line : CharsetToUtf8(line, charset);
    if (m_debugMode == 1)
    {
        WriteStandardOutput(text);
    }
    else if (m_debugMode == 2)
    {
        m_debuggerText += text;
        // Without a channel nothing takes the text away: keep the newest lines only.
        if (!m_host->HasDebugger() && m_debuggerText.size() > DEBUGGER_TEXT_LIMIT)
        {
            size_t cut = m_debuggerText.size() - DEBUGGER_TEXT_LIMIT / 2;
            const size_t lineEnd = m_debuggerText.find('\n', cut - 1);
            if (lineEnd != std::string::npos)
            {
                cut = lineEnd + 1;
            }
            m_debuggerText.erase(0, cut);
        }
    }
}

void CEngineLog::WarnAtPlace(const CPlace &place, const std::string &what, const char *kind, const char *format, ...)
{
    if (!TakeWarningPlace(place, what, kind))
    {
        return;
    }
    CMistake mistake = MistakeAt(WARNING, place);
    va_list args;
    va_start(args, format);
    mistake.message = FormattedLine(format, args);
    va_end(args);
    // Counted as written by its place: the line goes out without being held up again.
    Report(mistake, true, true);
}

void CEngineLog::WarnAtPlace(const CPlace &place, const std::string &what, const char *kind,
                             const std::function<std::string()> &message)
{
    if (!TakeWarningPlace(place, what, kind))
    {
        return;
    }
    CMistake mistake = MistakeAt(WARNING, place);
    mistake.message = message();
    Report(mistake, true, true);
}

bool CEngineLog::TakeWarningPlace(const CPlace &place, const std::string &what, const char *kind)
{
    // The macro use is part of the place: a macro used at forty places warns at each.
    const bool running = IsRunningPlace(place);
    std::vector<CMistakeLimits::CLine> said;
    const bool taken =
        m_mistakeLimits.TakePlace(place.file, place.line, running ? what + MacroUseSuffix() : what, kind, said);
    WriteLimitLines(said);
    return taken;
}

bool CEngineLog::TakeLineOnce(const std::string &line)
{
    std::vector<CMistakeLimits::CLine> said;
    const bool taken = m_mistakeLimits.TakeLine(false, std::string(), line, line, said);
    WriteLimitLines(said);
    return taken;
}

void CEngineLog::SayWithheldLines()
{
    WriteLimitLines(m_mistakeLimits.TakeCounts());
    if (m_debugMode != 0)
    {
        for (const CMistakeLimits::CLine &line : m_logLimits.TakeCounts())
        {
            WriteLogLine(line.text + '\n');
        }
    }
}

std::string CEngineLog::GameText(const char *utf8) const
{
    const int charset = m_host->GetCharset();
    return charset == CHARSET::UTF8 ? std::string(utf8) : Utf8ToCharset(utf8, charset);
}

} // namespace tavmere
