// The interface every animation in the engine exposes to the tween registry and to tween queues.
#pragma once

namespace tavmere
{

class ITween
{
public:
    virtual ~ITween() = default;

    // Advances the animation to the absolute millisecond time stamp now; true once it has ended, after which the
    // owner deletes it.
    virtual bool Update(unsigned int now) = 0;
    // Stops where it is: no final value, no completion callback.
    virtual void Cancel() = 0;
    // Jumps to the final value and runs the completion callback.
    virtual void Finish() = 0;
};

} // namespace tavmere
