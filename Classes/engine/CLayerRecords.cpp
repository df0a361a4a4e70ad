// The layers' records: added, merged by keys and removed under a layer's id.
#include "engine/CLayerRecords.h"

#include "foundation/BoundedList.h"

namespace tavmere
{

void CLayerRecords::Add(const CScriptBlock &block, bool append)
{
    // With no keys, any record with the same tag name matches, so the block merges into the first
    // such record.
    AddKeyed(block, std::set<std::string>(), append);
}

void CLayerRecords::AddKeyed(const CScriptBlock &block, const std::set<std::string> &keys, bool append)
{
    // A block without an id is not recorded.
    if (!block.HasAttribute("id"))
    {
        return;
    }
    // operator[] creates an empty list for an id seen for the first time.
    BlockList &records = m_lists[block.GetAttribute("id")];
    for (CScriptBlock &recorded : records)
    {
        if (recorded.GetTagName() != block.GetTagName())
        {
            continue;
        }
        bool matches = true;
        for (const std::string &key : keys)
        {
            // A key missing from either block fails the match, so keyed blocks merge only where
            // every key holds equal values in both.
            if (!recorded.HasAttribute(key) || !block.HasAttribute(key) ||
                recorded.GetAttribute(key) != block.GetAttribute(key))
            {
                matches = false;
                break;
            }
        }
        if (matches)
        {
            // The recorded block keeps its place and line; attributes the new block lacks stay.
            for (const auto &attribute : block.GetAttributes())
            {
                recorded.SetAttribute(attribute.first, attribute.second);
            }
            return;
        }
    }
    // Without append, an unmatched block is dropped.
    if (append)
    {
        // A loop that keeps adding (animation frames, events, edits) must not grow the save without end.
        const std::string list =
            records.size() < LAYER_RECORD_LIMIT ? std::string() : "layer records of " + block.GetAttribute("id");
        AppendBounded(records, block, LAYER_RECORD_LIMIT, list.c_str());
    }
}

void CLayerRecords::Remove(const std::string &id, const std::string &tagName, bool all)
{
    RemoveKeyed(id, tagName, CScriptBlock::AttributeMap(), all);
}

void CLayerRecords::RemoveKeyed(const std::string &id, const std::string &tagName,
                                const CScriptBlock::AttributeMap &keys, bool all)
{
    // An unknown id gets an empty list, which stays after the call.
    BlockList &records = m_lists[id];
    for (auto recorded = records.begin(); recorded != records.end();)
    {
        // The tag name must match, and so must each key's value; with no keys, every record of
        // that tag matches.
        bool matches = recorded->GetTagName() == tagName;
        for (auto key = keys.begin(); matches && key != keys.end(); ++key)
        {
            matches = recorded->HasAttribute(key->first) && recorded->GetAttribute(key->first) == key->second;
        }
        if (!matches)
        {
            ++recorded;
            continue;
        }
        // erase returns the next element, so the loop moves on without an increment; without all,
        // only the first match is removed.
        recorded = records.erase(recorded);
        if (!all)
        {
            return;
        }
    }
}

} // namespace tavmere
