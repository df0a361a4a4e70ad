// What the frame's status machine hands on to other parts of the engine while the backlog shows or the web request
// runs: the backlog's pages (the newest shown when it opens, a step each frame, the display closed) and one step of
// the request each frame. The engine owns one, over its backlog service and its request; a test double of the engine
// installs its own to stand in for them.
#pragma once

namespace tavmere
{

class IStatusSteps
{
public:
    virtual ~IStatusSteps() = default;

    // Backlog: true when no page can be shown (no layer, no pages), or, for a step, nothing lies in that direction.
    virtual bool ShowBacklogLastPage() = 0;
    virtual bool StepBacklog(bool back, bool forward) = 0;
    virtual void CloseBacklogLayer() = 0;
    // HTTP: one step of the request; true when it is over (finished, cancelled or none pending).
    virtual bool UpdateHttp() = 0;
};

} // namespace tavmere
