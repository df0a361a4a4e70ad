// The interface of image layers: one surface with an optional mask and colour key, and mouse events
// (click, rollover, rollout and dragging) decided on the layer's visible pixels.
#pragma once

#include "graphics/IDisplayObject.h"

#include <functional>
#include <memory>

namespace tavmere
{

class ISurface;

class ILayer : public virtual IDisplayObject
{
public:
    // Fixed to int: types outside 0..5 reach the layer from scripts and are ignored there.
    enum EVENT_TYPE : int
    {
        CLICK = 0,
        ROLLOVER = 1,
        ROLLOUT = 2,
        DRAGIN = 3,
        DRAG = 4,
        DRAGOUT = 5,
    };
    static constexpr int EVENT_COUNT = 6;

    using EventHandler = std::function<void()>;

    virtual std::shared_ptr<ISurface> GetSurface() const = 0;
    virtual std::shared_ptr<ISurface> GetMask() const = 0;
    virtual int GetColorKey() const = 0;
    virtual int GetClickableThreshold() const = 0;
    virtual bool IsDraggable() const = 0;
    // Empty handler and false for types outside 0..5.
    virtual EventHandler GetEventHandler(EVENT_TYPE type) const = 0;
    virtual bool IsEventEnabled(EVENT_TYPE type) const = 0;
    virtual void SetSurface(const std::shared_ptr<ISurface> &surface) = 0;
    virtual void SetMask(const std::shared_ptr<ISurface> &mask) = 0;
    virtual void SetColorKey(int key) = 0;
    virtual void SetClickableThreshold(int threshold) = 0;
    virtual void SetDraggable(bool draggable) = 0;
    virtual void SetEventHandler(EVENT_TYPE type, const EventHandler &handler) = 0;
    virtual void SetEventEnabled(EVENT_TYPE type, bool enabled) = 0;
    virtual void StartDrag() = 0;
};

} // namespace tavmere
