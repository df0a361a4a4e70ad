// The layer event tag: binds the tag's own block as the handler of a mouse event of a layer, removes it, or
// switches the event on and off, and keeps per layer and event only the records a restored game needs to bind the
// same handler in the same state again.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "graphics/CTavmereLayer.h"
#include "tags/LayerEvents.h"

#include <string>

namespace tavmere
{

void CTavmere::TagLyevent(CScriptBlock &block, bool replay)
{
    if (!m_stage || !m_stage->GetRootLayerSet())
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    std::shared_ptr<CLayerSet> node = m_stage->GetRootLayerSet()->GetChild(id);
    ILayer::EVENT_TYPE type;
    if (!node || !LayerEventFromName(block.GetAttribute("type"), type))
    {
        return;
    }
    const bool imageLayer = node->GetKind() == CLayerSet::LAYER;
    const std::string &mode = block.GetAttribute("mode");
    const CScriptBlock::AttributeMap typeKey = {{"type", block.GetAttribute("type")}};
    if (mode == "init")
    {
        // Only clicks and rollovers can be kept to one layer a frame; the other events reach every layer.
        const bool penetration = (type != ILayer::CLICK && type != ILayer::ROLLOVER) || (block.IsFlagOn("penetration"));
        SetLayerEventHandler(*node, type, MakeLayerEventAction(*this, type, penetration, block));
        if (imageLayer)
        {
            node->SetEventEnabled(type, true);
        }
        if (!replay)
        {
            m_saveData->RemoveLayerRecordsKeyed(id, "lyevent", typeKey, true);
            m_saveData->GetLayerRecords()[id].push_back(block);
        }
    }
    else if (mode == "reset")
    {
        SetLayerEventHandler(*node, type, ILayer::EventHandler());
        if (imageLayer)
        {
            node->SetEventEnabled(type, true);
        }
        if (!replay)
        {
            m_saveData->RemoveLayerRecordsKeyed(id, "lyevent", typeKey, true);
        }
    }
    else if (mode == "enable")
    {
        node->SetEventEnabled(type, true);
        if (!replay)
        {
            m_saveData->RemoveLayerRecordsKeyed(id, "lyevent", {{"mode", "disable"}, {"type", typeKey.at("type")}},
                                                true);
        }
    }
    else if (mode == "disable")
    {
        node->SetEventEnabled(type, false);
        if (!replay)
        {
            m_saveData->AddLayerRecordKeyed(block, {"mode", "type"}, true);
        }
    }
}

} // namespace tavmere
