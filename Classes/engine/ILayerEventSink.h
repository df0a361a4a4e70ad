// Where the actions that layers, sounds and tweens run hand the block of their handler: the engine, which runs it
// or holds it back while it waits for a transition.
#pragma once

#include "graphics/ILayer.h"

namespace tavmere
{

class CScriptBlock;

class ILayerEventSink
{
public:
    // A layer's mouse event (also a sound's end and a tween's end: type CLICK, penetration true).
    virtual void OnLayerEvent(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block) = 0;

protected:
    ~ILayerEventSink() = default;
};

} // namespace tavmere
