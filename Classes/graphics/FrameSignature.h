// A digest of what the display tree will draw, gathered while the stage updates it, so that a frame identical to
// the one already on screen is neither drawn nor presented. Every object updated adds its place, alpha, mode and
// clip; objects that draw from more than that (pixels, a time) add it themselves.
// Every change to what the digest is made of is also counted, so that a stage whose tree neither changed nor follows
// the clock keeps its last digest instead of gathering the same one again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavmere
{

class CFrameSignature
{
public:
    // Starts a new digest (the stage, before its update pass): the update pass adds to it until End.
    static void Begin();
    static void End();
    // An update pass made outside Begin and End (a stage that keeps its digest) adds nothing.
    static bool IsGathering();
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

    // Counts the changes of anything a digest is made of: a display property, an object made, copied or dropped,
    // a tree's children or pages, the pixels of any surface. A count equal to the one taken before the last
    // digest says the tree would give that digest again. Any thread may count (a surface written elsewhere): a
    // change counted after the write is seen by whoever sees the count.
    static void NoteChange();
    static uint64_t GetChangeCount();
};

// A member that counts the making, copying and dropping of its owner as changes (a display object entering or
// leaving a tree shows as one of these, whatever container holds it).
class CChangeNote
{
public:
    CChangeNote() { CFrameSignature::NoteChange(); }
    CChangeNote(const CChangeNote &) { CFrameSignature::NoteChange(); }
    CChangeNote &operator=(const CChangeNote &)
    {
        CFrameSignature::NoteChange();
        return *this;
    }
    ~CChangeNote() { CFrameSignature::NoteChange(); }
};

} // namespace tavmere
