// The "save" and "load" tags. Both are thin: the files, their fields and the restoring belong to the save data.
// Neither records anything for replay, and neither begins once the player asked to quit: a game that saves or
// loads in a loop would hold the quit for as many slow files as the frame reaches (the close writes the autosave).
#include "tags/CSystemTags.h"

#include "engine/CMistake.h"
#include "engine/CTavmereNames.h"
#include "platform/QuitRequest.h"

namespace tavmere
{

void CSystemTags::TagSave(CScriptBlock &block, bool /*replay*/)
{
    if (platform::IsQuitRequested())
    {
        m_context.LogAt(TRACE, m_context.PlaceOf(block).WithTag("[save]"), "not begun: the player quit");
        return;
    }
    // An empty name counts as given (and is refused by the save data with a log line).
    if (block.HasAttribute("file"))
    {
        m_context.SaveGame(block.GetAttribute("file"));
    }
    m_context.SaveSystemData();
}

void CSystemTags::TagLoad(CScriptBlock &block, bool replay)
{
    if (platform::IsQuitRequested())
    {
        m_context.LogAt(TRACE, m_context.PlaceOf(block).WithTag("[load]"), "not begun: the player quit");
        return;
    }
    // The global and system values on disk must be current: the load reads them back into the restored game.
    m_context.SaveSystemData();
    // A save that is not there, or no save of this engine, is told here: the save data reads quietly at the start,
    // where a first run has written none yet.
    std::string quiet;
    const std::string &file = block.GetAttribute("file");
    if (m_context.LoadGame(file, quiet))
    {
        if (!quiet.empty())
        {
            ITagMistakes &mistakes = m_context.GetMistakes();
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", file}}),
                                 "save file not read: " + file + " (" + quiet + ")");
        }
        return;
    }
    // The transition parameters of the tag reveal the restored screen; without them it shows in the next frame
    // (the restored layers were built on the prepared pages).
    if (!block.HasAttribute("type") || !m_context.RunTag("trans", block, replay))
    {
        m_context.FlipStage();
    }
}

} // namespace tavmere
