// The block-structure tags' handlers and their rows of the tag vocabulary.
#include "tags/CBlockTags.h"

#include "engine/EngineMessages.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <algorithm>
#include <string>

namespace tavmere
{

namespace
{

const std::string ESTIMATE = "estimate";

// A row's handler: a handler object on the family's context for the one tag.
template <void (CBlockTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CBlockTags, IBlockTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CBlockTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"\x0b"
          "goto"},
         "TagGoto",
         Run<&CBlockTags::TagGoto>,
         ""},
        {{"if", "elseif", "loop"}, "TagIf", Run<&CBlockTags::TagIf>, "estimate"},
        {{"macroadd"}, "TagMacroadd", Run<&CBlockTags::TagMacroadd>, "file"},
        {{"macrodel"}, "TagMacrodel", Run<&CBlockTags::TagMacrodel>, "file"},
    };
    return rows;
}

// The index counts in the file the block came from, which is the caret's file: the run step moves the index on
// before it dispatches, so this decides the next block.
//
// The parser gives every block of a scenario its index (one whose "/if" or "/loop" is missing is closed at the end
// of the file, and said so when the file is read). A block without one was built elsewhere (by Lua, or by the
// "tag" tag): the index would read as 0 and restart the file, which repeats it forever; the file goes on at its
// end instead, as if the block closed there.
void CBlockTags::ContinueAtIndex(const CScriptBlock &block, const char *tagName)
{
    // The parser's index parameter as the attribute map's key, made once (its text is another file's constant).
    static const std::string INDEX = CTavmereParser::INDEX_ATTRIBUTE;
    CCaret &caret = m_context.GetCaret();
    const CScriptBlock::AttributeMap &attributes = block.GetAttributes();
    const auto index = attributes.find(INDEX);
    if (index != attributes.end())
    {
        caret.m_index = DecimalToInt(index->second);
        return;
    }
    const IBlockTagContext::ScenarioStore &scenarios = m_context.GetScenarios();
    const auto file = scenarios.find(caret.m_fileName);
    caret.m_index = file != scenarios.end() ? static_cast<int32_t>(file->second.size()) : 0;
    ITagMistakes &mistakes = m_context.GetMistakes();
    const CPlace place = mistakes.TagPlaceOf(block);
    const std::string message = mistakes.GameText(CTavmereParser::MSG_BLOCK_NOT_CLOSED);
    if (tagName != nullptr)
    {
        mistakes.ReportError(place.WithTag(TagText(tagName)), message);
    }
    else
    {
        // The parser's own blocks carry no line of their own.
        mistakes.ReportError(CPlace{place.file, CPlace::NO_LINE, std::string()}, message);
    }
}

void CBlockTags::TagIf(CScriptBlock &block, bool /*replay*/)
{
    // An estimate that is absent or does not begin with a number counts as 0.
    if (DecimalToInt(block.GetAttribute(ESTIMATE)) != 0)
    {
        return;
    }
    ContinueAtIndex(block, block.GetTagName().c_str());
}

void CBlockTags::TagGoto(CScriptBlock &block, bool /*replay*/)
{
    // Gotos stand where a branch ends ("elseif", "else") and at "/loop".
    ContinueAtIndex(block, nullptr);
}

void CBlockTags::TagMacroadd(CScriptBlock &block, bool /*replay*/)
{
    std::vector<std::string> &macroFiles = m_context.GetMacroFiles();
    const std::string &file = block.GetAttribute("file");
    if (std::find(macroFiles.begin(), macroFiles.end(), file) != macroFiles.end())
    {
        return;
    }
    ITagMistakes &mistakes = m_context.GetMistakes();
    // A loop over new names would grow the list, every save and every unknown tag's search without end.
    if (macroFiles.size() >= m_context.GetMacroFileLimit())
    {
        const size_t held = macroFiles.size();
        mistakes.WarnOnce(
            CPlace{mistakes.TagPlaceOf(block).file, block.GetLine(), TagText("macroadd", {{"file", file}})}, "macroadd",
            "macroadd",
            [held] { return "refused: the macro file list holds " + std::to_string(held) + " files already"; });
        return;
    }
    macroFiles.push_back(file);
    // Listed whatever is there; but a file that is not found (a name the archive holds in another letter case,
    // say) would otherwise be heard of only as an unknown tag where its first macro is used.
    const IBlockTagContext::ScenarioStore &scenarios = m_context.GetScenarios();
    if (scenarios.count(file) != 0 || scenarios.count(file + ".iet") != 0)
    {
        return;
    }
    CTavmerePackFile opened;
    if (!OpenConfinedFile(opened, file))
    {
        return;
    }
    const std::string refusal = opened.GetRefusal();
    if (!OpenConfinedFile(opened, file + ".iet"))
    {
        return;
    }
    const std::string because = !refusal.empty()               ? " (" + file + ": " + refusal + ")"
                                : !opened.GetRefusal().empty() ? " (" + file + ".iet: " + opened.GetRefusal() + ")"
                                                               : mistakes.MissingFileNote(file, {"iet"});
    mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", file}}),
                         mistakes.GameText(MSG_SCENARIO_NOT_FOUND) + because);
}

void CBlockTags::TagMacrodel(CScriptBlock &block, bool /*replay*/)
{
    std::vector<std::string> &macroFiles = m_context.GetMacroFiles();
    const auto found = std::find(macroFiles.begin(), macroFiles.end(), block.GetAttribute("file"));
    if (found != macroFiles.end())
    {
        macroFiles.erase(found);
    }
}

} // namespace tavmere
