// The engine log: lines at their levels written to standard output (debug mode 1) or collected for the debugger
// (debug mode 2), indented by the call depth; errors and the engine's own warnings also on standard error within the
// limits on mistakes, with the counts of what was held back said at the end; and the place of the running tag, which
// names the lines about it.
#pragma once

#include "engine/CCaret.h"
#include "engine/CMistake.h"
#include "engine/CMistakeLimits.h"
#include "engine/CTavmereNames.h"

#include <cstdarg>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CScriptBlock;

// What the log asks of the engine that holds it.
class IEngineLogHost
{
public:
    virtual ~IEngineLogHost() = default;

    // The game's character set (CHARSET): the log leaves the engine as UTF-8.
    virtual int GetCharset() const = 0;
    // Where the Lua code that made the running tag stands ("file(line)") and the words that say so; false when that
    // is not known.
    virtual bool GetLuaTagPlace(std::string &place, std::string &words) const = 0;
    // Whether a debugger channel takes the collected text away each frame.
    virtual bool HasDebugger() const = 0;
};

class CEngineLog
{
public:
    // caret and callStack are the engine's, and outlive the log: the caret's file is the place of a line while no
    // tag runs, and the call stack gives the lines their indentation and names the macro uses a tag runs in.
    CEngineLog(std::unique_ptr<IEngineLogHost> host, const CCaret &caret, const std::deque<CCaret> &callStack);
    ~CEngineLog();
    CEngineLog(const CEngineLog &) = delete;
    CEngineLog &operator=(const CEngineLog &) = delete;

    // The debug mode says where the log goes (0 nowhere, 1 standard output, 2 the text collected for the debugger),
    // and the debug level which lines it keeps: those of a level at most the debug level.
    int GetDebugMode() const { return m_debugMode; }
    void SetDebugMode(int mode) { m_debugMode = mode; }
    int GetDebugLevel() const { return m_debugLevel; }
    void SetDebugLevel(int level) { m_debugLevel = level; }
    // Whether a line of the level goes anywhere (the log, or standard error for errors and warnings): asked before
    // anything of the line is made, since most trace lines go nowhere.
    bool IsLevelWanted(int level) const
    {
        return level == ERROR || level == WARNING || (m_debugMode != 0 && level <= m_debugLevel);
    }

    // printf-style. Scenario, Lua and player text go in as arguments only, never as the format. Errors and the
    // engine's own warnings (the mistakes in a scenario) also reach standard error, within the limits of
    // CMistakeLimits.
    void Log(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // As Log, with an error written each time: for lines their caller bounds already (the notes of a load, the
    // lines that count what was not written, the line that says where a quit stopped the game).
    void LogUnfiltered(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // A line about a place of a scenario (printf-style message): the place written before it, the Lua code that
    // made the tag and the macro use it runs in named as the running tag's.
    void LogAt(int level, const CPlace &place, const char *format, ...) __attribute__((format(printf, 4, 5)));
    void LogUnfilteredAt(int level, const CPlace &place, const char *format, ...) __attribute__((format(printf, 4, 5)));
    // Any of the four with the arguments taken (the engine's printf-style calls come here).
    void LogFormatted(int level, bool unfiltered, const CPlace &place, const char *format, va_list args);
    // A line of another subsystem: only its errors reach standard error, with the place of the tag that runs.
    void LogSubsystemLine(int level, const std::string &line);
    // Whether an error line of the running file would be written (on standard error, or in a log that keeps every
    // line) rather than only counted past the limits: a part of it that costs to make is made only then.
    bool WillWriteError() const;

    // A warning about a place (its file, line and tag, the macro use it runs in, and what about it), written
    // once: the place is taken and the line (printf-style) written in one step (CMistakeLimits::TakePlace), and
    // the format runs only when the line is written. The kind is a short name that reads in "50 more "number"
    // warnings" ("number", "expression", "macroadd"): each kind of a file has a limit of its own, so that a
    // flood of one kind never hides the first warning of another.
    void WarnAtPlace(const CPlace &place, const std::string &what, const char *kind, const char *format, ...)
        __attribute__((format(printf, 5, 6)));
    // The same with a message that costs something to make: made only when it is written.
    void WarnAtPlace(const CPlace &place, const std::string &what, const char *kind,
                     const std::function<std::string()> &message);
    // Whether a warning about this place is new, the place taken (the older two-step form): the line logged after
    // it then goes through the limits on lines as any other. WarnAtPlace takes the place and writes in one call.
    bool TakeWarningPlace(const CPlace &place, const std::string &what, const char *kind = "other");
    // Whether a line that is told on standard error outside the log (the reload box's copy) is to be written: once
    // in a run, as a mistake is, its repeats counted at the end.
    bool TakeLineOnce(const std::string &line);
    // Says, for each file and kind whose warnings passed the limit and each file whose errors did, how many were
    // not written, and how many more times each written line came; called as the engine ends. The log on standard
    // output gets the counts of its own lines held back.
    void SayWithheldLines();
    // Whether an error or a warning has reached standard error: the end of a game that never waited points to them.
    bool HasReportedMistakes() const { return m_reportedMistakes > 0; }

    // A fixed UTF-8 message in the game's character set, for log lines.
    std::string GameText(const char *utf8) const;
    // The log text collected for the debugger (debug mode 2) since it was last sent.
    std::string &GetDebuggerText() { return m_debuggerText; }

    // The block whose handler runs, and the file it came from (the caret's as it began: a handler may jump),
    // for the scope of the handler. Handlers may run other blocks: the outer one comes back after them.
    class CRunningTag
    {
    public:
        CRunningTag(CEngineLog &log, const CScriptBlock &block)
            : m_log(log), m_outerBlock(log.m_runningBlock), m_outerFile(std::move(log.m_runningFile))
        {
            log.m_runningBlock = &block;
            log.m_runningFile = log.m_caret.m_fileName;
        }
        ~CRunningTag()
        {
            m_log.m_runningBlock = m_outerBlock;
            m_log.m_runningFile = std::move(m_outerFile);
        }
        CRunningTag(const CRunningTag &) = delete;
        CRunningTag &operator=(const CRunningTag &) = delete;

    private:
        CEngineLog &m_log;
        const CScriptBlock *m_outerBlock;
        std::string m_outerFile;
    };
    // The running block (null while none runs).
    const CScriptBlock *GetRunningBlock() const { return m_runningBlock; }
    // The file and line of the running tag (the caret's file, without a line, when none runs): what tells the
    // mistakes of one place from another's.
    CPlace RunningPlace() const;
    // Where a block comes from: the file it was read from (the running tag's, though a jump moved the caret since
    // it began) and its line; with its tag and the parameters shown ("[name key=\"value\"]").
    CPlace PlaceOf(const CScriptBlock &block) const;
    CPlace TagPlaceOf(const CScriptBlock &block, CShownParameters shown = {}) const;
    // A record about the place, with the Lua code that made the running tag and the macro use it runs in when the
    // place is the running tag's (IsRunningPlace).
    CMistake MistakeAt(int level, const CPlace &place) const;
    bool IsRunningPlace(const CPlace &place) const;

private:
    // Writes one finished line (indentation and newline included) to the log's destination.
    void WriteLogLine(const std::string &line);
    // The line at its level, to the log and (when toTerminal) to standard error; an error or warning through the
    // limits on mistakes unless unfiltered.
    void Report(const CMistake &mistake, bool toTerminal, bool unfiltered = false);
    // Writes the lines the limits on mistakes said (a limit reached, the counts held back) to standard error.
    void WriteLimitLines(const std::vector<CMistakeLimits::CLine> &lines);
    // " (in the macro "name" used at file(line))" while the running block is inside a macro, the uses from the
    // innermost out (a long chain is cut in its middle); "" outside macros.
    std::string MacroUseSuffix() const;
    // The file the limits count a line of now by: the running tag's, else the caret's.
    const std::string &CurrentFile() const { return m_runningBlock != nullptr ? m_runningFile : m_caret.m_fileName; }

    std::unique_ptr<IEngineLogHost> m_host;
    const CCaret &m_caret;
    const std::deque<CCaret> &m_callStack;
    int m_debugMode = 0;
    int m_debugLevel = 0;
    std::string m_debuggerText;
    // Lines of errors and warnings written to standard error, so that the end of a game that never waited
    // points to them.
    int m_reportedMistakes = 0;
    // What of the mistakes reaches standard error, and what of the warnings and errors the log keeps below its
    // most detailed level (a subsystem's warning repeated every frame would flood standard output).
    CMistakeLimits m_mistakeLimits;
    CMistakeLimits m_logLimits;
    // The block whose handler runs and the file it came from (CRunningTag), for the lines of other subsystems and
    // the number readers.
    const CScriptBlock *m_runningBlock = nullptr;
    std::string m_runningFile;
};

} // namespace tavmere
