// The flow tags' handlers and their rows of the tag vocabulary.
#include "tags/CFlowTags.h"

#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "script/CScriptBlock.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_BAD_PARAMETERS = "パラメータが不正です。";

// Absent parameters stay empty: the current file, its first block.
const std::string NONE;
const std::string FILE_KEY = "file";
const std::string LABEL_KEY = "label";

// A row's handler: a handler object on the family's context for the one tag.
template <void (CFlowTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CFlowTags, IFlowTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CFlowTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"reset"}, "TagReset", Run<&CFlowTags::TagReset>, ""},
        {{"tag"}, "TagTag", Run<&CFlowTags::TagTag>, "data"},
        {{"stop"}, "TagStop", Run<&CFlowTags::TagStop>, ""},
        {{"jump"}, "TagJump", Run<&CFlowTags::TagJump>, "file label"},
        {{"call"}, "TagCall", Run<&CFlowTags::TagCall>, "file label"},
        {{"return"}, "TagReturn", Run<&CFlowTags::TagReturn>, ""},
        {{"exit"}, "TagExit", Run<&CFlowTags::TagExit>, ""},
        {{"debugreload"}, "TagDebugreload", Run<&CFlowTags::TagDebugreload>, ""},
        {{"@"}, "TagAt", Run<&CFlowTags::TagAt>, ""},
    };
    return rows;
}

void CFlowTags::GoTo(const CScriptBlock &block, bool call)
{
    const CScriptBlock::AttributeMap &parameters = block.GetAttributes();
    const auto fileEntry = parameters.find(FILE_KEY);
    const auto labelEntry = parameters.find(LABEL_KEY);
    const std::string &file = fileEntry != parameters.end() ? fileEntry->second : NONE;
    const std::string &label = labelEntry != parameters.end() ? labelEntry->second : NONE;
    IEngineCalls &engine = m_context.GetEngine();
    // A call refused for its depth has said so.
    if (call ? engine.Call(file, label) && engine.CanCallDeeper() : engine.Jump(file, label))
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        mistakes.ReportError(
            mistakes.TagPlaceOf(
                block, {{"file", ShortenedForLine(file, SHOWN_NAME_CHARS, mistakes.GetCharset())}, {"label", label}}),
            engine.MissingPlaceMessage(file));
    }
}

void CFlowTags::TagJump(CScriptBlock &block, bool /*replay*/)
{
    GoTo(block, false);
}

void CFlowTags::TagCall(CScriptBlock &block, bool /*replay*/)
{
    GoTo(block, true);
}

void CFlowTags::TagReturn(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (m_context.GetEngine().PopCallStack())
    {
        m_context.GetEngine().SetStatus(CCaret::STATUS::END);
    }
}

void CFlowTags::TagExit(CScriptBlock & /*block*/, bool /*replay*/)
{
    m_context.GetEngine().SetStatus(CCaret::STATUS::END);
}

void CFlowTags::TagStop(CScriptBlock & /*block*/, bool /*replay*/)
{
    m_context.GetEngine().Halt(CCaret::STATUS::STOP);
}

void CFlowTags::TagAt(CScriptBlock & /*block*/, bool /*replay*/)
{
    // The click glyph is shown by the frame once the appearance tweens are done.
    m_context.GetEngine().Halt(CCaret::STATUS::CLICK_WAIT);
}

void CFlowTags::TagTag(CScriptBlock &block, bool replay)
{
    std::vector<std::string> items;
    SplitTokens(block.GetAttribute("data").c_str(), items, ",", "\\");
    if (items.size() % 2 == 0)
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        // The line's place without the tag.
        mistakes.ReportError(mistakes.TagPlaceOf(block).WithTag(std::string()), mistakes.GameText(MSG_BAD_PARAMETERS));
        return;
    }
    CScriptBlock built(items[0], 0);
    for (size_t i = 1; i + 1 < items.size(); i += 2)
    {
        built.SetAttribute(items[i], items[i + 1]);
    }
    m_context.GetEngine().DispatchTag(std::move(built), replay);
}

void CFlowTags::TagDebugreload(CScriptBlock & /*block*/, bool /*replay*/)
{
    m_context.GetEngine().ReloadScenarios();
}

void CFlowTags::TagReset(CScriptBlock & /*block*/, bool /*replay*/)
{
    m_context.GetEngine().ResetGame();
}

} // namespace tavmere
