// What the backlog tags set and the engine reads when the player opens the backlog: the message layer it shows on,
// whether pages are written and keep their fonts, whether the player may open it, the layers it hides and each
// message layer's indicator. Saved with every game: the settings write and read their run of a game save's fields.
#pragma once

#include "engine/MessageLayerRecords.h"

#include <map>
#include <set>
#include <string>

namespace tavmere
{

class CSerializer;

struct CBacklogSettings
{
    std::string layer = "backlog";
    bool write = true;
    bool includeFont = true;
    bool allowed = false;
    std::set<std::string> hide;
    // Per message layer, the indicator shown while the backlog is open.
    std::map<std::string, CIconInfo> icons;

    // Back to a new game's settings.
    void Reset() { *this = CBacklogSettings(); }

    // The run of a game save's fields (CSaveFields.h), in the order of the members; an absent field keeps its member.
    void Save(CSerializer &archive) const;
    void Load(CSerializer &archive);
};

} // namespace tavmere
