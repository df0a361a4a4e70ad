// A software frame as the list of the blits that make it, recorded before any is made. Compared with the list of
// the frame on screen it tells which parts of the screen can have changed, and only those are drawn and shown
// again: a page typed out costs the area of its new characters, not the whole screen.
#pragma once

#include "foundation/CBlitRect.h"
#include "foundation/CRect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavmere
{

class ISurface;

// One layer draw: a picture (through a mask of its size, when given) blended onto the target.
struct CDrawCommand
{
    std::shared_ptr<ISurface> source;
    std::shared_ptr<ISurface> mask;
    CBlitRect geometry;
    int layerMode = 0;
    // A BLIT_SOURCE (ignored for a masked draw).
    int sourceKind = 0;
    int opacity = 255;
    int colorKey = 0;
};

// Makes the draw on target now, or adds it to the list recording draws to target.
void DrawOrRecord(ISurface &target, CDrawCommand command);

class CDrawList
{
public:
    // While a recording lives, draws to its target are kept in the list instead of being made. One at a time.
    class CRecording
    {
    public:
        CRecording(CDrawList &list, const ISurface *target);
        ~CRecording();
        CRecording(const CRecording &) = delete;
        CRecording &operator=(const CRecording &) = delete;
    };
    // The list recording draws to target, or null.
    static CDrawList *RecordingFor(const ISurface *target);

    void Add(CDrawCommand command);
    void Clear();

    // The parts of the target where this list's picture can differ from the one previous drew onto the same
    // pixels: the places of the draws that are not in both lists in the same order. The rectangles do not
    // overlap (a part drawn twice would blend twice) and are at most maxRects; bounds cuts them to the target.
    std::vector<CRect> DamageSince(const CDrawList &previous, const CRect &bounds, size_t maxRects) const;
    // Makes every draw onto target, cut to clip.
    void Replay(ISurface &target, const CRect &clip) const;
    // True when the first draw that reaches part copies a picture without alpha, byte for byte, over all of it
    // (a background): nothing under it can show, so part need not be cleared before a replay.
    bool CoversWhole(const CRect &part) const;
    // Lets go of the pictures once the frame is drawn; what the next frame's list is compared with stays.
    void ReleasePictures();

    // Joins a rectangle into a set of disjoint rectangles of at most maxRects, merging where they overlap or
    // where there would be too many.
    static void AddDisjoint(std::vector<CRect> &rects, CRect rect, size_t maxRects);

private:
    // What decides the pixels a draw makes, without owning anything: pictures are named by address and the
    // version of their pixels, which no other picture of the run shares.
    struct CEntry
    {
        const void *source = nullptr;
        uint64_t sourceVersion = 0;
        const void *mask = nullptr;
        uint64_t maskVersion = 0;
        int values[10] = {};
        size_t hash = 0;

        bool operator==(const CEntry &other) const;
        CRect Destination() const;
    };

    // The first and last draw of one hash; first is NO_PLACE in an empty slot.
    struct CSlot
    {
        size_t hash = 0;
        size_t first = NO_PLACE;
        size_t last = NO_PLACE;
    };
    static constexpr size_t NO_PLACE = SIZE_MAX;

    // The next equal draw at or after a place in the list.
    size_t NextEqual(const CEntry &entry, size_t from) const;
    // The slot of a hash: its own, or the empty one where it would go.
    size_t SlotOf(size_t hash) const;
    // Links the draw at a place into the chain of its hash.
    void Index(size_t place);

    std::vector<CEntry> m_entries;
    // Where the draws of each hash stand in the list, in order: kept as the list is recorded, so that the list
    // on screen is not indexed again when the next frame is compared with it. An open-addressed table of the
    // hashes (a power of two, at most half full) with, for each draw, the place of the next draw of its hash;
    // both keep their memory from frame to frame.
    std::vector<CSlot> m_slots;
    std::vector<size_t> m_nextOfHash;
    std::vector<CDrawCommand> m_commands;
};

} // namespace tavmere
