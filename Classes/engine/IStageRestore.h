// What restoring a saved game asks of the stage, its message layers and the backlog: the stage's part of a restore,
// which the engine's calls into the stage hold and the save's context passes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

class CFontProperty;
class CSerializer;

class IStageRestore
{
public:
    virtual ~IStageRestore() = default;

    // A message layer selected (mode 1 attaches it to the layer tree, 0 leaves it) as the current one; the current
    // one's text properties; a restored page's appearance tweens started (the "show" list), or with hidden its "hide"
    // list started and finished at once; a layer of the root layer set, when there is one of that name, made
    // invisible; the names of the message layers attached to the layer tree; the backlog written as a game-save
    // field, and read back (replace: into a new backlog that takes the old one's place; otherwise only read, to
    // check it).
    virtual void SelectMessageLayer(const std::string &name, int mode) = 0;
    virtual void SetMessageLayerFont(const CFontProperty &font) = 0;
    virtual void ReplayPageTweens(const std::string &layer, bool hidden) = 0;
    virtual void HideRootLayer(const std::string &path) = 0;
    virtual std::vector<std::string> GetAttachedMessageLayers() = 0;
    virtual void WriteBacklog(CSerializer &archive, uint32_t id) = 0;
    virtual void ReadBacklog(CSerializer &archive, uint32_t id, bool replace) = 0;
};

} // namespace tavmere
