// A timed sequence of display objects: each frame shows from its start time until the next one's,
// counted from the moment the animation was started; an empty frame marks where it starts over.
#pragma once

#include "graphics/CDisplayObject.h"

#include <cstdint>
#include <map>
#include <memory>

namespace tavmere
{

class CAnimationLayer : public CDisplayObject
{
public:
    using FrameMap = std::map<uint32_t, std::shared_ptr<IDisplayObject>>;

    CAnimationLayer() = default;
    ~CAnimationLayer() override = default;

    // Extent of the frame at time 0 (in its own coordinates); without it left/top and size 0.
    int GetRight() const override;
    int GetBottom() const override;
    int GetWidth() const override;
    int GetHeight() const override;

    // Shares the frame objects with this animation.
    IDisplayObject *Clone(bool copyProperties) const override;

    // Drops every frame, restarts the clock and stores the frame at time 0.
    virtual void Start(const std::shared_ptr<IDisplayObject> &firstFrame);
    // Stores (or replaces) a frame at timeMs since the start; an empty pointer is the loop entry.
    virtual void AddFrame(const std::shared_ptr<IDisplayObject> &frame, uint32_t timeMs);
    virtual FrameMap &GetFrames() { return m_frames; }

    uint32_t GetStartTime() const { return m_startTime; }

    void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    // Which frame shows follows the clock: a shown animation is drawn every frame.
    void AddToFrameSignature(float alpha) const override;

private:
    const IDisplayObject *FirstFrame() const;

    FrameMap m_frames;
    uint32_t m_startTime = 0;
};

} // namespace tavmere
