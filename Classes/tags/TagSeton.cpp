// The event handler tags: "seton..." keeps the tag's own block as the handler of a layer's mouse event, a pressed
// key, the end of a sound or a change of the engine's modes, and "delon..." takes it away again. Layer handlers
// live with their layer and are recorded with it; the others are part of the engine state a save keeps.
#include "engine/CTavmere.h"

#include "engine/CEngineSound.h"
#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "foundation/StringUtil.h"
#include "graphics/CTavmereLayer.h"
#include "sound/CSoundManager.h"
#include "tags/LayerEvents.h"

#include <string>

namespace tavmere
{

namespace
{

// The mode events, by the name that follows "seton" or "delon", in the order of the engine's event blocks.
const char *const MODE_EVENT_NAMES[EVENT_BLOCK_COUNT] = {
    "automodein",     "automodeout", "commandskipin", "commandskipout", "controlskipin",
    "controlskipout", "hidein",      "hideout",       "backlogin",      "backlogout",
};

bool ModeEventFromName(const std::string &name, EVENT_BLOCK &which)
{
    for (int i = 0; i < EVENT_BLOCK_COUNT; ++i)
    {
        if (name == MODE_EVENT_NAMES[i])
        {
            which = static_cast<EVENT_BLOCK>(i);
            return true;
        }
    }
    return false;
}

// Key codes index the input's key table.
bool IsKeyCode(int key)
{
    return key >= 0 && key < 256;
}

void RecordHandler(CTavmere &engine, CSaveData &saveData, const CScriptBlock &block, ILayer::EVENT_TYPE type)
{
    if (AppendHandlerRecord(saveData, block, type))
    {
        engine.LogAt(TRACE, engine.TagPlaceOf(block, {{"id", block.GetAttribute("id")}}),
                     "the oldest recorded handler of this event is dropped");
    }
}

// What follows "seton" or "delon" in the tag's name.
std::string EventKind(const CScriptBlock &block)
{
    return block.GetTagName().size() > 5 ? block.GetTagName().substr(5) : std::string();
}

// The node of the layer tree an event tag names; null when there is none.
std::shared_ptr<CLayerSet> EventNode(CStage *stage, const std::string &id)
{
    if (stage == nullptr || !stage->GetRootLayerSet())
    {
        return nullptr;
    }
    return stage->GetRootLayerSet()->GetChild(id);
}

} // namespace

void CTavmere::TagSeton(CScriptBlock &block, bool replay)
{
    // A place given by its label alone belongs to the file that set the handler, not to the one that is current
    // when the event comes.
    if (!block.HasAttribute("file") && block.HasAttribute("label"))
    {
        block.SetAttribute("file", m_caret.m_fileName);
    }
    const std::string kind = EventKind(block);
    ILayer::EVENT_TYPE type;
    EVENT_BLOCK which;
    if (LayerEventFromName(kind, type))
    {
        const std::shared_ptr<CLayerSet> node = EventNode(m_stage.get(), block.GetAttribute("id"));
        if (!node)
        {
            return;
        }
        const bool penetration = (type != ILayer::CLICK && type != ILayer::ROLLOVER) || (block.IsFlagOn("penetration"));
        SetLayerEventHandler(*node, type, MakeLayerEventAction(*this, type, penetration, block));
        if (!replay)
        {
            RecordHandler(*this, *m_saveData, block, type);
        }
    }
    else if (kind == "push")
    {
        const int key = DecimalToInt(block.GetAttribute("key"));
        if (IsKeyCode(key))
        {
            m_pushEvents[key] = block;
        }
    }
    else if (kind == "soundfinish")
    {
        // Sound ends ride on the layer events: held back during waits like a click.
        const ILayer::EventHandler action = MakeLayerEventAction(*this, ILayer::CLICK, true, block);
        if (!block.HasAttribute("id"))
        {
            m_sound->GetMusic().SetFinishHandler(m_sound->GetMusicId(), action);
            return;
        }
        const int sound = m_sound->FindEffect(block.GetAttribute("id"));
        if (sound != 0)
        {
            m_sound->GetEffects().SetFinishHandler(sound, action);
        }
    }
    else if (ModeEventFromName(kind, which))
    {
        m_eventBlocks[which] = block;
    }
    else if (kind == "dirchg")
    {
        m_dirchgBlock = block;
    }
}

void CTavmere::TagDelon(CScriptBlock &block, bool replay)
{
    const std::string kind = EventKind(block);
    ILayer::EVENT_TYPE type;
    EVENT_BLOCK which;
    if (LayerEventFromName(kind, type))
    {
        const std::shared_ptr<CLayerSet> node = EventNode(m_stage.get(), block.GetAttribute("id"));
        if (!node)
        {
            return;
        }
        SetLayerEventHandler(*node, type, ILayer::EventHandler());
        if (!replay)
        {
            RecordHandler(*this, *m_saveData, block, type);
        }
    }
    else if (kind == "push")
    {
        m_pushEvents.erase(DecimalToInt(block.GetAttribute("key")));
    }
    else if (kind == "soundfinish")
    {
        if (!block.HasAttribute("id"))
        {
            m_sound->GetMusic().ClearFinishHandler(m_sound->GetMusicId());
            return;
        }
        const int sound = m_sound->FindEffect(block.GetAttribute("id"));
        if (sound != 0)
        {
            m_sound->GetEffects().ClearFinishHandler(sound);
        }
    }
    else if (ModeEventFromName(kind, which))
    {
        m_eventBlocks[which] = CScriptBlock();
    }
    else if (kind == "dirchg")
    {
        m_dirchgBlock = CScriptBlock();
    }
}

} // namespace tavmere
