// The engine's side of the scenario store: what the store asks of the engine (the lines it tells, the Lua chunks of a
// file being read, the files the caret and the call stack are in).
#include "engine/CTavmere.h"

#include "engine/FileNotes.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace tavmere
{

// Answers the scenario store's requests by forwarding each one to the engine it was made for,
// reading the engine's charset, carets, log and Lua calls directly.
class CTavmere::CScenarioHost : public IScenarioStoreHost
{
public:
    explicit CScenarioHost(CTavmere &engine) : m_engine(engine) {}

    int GetCharset() const override { return m_engine.m_charset; }
    // Adds to the caller's set and never clears it: the caret's file and the file of each caret on
    // the call stack, with repeats collapsing to one entry.
    void AddFilesInUse(std::unordered_set<std::string> &files) const override
    {
        files.insert(m_engine.m_caret.m_fileName);
        for (const CCaret &caret : m_engine.m_callStack)
        {
            files.insert(caret.m_fileName);
        }
    }
    // The message is passed as an argument to "%s", so percent signs in it are printed rather than
    // read as format directives.
    void Report(int level, const CPlace &place, const std::string &message, bool unfiltered) override
    {
        if (unfiltered)
        {
            m_engine.LogUnfilteredAt(level, place, "%s", message.c_str());
        }
        else
        {
            m_engine.LogAt(level, place, "%s", message.c_str());
        }
    }
    void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                  const std::function<std::string()> &message) override
    {
        m_engine.m_log.WarnAtPlace(place, what, kind, message);
    }
    bool RunLuaChunk(const std::string &code, const std::string &file, int32_t codeLine) override
    {
        return m_engine.m_luaCalls.RunChunk(code, file, codeLine);
    }
    void TellLuaChunkFailure(const std::string &file, int32_t line, int32_t codeLine) override
    {
        // Both places name the same file: the first carries the reported line, the second the
        // chunk's code line, and that one's text tagged " [lua]" is logged.
        m_engine.m_luaCalls.LogFailure(CPlace{file, line, std::string()}, "",
                                       CPlace{file, codeLine, std::string()}.Text() + " [lua]");
    }
    void TellValueNotes(const std::string &file, const CTavmereParser &parser) override
    {
        WarnOfLoneEscapes(m_engine.m_log, file, parser);
    }
    std::string MissingFileNote(const std::string &name, const std::vector<std::string> &extensions) const override
    {
        return tavmere::MissingFileNote(m_engine.m_log, m_engine.m_charset, name, extensions);
    }
    CPlace ReadingPlace() const override
    {
        // A running block gives its own place, tagged with its text; with none, the log's running
        // place is used.
        const CScriptBlock *running = m_engine.m_log.GetRunningBlock();
        return running != nullptr ? m_engine.m_log.PlaceOf(*running).WithTag(TagText(*running))
                                  : m_engine.m_log.RunningPlace();
    }

private:
    // Held by reference: a host must not be used once its engine is gone.
    CTavmere &m_engine;
};

// The caller owns the host.
std::unique_ptr<IScenarioStoreHost> CTavmere::NewScenarioHost()
{
    return std::make_unique<CScenarioHost>(*this);
}

} // namespace tavmere
