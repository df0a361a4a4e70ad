// The engine's tag table: the vocabulary's names entered with their handlers (the engine's own operations, and each
// family's on a context of its own), and the warning about parameters a built-in tag does not read.
#include "engine/CTavmere.h"

#include "engine/CEngineServices.h"
#include "engine/CSaveData.h"
#include "engine/FileNotes.h"
#include "engine/IEngineCalls.h"
#include "engine/TagParameters.h"
#include "engine/TagVocabulary.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// How the families tell mistakes on the engine: through its log (with its limits on warnings and the place of the
// running tag) and in the game's character set, which the engine keeps.
class CEngineTagMistakes : public ITagMistakes
{
public:
    // Both members are references, not copies: the charset that GetCharset and the missing-file
    // notes read is whatever the engine holds at the time of each call, not its value when this
    // object was made.
    CEngineTagMistakes(CEngineLog &log, const int &charset) : m_log(log), m_charset(charset) {}

    // The log works out the place from the block and from the parameters chosen to be shown, so
    // every family reports positions the same way.
    CPlace TagPlaceOf(const CScriptBlock &block, CShownParameters shown) const override
    {
        return m_log.TagPlaceOf(block, shown);
    }
    void ReportError(const CPlace &place, const std::string &message) override
    {
        // The message goes in as a "%s" argument, not as the format itself, so a "%" in an
        // author's text is written as it stands.
        m_log.LogAt(ERROR, place, "%s", message.c_str());
    }
    void ReportWarning(const CPlace &place, const std::string &message) override
    {
        m_log.LogAt(WARNING, place, "%s", message.c_str());
    }
    void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                  const std::function<std::string()> &message) override
    {
        // The text arrives as a function and goes to the log unbuilt; the log's once-per-place
        // rule is keyed by place, what and kind.
        m_log.WarnAtPlace(place, what, kind, message);
    }
    int GetCharset() const override { return m_charset; }
    std::string GameText(const char *utf8) const override { return m_log.GameText(utf8); }
    std::string MissingFileNote(const std::string &name, const std::vector<std::string> &extensions) const override
    {
        // This uses the overload that takes the log, which keeps the note made for a name at the
        // running place. A tag that misses the same file each time round a loop then gets its
        // first note again without a new search.
        return tavmere::MissingFileNote(m_log, m_charset, name, extensions);
    }
    std::string MissingSoundNote(const std::string &name, const CSoundLoaders *loaders) const override
    {
        return tavmere::MissingSoundNote(m_log, m_charset, name, loaders);
    }

private:
    CEngineLog &m_log;
    // The engine's, which a boot sets.
    const int &m_charset;
};

// The engine's operations as the families' contexts call them.
class CEngineCalls final : public IEngineCalls
{
public:
    // This object is made in RegisterTags and kept in m_engineCalls, so the engine it forwards to
    // is the one that owns it.
    explicit CEngineCalls(CTavmere &engine) : m_engine(engine) {}

    bool Jump(const std::string &file, const std::string &label) override { return m_engine.Jump(file, label); }
    bool Call(const std::string &file, const std::string &label) override { return m_engine.Call(file, label); }
    // The comparison is strict. With a MAX_CALL_DEPTH of 4, a stack of 3 frames allows one more
    // call and a stack of 4 refuses it.
    bool CanCallDeeper() const override { return m_engine.GetCallStack().size() < CTavmere::MAX_CALL_DEPTH; }
    std::string MissingPlaceMessage(const std::string &file) const override
    {
        return m_engine.GetServices().scenarioStore.MissingPlaceMessage(file);
    }
    bool PopCallStack() override { return m_engine.PopCallStack(); }
    void SetStatus(CCaret::STATUS status) override { m_engine.SetStatus(status); }
    void Halt(CCaret::STATUS status) override { m_engine.Halt(status); }
    void DispatchTag(CScriptBlock block, bool replay) override { m_engine.DispatchTag(std::move(block), replay); }
    bool RunEventBlock(const CScriptBlock &block) override { return m_engine.RunEventBlock(block); }
    void ReloadScenarios() override { m_engine.ReloadScenarios(); }
    void ResetGame() override { m_engine.ResetGame(); }
    void HideClickGlyph() override { m_engine.HideClickGlyph(); }
    CGameWindow *GetWindow() const override { return m_engine.GetWindow(); }
    CInput *GetInput() const override { return m_engine.GetInput(); }
    void ToggleFullscreen() override { m_engine.ToggleFullscreen(); }
    void OpenDebugger() override { m_engine.GetDebugChannels().OpenDebugger(); }
    // The lookup uses the same table that RegisterTags fills. A name with no handler runs nothing
    // and returns false. The block is passed by reference, so a handler's changes to it reach the
    // caller.
    bool RunTag(const char *name, CScriptBlock &block, bool replay) override
    {
        const CTavmere::TagTable &table = m_engine.GetTagTable();
        const auto handler = table.find(name);
        if (handler == table.end())
        {
            return false;
        }
        handler->second(block, replay);
        return true;
    }
    void SaveSystemData() override { m_engine.SaveSystemData(true); }
    void SaveGame(const std::string &file) override { m_engine.GetServices().saveData->SaveGame(file, true); }
    // quiet receives whatever Load writes through the pointer it is given, and Load's result is
    // returned unchanged.
    bool LoadGame(const std::string &file, std::string &quiet) override
    {
        return m_engine.GetServices().saveData->Load(file, &quiet);
    }
    int GetRandom() override { return m_engine.GetRandom(); }
    void CollectVarSources(CVarSources &sources) override { m_engine.CollectVarSources(sources); }

private:
    CTavmere &m_engine;
};

} // namespace

// Order matters here. The mistakes object must exist before the services record, which keeps a
// reference to it. The record and the engine calls must exist before any family makes its context.
// m_sound, m_system and m_dialog are dereferenced, so they must already be set when this runs.
void CTavmere::RegisterTags()
{
    // Each family's handlers run on the context it makes from this engine's services, kept as long as the table.
    m_tagFamilies = std::make_unique<CTagFamilyRun>();
    m_engineCalls = std::make_unique<CEngineCalls>(*this);
    // m_charset is passed by reference, so the mistakes object follows a charset that a later boot
    // sets.
    m_tagFamilies->mistakes = std::make_unique<CEngineTagMistakes>(m_log, m_charset);
    // The record holds references to the engine's members, so it is valid only while the engine
    // lives. As designated initialisers require, the fields are written in the order
    // CEngineServices declares them.
    m_services = std::make_unique<CEngineServices>(CEngineServices{.mistakes = *m_tagFamilies->mistakes,
                                                                   .log = m_log,
                                                                   .parameterExpressions = m_parameterExpressions,
                                                                   .caret = m_caret,
                                                                   .scenarioStore = m_scenarioStore,
                                                                   .modes = m_modes,
                                                                   .modeSwitches = m_modeSwitches,
                                                                   .messageText = m_messageText,
                                                                   .backlogSettings = m_backlogSettings,
                                                                   .engineBacklog = m_engineBacklog,
                                                                   .eventHandlers = m_eventHandlers,
                                                                   .layerTweens = m_layerTweens,
                                                                   .layerRecords = m_layerRecords,
                                                                   .pageRecords = m_pageRecords,
                                                                   .luaCalls = m_luaCalls,
                                                                   .sound = *m_sound,
                                                                   .system = *m_system,
                                                                   .dialog = *m_dialog,
                                                                   .callbackWaits = m_callbackWaits,
                                                                   .playerWaits = m_playerWaits,
                                                                   .layerEvents = m_layerEvents,
                                                                   .nativeInput = m_nativeInput,
                                                                   .stage = m_stage,
                                                                   .stageCalls = m_stageCalls,
                                                                   .saveData = m_saveData,
                                                                   .backLog = m_backLog,
                                                                   .variables = m_variables,
                                                                   .engineCalls = *m_engineCalls});
    // The save data sees the engine through the record, and the families that keep records for a save take it.
    m_saveData = CSaveData::ForEngine(*this);
    // Every family builds its context from this one services record, so all contexts share the
    // same engine parts.
    const auto newContext = [this](const CTagFamily &family) { return family.newContext(*m_services); };
    // Each refused claim that EnterTagFamilies returns becomes one error line, and RegisterTags
    // itself does not stop on them.
    for (const CTagClaimRefused &claim : EnterTagFamilies(GetTagFamilies(), newContext, m_tagTable, *m_tagFamilies))
    {
        m_log.Log(ERROR, "%s", TagClaimRefusedLine(claim).c_str());
    }
}

// This is the cheap test before the fuller search. It is true when no warning can apply or no
// parameter goes unread. A tag without a CTagParameters entry counts as reading everything. For a
// tag whose entry reads "size" but not "colr", a block with size=20 colr=1 gives false.
bool CTavmere::ReadsEveryParameter(const CScriptBlock &block)
{
    // Blocks built by the engine, by Lua or by "tag" have no line of the author's to point at.
    if (block.GetLine() < 1 || block.GetAttributes().empty())
    {
        // A line number below 1 or an empty parameter list means there is nothing to point at, so
        // nothing is warned of.
        return true;
    }
    // The usual block, whose parameters its tag reads, costs a lookup each.
    const CTagParameters *reads = CTagParameters::Find(block.GetTagName());
    return reads == nullptr || std::all_of(block.GetAttributes().begin(), block.GetAttributes().end(),
                                           [reads](const auto &parameter) { return reads->Reads(parameter.first); });
}

// The cheap test runs first, so the usual block never builds the vector of unread parameters. The
// search is given a way to ask whether a name is entered in m_tagTable.
void CTavmere::WarnOfUnreadParameters(const CScriptBlock &block)
{
    if (ReadsEveryParameter(block))
    {
        return;
    }
    const std::vector<CUnreadParameter> unread =
        FindUnreadParameters(block.GetTagName(), block.GetAttributes(),
                             [this](const std::string &name) { return m_tagTable.count(name) != 0; });
    for (const CUnreadParameter &parameter : unread)
    {
        // Each warning is keyed by the parameter's name with the kind "parameter" at the block's
        // place, so the log's once-per-place rule applies to each unread parameter separately.
        m_log.WarnAtPlace(m_log.PlaceOf(block), parameter.key, "parameter", "%s", parameter.told.c_str());
    }
}

} // namespace tavmere
