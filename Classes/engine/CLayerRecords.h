// The layers' records of a game: under each layer's id, the blocks that made and changed it, which a restored game
// runs again. The layer, event and backlog tags keep them; a game save writes and reads them as one field.
#pragma once

#include "script/CScriptBlock.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{

class CLayerRecords
{
public:
    using BlockList = std::vector<CScriptBlock>;
    using BlockListMap = std::map<std::string, BlockList>;

    BlockListMap &GetLists() { return m_lists; }
    const BlockListMap &GetLists() const { return m_lists; }
    void Clear() { m_lists.clear(); }

    // Under the block's "id" (a block without one is not recorded). The first recorded block of the same tag whose
    // attributes of every key equal the new block's takes the new block's attributes (no keys: the first block of
    // that tag); without such a block the new one is appended when append is true, the list bounded.
    void Add(const CScriptBlock &block, bool append);
    void AddKeyed(const CScriptBlock &block, const std::set<std::string> &keys, bool append);
    // Erases the first recorded block of the id with that tag and every given attribute value; with all, every
    // such block.
    void Remove(const std::string &id, const std::string &tagName, bool all);
    void RemoveKeyed(const std::string &id, const std::string &tagName, const CScriptBlock::AttributeMap &keys,
                     bool all);

private:
    BlockListMap m_lists;
};

} // namespace tavmere
