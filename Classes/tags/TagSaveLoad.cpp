// The "save" and "load" tags. Both are thin: the files, their fields and the restoring belong to the save data.
// Neither records anything for replay.
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"

namespace tavmere
{

void CTavmere::TagSave(CScriptBlock &block, bool /*replay*/)
{
    // An empty name counts as given (and is refused by the save data with a log line).
    if (block.HasAttribute("file"))
    {
        m_saveData->SaveGame(block.GetAttribute("file"), true);
    }
    SaveSystemData(true);
}

void CTavmere::TagLoad(CScriptBlock &block, bool replay)
{
    // The global and system values on disk must be current: the load reads them back into the restored game.
    SaveSystemData(true);
    if (m_saveData->Load(block.GetAttribute("file")))
    {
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
