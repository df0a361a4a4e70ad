// The layer events' names, a handler's binding on the layer tree and the bounded records of the handler tags.
#include "tags/LayerEvents.h"

#include "engine/CLayerRecords.h"
#include "foundation/BoundedList.h"
#include "graphics/CLayerSet.h"

namespace tavmere
{

namespace
{

const char *const EVENT_NAMES[ILayer::EVENT_COUNT] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};

// Blocks of one event kept per layer before the oldest goes, well inside the limit of the whole list: replaying them
// in order leaves the last one's handler bound, so dropping the oldest changes nothing that a restored game shows,
// and a loop of handler tags never pushes the block that made the layer out of the list.
constexpr size_t MAX_RECORDS_PER_EVENT = 16;

// The event of a recorded "seton..." or "delon..." block; false for other tags.
bool HandlerRecordEvent(const std::string &tagName, ILayer::EVENT_TYPE &type)
{
    if (tagName.compare(0, 5, "seton") != 0 && tagName.compare(0, 5, "delon") != 0)
    {
        return false;
    }
    return LayerEventFromName(tagName.substr(5), type);
}

} // namespace

bool LayerEventFromName(const std::string &name, ILayer::EVENT_TYPE &type)
{
    for (int i = 0; i < ILayer::EVENT_COUNT; ++i)
    {
        if (name == EVENT_NAMES[i])
        {
            type = static_cast<ILayer::EVENT_TYPE>(i);
            return true;
        }
    }
    return false;
}

void SetLayerEventHandler(CLayerSet &node, ILayer::EVENT_TYPE type, const ILayer::EventHandler &handler)
{
    if (node.GetKind() != CLayerSet::GROUP)
    {
        node.SetEventHandler(type, handler);
        return;
    }
    for (const auto &child : node.GetChildren())
    {
        SetLayerEventHandler(*child.second, type, handler);
    }
    if (node.HasBackChildren())
    {
        for (const auto &child : node.GetBackChildren())
        {
            SetLayerEventHandler(*child.second, type, handler);
        }
    }
}

bool AppendHandlerRecord(CLayerRecords &layerRecords, const CScriptBlock &block, ILayer::EVENT_TYPE type)
{
    const std::string &id = block.GetAttribute("id");
    CLayerRecords::BlockList &records = layerRecords.GetLists()[id];
    const std::string list = "layer records of " + id;
    AppendBounded(records, block, LAYER_RECORD_LIMIT, list.c_str());
    size_t count = 0;
    for (const CScriptBlock &recorded : records)
    {
        ILayer::EVENT_TYPE recordedType;
        if (HandlerRecordEvent(recorded.GetTagName(), recordedType) && recordedType == type)
        {
            ++count;
        }
    }
    if (count <= MAX_RECORDS_PER_EVENT)
    {
        return false;
    }
    for (auto it = records.begin(); it != records.end(); ++it)
    {
        ILayer::EVENT_TYPE recordedType;
        if (HandlerRecordEvent(it->GetTagName(), recordedType) && recordedType == type)
        {
            records.erase(it);
            break;
        }
    }
    return true;
}

} // namespace tavmere
