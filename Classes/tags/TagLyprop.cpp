// Display properties of a layer, of the whole picture ("!") or of a message layer ("~name"), and dragging a
// layer as if the player had pressed the button on it. Layer properties go to the prepared (back) state and
// show from the next flip; message layers, fixed layers, dragging and hit thresholds act at once.
#include "tags/CLayerTags.h"

#include "engine/CLayerRecords.h"
#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
#include "foundation/StringUtil.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/LayerProperties.h"
#include "tags/LayerTags.h"
#include "text/CLinkableTextLayer.h"

#include <memory>
#include <string>

namespace tavmere
{

void CLayerTags::TagLyprop(CScriptBlock &block, bool replay)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    const std::shared_ptr<CTavmereLayer> &root = stage->GetRootLayerSet();
    std::shared_ptr<CTavmereLayer> node = std::dynamic_pointer_cast<CTavmereLayer>(root->GetChild(id));
    if (!node && id == "!")
    {
        node = root;
    }
    if (node)
    {
        node->SetProperties(block.GetAttributes());
        if (block.HasAttribute("clickablethreshold"))
        {
            node->SetClickableThreshold(DecimalToInt(block.GetAttribute("clickablethreshold")));
        }
        if (block.HasAttribute("draggable"))
        {
            node->SetDraggable(block.GetAttribute("draggable") != "0");
        }
        if (block.HasAttribute("alpha"))
        {
            node->SetRestoreAlpha(DecimalToInt(block.GetAttribute("alpha")));
        }
    }
    else if (!id.empty() && id[0] == '~' && stage->GetMessageLayers().count(id.substr(1)) != 0)
    {
        const std::shared_ptr<CLinkableTextLayer> &layer = stage->GetMessageLayers()[id.substr(1)].layer;
        if (layer)
        {
            ApplyLayerProperties(layer, block.GetAttributes());
        }
    }
    else
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        m_context.LogAt(WARNING, mistakes.TagPlaceOf(block, {{"id", id}}), mistakes.GameText(MSG_LAYER_NOT_FOUND));
        return;
    }
    if (!replay)
    {
        // One record per id: later properties are merged into the first "lyprop" block.
        m_context.GetLayerRecords().Add(block, true);
    }
}

void CLayerTags::TagLydrag(CScriptBlock &block, bool /*replay*/)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    const std::shared_ptr<CLayerSet> node = stage->GetRootLayerSet()->GetChild(id);
    if (!node)
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        m_context.LogAt(WARNING, mistakes.TagPlaceOf(block, {{"id", id}}), mistakes.GameText(MSG_LAYER_NOT_FOUND));
        return;
    }
    // A layer that is not draggable, or a node that is not an image layer, ignores it.
    node->StartDrag();
}

} // namespace tavmere
