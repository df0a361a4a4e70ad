// The event tags' handlers and their rows of the tag vocabulary. Layer handlers live with their layer and are
// recorded with it, "lyevent" keeping per layer and event only the records a restored game needs to bind the same
// handler in the same state again; the other handlers are part of the engine state a save keeps.
#include "tags/CEventTags.h"

#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerRecords.h"
#include "foundation/StringUtil.h"
#include "graphics/CLayerSet.h"
#include "script/CScriptBlock.h"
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

void RecordHandler(IEventTagContext &context, const CScriptBlock &block, ILayer::EVENT_TYPE type)
{
    if (AppendHandlerRecord(context.GetLayerRecords(), block, type))
    {
        context.Trace(context.GetMistakes().TagPlaceOf(block, {{"id", block.GetAttribute("id")}}),
                      "the oldest recorded handler of this event is dropped");
    }
}

// What follows "seton" or "delon" in the tag's name.
std::string EventKind(const CScriptBlock &block)
{
    return block.GetTagName().size() > 5 ? block.GetTagName().substr(5) : std::string();
}

// The node of the layer tree an event tag names; null when there is none.
std::shared_ptr<CLayerSet> EventNode(CLayerSet *root, const std::string &id)
{
    if (root == nullptr)
    {
        return nullptr;
    }
    return root->GetChild(id);
}

// A row's handler: a handler object on the family's context for the one tag.
template <void (CEventTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CEventTags, IEventTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CEventTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"lyevent"}, "TagLyevent", Run<&CEventTags::TagLyevent>, "id type mode penetration <event>"},
        {{"setonclick", "setonrollover", "setonrollout", "setondragin", "setondrag", "setondragout", "setonpush",
          "setonautomodein", "setonautomodeout", "setoncommandskipin", "setoncommandskipout", "setoncontrolskipin",
          "setoncontrolskipout", "setonhidein", "setonhideout", "setonbacklogin", "setonbacklogout", "setondirchg",
          "setonsoundfinish"},
         "TagSeton",
         Run<&CEventTags::TagSeton>,
         "id penetration key <event>"},
        {{"delonclick", "delonrollover", "delonrollout", "delondragin", "delondrag", "delondragout", "delonpush",
          "delonautomodein", "delonautomodeout", "deloncommandskipin", "deloncommandskipout", "deloncontrolskipin",
          "deloncontrolskipout", "delonhidein", "delonhideout", "delonbacklogin", "delonbacklogout", "delondirchg",
          "delonsoundfinish"},
         "TagDelon",
         Run<&CEventTags::TagDelon>,
         "id key"},
    };
    return rows;
}

void CEventTags::TagLyevent(CScriptBlock &block, bool replay)
{
    CLayerSet *const root = m_context.GetRootLayerSet();
    if (root == nullptr)
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    std::shared_ptr<CLayerSet> node = root->GetChild(id);
    ILayer::EVENT_TYPE type;
    if (!node || !LayerEventFromName(block.GetAttribute("type"), type))
    {
        return;
    }
    const bool imageLayer = node->GetKind() == CLayerSet::LAYER;
    const std::string &mode = block.GetAttribute("mode");
    CLayerRecords &layerRecords = m_context.GetLayerRecords();
    const CScriptBlock::AttributeMap typeKey = {{"type", block.GetAttribute("type")}};
    if (mode == "init")
    {
        // Only clicks and rollovers can be kept to one layer a frame; the other events reach every layer.
        const bool penetration = (type != ILayer::CLICK && type != ILayer::ROLLOVER) || (block.IsFlagOn("penetration"));
        SetLayerEventHandler(*node, type, m_context.MakeEventAction(type, penetration, block));
        if (imageLayer)
        {
            node->SetEventEnabled(type, true);
        }
        if (!replay)
        {
            layerRecords.RemoveKeyed(id, "lyevent", typeKey, true);
            layerRecords.GetLists()[id].push_back(block);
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
            layerRecords.RemoveKeyed(id, "lyevent", typeKey, true);
        }
    }
    else if (mode == "enable")
    {
        node->SetEventEnabled(type, true);
        if (!replay)
        {
            layerRecords.RemoveKeyed(id, "lyevent", {{"mode", "disable"}, {"type", typeKey.at("type")}}, true);
        }
    }
    else if (mode == "disable")
    {
        node->SetEventEnabled(type, false);
        if (!replay)
        {
            layerRecords.AddKeyed(block, {"mode", "type"}, true);
        }
    }
}

void CEventTags::TagSeton(CScriptBlock &block, bool replay)
{
    // A place given by its label alone belongs to the file that set the handler, not to the one that is current
    // when the event comes.
    if (!block.HasAttribute("file") && block.HasAttribute("label"))
    {
        block.SetAttribute("file", m_context.GetScenarioFile());
    }
    const std::string kind = EventKind(block);
    ILayer::EVENT_TYPE type;
    EVENT_BLOCK which;
    if (LayerEventFromName(kind, type))
    {
        const std::shared_ptr<CLayerSet> node = EventNode(m_context.GetRootLayerSet(), block.GetAttribute("id"));
        if (!node)
        {
            return;
        }
        const bool penetration = (type != ILayer::CLICK && type != ILayer::ROLLOVER) || (block.IsFlagOn("penetration"));
        SetLayerEventHandler(*node, type, m_context.MakeEventAction(type, penetration, block));
        if (!replay)
        {
            RecordHandler(m_context, block, type);
        }
    }
    else if (kind == "push")
    {
        const int key = DecimalToInt(block.GetAttribute("key"));
        if (IsKeyCode(key))
        {
            m_context.GetHandlers().push[key] = block;
        }
    }
    else if (kind == "soundfinish")
    {
        // Sound ends ride on the layer events: held back during waits like a click.
        const ILayer::EventHandler action = m_context.MakeEventAction(ILayer::CLICK, true, block);
        if (!block.HasAttribute("id"))
        {
            m_context.GetSound().GetMusic().SetFinishHandler(m_context.GetSound().GetMusicId(), action);
            return;
        }
        const int sound = m_context.GetSound().FindEffect(block.GetAttribute("id"));
        if (sound != 0)
        {
            m_context.GetSound().GetEffects().SetFinishHandler(sound, action);
        }
    }
    else if (ModeEventFromName(kind, which))
    {
        m_context.GetHandlers().modes[which] = block;
    }
    else if (kind == "dirchg")
    {
        m_context.GetHandlers().dirchg = block;
    }
}

void CEventTags::TagDelon(CScriptBlock &block, bool replay)
{
    const std::string kind = EventKind(block);
    ILayer::EVENT_TYPE type;
    EVENT_BLOCK which;
    if (LayerEventFromName(kind, type))
    {
        const std::shared_ptr<CLayerSet> node = EventNode(m_context.GetRootLayerSet(), block.GetAttribute("id"));
        if (!node)
        {
            return;
        }
        SetLayerEventHandler(*node, type, ILayer::EventHandler());
        if (!replay)
        {
            RecordHandler(m_context, block, type);
        }
    }
    else if (kind == "push")
    {
        m_context.GetHandlers().push.erase(DecimalToInt(block.GetAttribute("key")));
    }
    else if (kind == "soundfinish")
    {
        if (!block.HasAttribute("id"))
        {
            m_context.GetSound().GetMusic().ClearFinishHandler(m_context.GetSound().GetMusicId());
            return;
        }
        const int sound = m_context.GetSound().FindEffect(block.GetAttribute("id"));
        if (sound != 0)
        {
            m_context.GetSound().GetEffects().ClearFinishHandler(sound);
        }
    }
    else if (ModeEventFromName(kind, which))
    {
        m_context.GetHandlers().modes[which] = CScriptBlock();
    }
    else if (kind == "dirchg")
    {
        m_context.GetHandlers().dirchg = CScriptBlock();
    }
}

} // namespace tavmere
