// A digest of what the display tree will draw, gathered while the stage updates it, so that a frame identical to
// the one already on screen is neither drawn nor presented. Every object updated adds its place, alpha, mode and
// clip; objects that draw from more than that (pixels, a time) add it themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavmere
{

class CFrameSignature
{
public:
    // Starts a new digest (the stage, before its update pass).
    static void Begin();
    static void Add(const void *data, size_t size);
    template <class T> static void AddValue(const T &value) { Add(&value, sizeof value); }
    // An object whose picture follows the clock (an animation, a playing movie) adds the time through this: the
    // digest then changes every frame, and the frame is known to move by itself (no input needed for a change).
    static void AddClock(uint32_t now);
    static uint64_t Get();
    // Whether anything added since Begin follows the clock.
    static bool IsMoving();

    // While pixels are only read (the stage's draw pass, a hit test) the locks taken must not count as changes of
    // them. Writes made meanwhile show through a commit (a movie frame, a transition's prepared picture). Nests.
    class CWalk
    {
    public:
        CWalk();
        ~CWalk();
        CWalk(const CWalk &) = delete;
        CWalk &operator=(const CWalk &) = delete;
    };
    static bool IsWalking();
};

} // namespace tavmere
