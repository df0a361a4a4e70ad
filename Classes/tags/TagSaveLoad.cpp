// The "save" and "load" tags. Both are thin: the files, their fields and the restoring belong to the save data.
// Neither records anything for replay, and neither begins once the player asked to quit: a game that saves or
// loads in a loop would hold the quit for as many slow files as the frame reaches (the close writes the autosave).
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "platform/QuitRequest.h"

namespace tavmere
{

void CTavmere::TagSave(CScriptBlock &block, bool /*replay*/)
{
    if (platform::IsQuitRequested())
    {
        LogAt(TRACE, PlaceOf(block).WithTag("[save]"), "not begun: the player quit");
        return;
    }
    // An empty name counts as given (and is refused by the save data with a log line).
    if (block.HasAttribute("file"))
    {
        m_saveData->SaveGame(block.GetAttribute("file"), true);
    }
    SaveSystemData(true);
}

void CTavmere::TagLoad(CScriptBlock &block, bool replay)
{
    if (platform::IsQuitRequested())
    {
        LogAt(TRACE, PlaceOf(block).WithTag("[load]"), "not begun: the player quit");
        return;
    }
    // The global and system values on disk must be current: the load reads them back into the restored game.
    SaveSystemData(true);
    // A save that is not there, or no save of this engine, is told here: the save data reads quietly at the start,
    // where a first run has written none yet.
    std::string quiet;
    const std::string &file = block.GetAttribute("file");
    if (m_saveData->Load(file, &quiet))
    {
        if (!quiet.empty())
        {
            LogAt(ERROR, TagPlaceOf(block, {{"file", file}}), "save file not read: %s (%s)", file.c_str(),
                  quiet.c_str());
        }
        return;
    }
    // The transition parameters of the tag reveal the restored screen; without them it shows in the next frame
    // (the restored layers were built on the prepared pages).
    auto trans = block.HasAttribute("type") ? m_tagTable.find("trans") : m_tagTable.end();
    if (trans != m_tagTable.end())
    {
        trans->second(block, replay);
    }
    else
    {
        FlipStage();
    }
}

} // namespace tavmere
