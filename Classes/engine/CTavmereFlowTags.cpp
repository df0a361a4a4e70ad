// The flow tags: jumps, calls and returns, the end of the game, stops and click waits, a tag built from a
// comma list, a call of a Lua function, the "lua" block (its chunk ran at load) and the reload of every scenario.
// None of them records for replay.
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"

#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "platform/MessageBox.h"

#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_BAD_PARAMETERS = "パラメータが不正です。";
const char *const RELOAD_TITLE = "デバッグ";
const char *const RELOAD_TEXT = "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                                "スクリプトを編集した場合は、\n実行位置がずれることによって、\n"
                                "異常な動作になることがあります。";

} // namespace

void CTavmere::TagJump(CScriptBlock &block, bool /*replay*/)
{
    // Absent parameters stay empty: the current file, its first block.
    static const std::string none;
    static const std::string FILE_KEY = "file";
    static const std::string LABEL_KEY = "label";
    static const std::string CALL_TAG = "call";
    const CScriptBlock::AttributeMap &parameters = block.GetAttributes();
    const auto fileEntry = parameters.find(FILE_KEY);
    const auto labelEntry = parameters.find(LABEL_KEY);
    const std::string &file = fileEntry != parameters.end() ? fileEntry->second : none;
    const std::string &label = labelEntry != parameters.end() ? labelEntry->second : none;
    const bool call = block.GetTagName() == CALL_TAG;
    // A call refused for its depth has said so.
    if ((call ? Call(file, label) : Jump(file, label)) && !(call && m_callStack.size() >= MAX_CALL_DEPTH))
    {
        LogAt(ERROR,
              TagPlaceOf(block, {{"file", ShortenedForLine(file, SHOWN_NAME_CHARS, m_charset)}, {"label", label}}),
              "%s", MissingPlaceMessage(file).c_str());
    }
}

void CTavmere::TagCall(CScriptBlock &block, bool replay)
{
    TagJump(block, replay);
}

void CTavmere::TagReturn(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (PopCallStack())
    {
        SetStatus(STATUS::END);
    }
}

void CTavmere::TagExit(CScriptBlock & /*block*/, bool /*replay*/)
{
    SetStatus(STATUS::END);
}

void CTavmere::TagStop(CScriptBlock & /*block*/, bool /*replay*/)
{
    PlayAppearanceTweens();
    SetStatus(STATUS::STOP);
    if (m_autoModeStopByStop)
    {
        SetAutoMode(false, false);
    }
}

void CTavmere::TagAt(CScriptBlock & /*block*/, bool /*replay*/)
{
    // The click glyph is shown by the frame once the appearance tweens are done.
    PlayAppearanceTweens();
    SetStatus(STATUS::CLICK_WAIT);
}

void CTavmere::TagTag(CScriptBlock &block, bool replay)
{
    std::vector<std::string> items;
    SplitTokens(block.GetAttribute("data").c_str(), items, ",", "\\");
    if (items.size() % 2 == 0)
    {
        LogAt(ERROR, PlaceOf(block), "%s", GameText(MSG_BAD_PARAMETERS).c_str());
        return;
    }
    CScriptBlock built(items[0], 0);
    for (size_t i = 1; i + 1 < items.size(); i += 2)
    {
        built.SetAttribute(items[i], items[i + 1]);
    }
    DispatchTag(std::move(built), replay);
}

void CTavmere::TagCalllua(CScriptBlock &block, bool /*replay*/)
{
    const std::string &function = block.GetAttribute("function");
    const std::string place = MistakeAt(TRACE, PlaceOf(block)).Where();
    CLuaCaller caller{place, place + " [calllua function=\"" + function + "\"]"};
    const std::string called = caller.description;
    if (LuaCallFunction(function, block.GetAttributes(), std::move(caller)))
    {
        LogLuaFailure(PlaceOf(block), LuaNotFoundNote(function, nullptr), called);
    }
}

void CTavmere::TagLua(CScriptBlock & /*block*/, bool /*replay*/)
{
    // The chunk between [lua] and [/lua] ran when its file was loaded.
}

void CTavmere::TagDebugreload(CScriptBlock & /*block*/, bool /*replay*/)
{
    ReloadScenarios();
}

// Block indices of the caret and the call stack stay, so an edited file goes on at the same index; a file
// that no longer opens stays absent and its caret is treated as at its end.
void CTavmere::ReloadScenarios()
{
    m_scenarios.clear();
    // Every file is read anew, as at its first reading.
    m_scenarioUses.clear();
    m_scenarioFingerprints.clear();
    m_releasedScenarios.clear();
    // What was told of the files' mistakes stays told: a game that reloads in a loop must not write each mistake
    // again every time round. A mistake the author mended and made anew elsewhere is a new place and is told.
    ForgetMissingFileNotes();
    // Files may have been added as well as edited.
    m_missingMacroFiles.clear();
    // The carets take the names the files are stored under. The loads may run Lua chunks, which may change the
    // call stack: nothing of it is held across them.
    for (size_t i = 0; i < m_callStack.size(); ++i)
    {
        const std::string named = m_callStack[i].m_fileName;
        std::string file = named;
        LoadScenario(file);
        if (i < m_callStack.size() && m_callStack[i].m_fileName == named)
        {
            m_callStack[i].m_fileName = file;
        }
    }
    const std::string named = m_caret.m_fileName;
    std::string file = named;
    LoadScenario(file);
    if (m_caret.m_fileName == named)
    {
        m_caret.m_fileName = file;
    }
    // The box's copy on standard error is written once in a run, as a mistake is: a game that reloads in a loop
    // would otherwise write it each time round. The repeats are counted at the end.
    std::vector<CMistakeLimits::CLine> said;
    const std::string echoed = GameText(RELOAD_TITLE) + ": " + GameText(RELOAD_TEXT);
    const bool echo = m_mistakeLimits.TakeLine(false, std::string(), echoed, echoed, said);
    WriteLimitLines(said);
    platform::ShowMessageBox(RELOAD_TITLE, RELOAD_TEXT, platform::MESSAGE_BOX_KIND::INFORMATION, echo);
}

} // namespace tavmere
