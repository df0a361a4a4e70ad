// Block structure and macro files: "if", "elseif" and "loop" test a value and the parser's goto moves the caret,
// both to a block index the parser wrote when it read the file; "macroadd" and "macrodel" edit the list of files
// searched for macros. None of them records for replay.
#include "engine/CTavmere.h"

#include "engine/EngineMessages.h"
#include "engine/FileNotes.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"

#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "script/CTavmereParser.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// Moves the caret to the block index the parser stored in the block (tagName names the block in a log line;
// null for the goto). The index counts in the file the block
// came from, which is the caret's file: the run step moves the index on before it dispatches, so this decides
// the next block.
//
// The parser gives every block of a scenario its index (one whose "/if" or "/loop" is missing is closed at the end
// of the file, and said so when the file is read). A block without one was built elsewhere (by Lua, or by the
// "tag" tag): the index would read as 0 and restart the file, which repeats it forever; the file goes on at its
// end instead, as if the block closed there.
void ContinueAtIndex(CTavmere &engine, const CScriptBlock &block, const char *tagName)
{
    CCaret &caret = engine.GetCaret();
    const CScriptBlock::AttributeMap &attributes = block.GetAttributes();
    const auto index = attributes.find(CTavmereParser::INDEX_ATTRIBUTE);
    if (index != attributes.end())
    {
        caret.m_index = DecimalToInt(index->second);
        return;
    }
    const auto file = engine.GetScenarios().find(caret.m_fileName);
    caret.m_index = file != engine.GetScenarios().end() ? static_cast<int32_t>(file->second.size()) : 0;
    const std::string message = engine.GameText(CTavmereParser::MSG_BLOCK_NOT_CLOSED);
    if (tagName != nullptr)
    {
        engine.LogAt(ERROR, engine.PlaceOf(block).WithTag(TagText(tagName)), "%s", message.c_str());
    }
    else
    {
        // The parser's own blocks carry no line of their own.
        engine.LogAt(ERROR, CPlace{engine.PlaceOf(block).file, CPlace::NO_LINE, std::string()}, "%s", message.c_str());
    }
}

} // namespace

void CTavmere::TagIf(CScriptBlock &block, bool /*replay*/)
{
    // An estimate that is absent or does not begin with a number counts as 0.
    static const std::string ESTIMATE = "estimate";
    if (DecimalToInt(block.GetAttribute(ESTIMATE)) != 0)
    {
        return;
    }
    ContinueAtIndex(*this, block, block.GetTagName().c_str());
}

void CTavmere::TagGoto(CScriptBlock &block, bool /*replay*/)
{
    // Gotos stand where a branch ends ("elseif", "else") and at "/loop".
    ContinueAtIndex(*this, block, nullptr);
}

void CTavmere::TagMacroadd(CScriptBlock &block, bool /*replay*/)
{
    const std::string &file = block.GetAttribute("file");
    if (std::find(m_macroFiles.begin(), m_macroFiles.end(), file) != m_macroFiles.end())
    {
        return;
    }
    // A loop over new names would grow the list, every save and every unknown tag's search without end.
    if (m_macroFiles.size() >= MACRO_FILE_LIMIT)
    {
        WarnAtPlace(CPlace{PlaceOf(block).file, block.GetLine(), TagText("macroadd", {{"file", file}})}, "macroadd",
                    "macroadd", "refused: the macro file list holds %zu files already", m_macroFiles.size());
        return;
    }
    m_macroFiles.push_back(file);
    // Listed whatever is there; but a file that is not found (a name the archive holds in another letter case,
    // say) would otherwise be heard of only as an unknown tag where its first macro is used.
    if (m_scenarios.count(file) != 0 || m_scenarios.count(file + ".iet") != 0)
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
                                                               : MissingFileNote(*this, file, {"iet"});
    LogAt(ERROR, TagPlaceOf(block, {{"file", file}}), "%s%s", GameText(MSG_SCENARIO_NOT_FOUND).c_str(),
          because.c_str());
}

void CTavmere::TagMacrodel(CScriptBlock &block, bool /*replay*/)
{
    const auto found = std::find(m_macroFiles.begin(), m_macroFiles.end(), block.GetAttribute("file"));
    if (found != m_macroFiles.end())
    {
        m_macroFiles.erase(found);
    }
}

} // namespace tavmere
