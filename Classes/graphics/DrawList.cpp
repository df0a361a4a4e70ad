// Recorded frames, their comparison and their replay through a clip.
#include "graphics/DrawList.h"

#include "graphics/BlendKernels.h"
#include "graphics/DrawBands.h"
#include "graphics/ISurface.h"

#include <algorithm>
#include <functional>

namespace tavmere
{

namespace
{

// The one recording (the engine draws on one thread).
CDrawList *g_recording = nullptr;
const ISurface *g_recordingTarget = nullptr;

// The draw of a command, limited to clip when given (target pixels).
void Execute(ISurface &target, const CDrawCommand &command, const CRect *clip)
{
    if (!command.source)
        return;
    CBlitRect geometry = command.geometry;
    if (clip != nullptr)
    {
        const int64_t left = std::max<int64_t>(geometry.dstX, clip->GetX());
        const int64_t top = std::max<int64_t>(geometry.dstY, clip->GetY());
        const int64_t right =
            std::min<int64_t>(int64_t(geometry.dstX) + geometry.width, int64_t(clip->GetX()) + clip->GetWidth());
        const int64_t bottom =
            std::min<int64_t>(int64_t(geometry.dstY) + geometry.height, int64_t(clip->GetY()) + clip->GetHeight());
        if (right <= left || bottom <= top)
            return;
        geometry.srcX += static_cast<int>(left - geometry.dstX);
        geometry.srcY += static_cast<int>(top - geometry.dstY);
        geometry.dstX = static_cast<int>(left);
        geometry.dstY = static_cast<int>(top);
        geometry.width = static_cast<int>(right - left);
        geometry.height = static_cast<int>(bottom - top);
    }
    if (command.mask)
    {
        BlitLayerMasked(target, *command.source, *command.mask, geometry, command.layerMode, command.opacity,
                        command.colorKey);
        return;
    }
    BlitLayer(target, *command.source, geometry, command.layerMode, static_cast<BLIT_SOURCE>(command.sourceKind),
              command.opacity, command.colorKey);
}

int64_t Area(const CRect &rect)
{
    return int64_t(rect.GetWidth()) * rect.GetHeight();
}

// The smallest rectangle holding both.
CRect Bounding(const CRect &a, const CRect &b)
{
    return CRect(std::min(a.GetX(), b.GetX()), std::min(a.GetY(), b.GetY()), std::max(a.GetRight(), b.GetRight()),
                 std::max(a.GetBottom(), b.GetBottom()), false);
}

bool Overlap(const CRect &a, const CRect &b)
{
    return a.GetX() <= b.GetRight() && b.GetX() <= a.GetRight() && a.GetY() <= b.GetBottom() &&
           b.GetY() <= a.GetBottom();
}

} // namespace

void DrawOrRecord(ISurface &target, CDrawCommand command)
{
    if (CDrawList *list = CDrawList::RecordingFor(&target))
    {
        list->Add(std::move(command));
        return;
    }
    Execute(target, command, nullptr);
}

CDrawList::CRecording::CRecording(CDrawList &list, const ISurface *target)
{
    g_recording = &list;
    g_recordingTarget = target;
}

CDrawList::CRecording::~CRecording()
{
    g_recording = nullptr;
    g_recordingTarget = nullptr;
}

CDrawList *CDrawList::RecordingFor(const ISurface *target)
{
    return target != nullptr && target == g_recordingTarget ? g_recording : nullptr;
}

bool CDrawList::CEntry::operator==(const CEntry &other) const
{
    return hash == other.hash && source == other.source && sourceVersion == other.sourceVersion && mask == other.mask &&
           maskVersion == other.maskVersion &&
           std::equal(std::begin(values), std::end(values), std::begin(other.values));
}

CRect CDrawList::CEntry::Destination() const
{
    return CRect(values[0], values[1], values[2], values[3], true);
}

void CDrawList::Add(CDrawCommand command)
{
    if (!command.source || !command.geometry.valid || command.geometry.width <= 0 || command.geometry.height <= 0)
        return;
    CEntry entry;
    entry.source = command.source.get();
    entry.sourceVersion = command.source->GetShownVersion();
    if (command.mask)
    {
        entry.mask = command.mask.get();
        entry.maskVersion = command.mask->GetShownVersion();
    }
    const CBlitRect &g = command.geometry;
    const int values[10] = {g.dstX,          g.dstY,          g.width,           g.height,
                            g.srcX,          g.srcY,          command.layerMode, command.mask ? 0 : command.sourceKind,
                            command.opacity, command.colorKey};
    std::copy(std::begin(values), std::end(values), std::begin(entry.values));
    size_t hash = std::hash<const void *>()(entry.source) ^ (std::hash<uint64_t>()(entry.sourceVersion) * 31u);
    hash ^= std::hash<const void *>()(entry.mask) * 131u + entry.maskVersion;
    for (int value : entry.values)
        hash = hash * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(value));
    entry.hash = hash;
    m_entries.push_back(entry);
    m_nextOfHash.push_back(NO_PLACE);
    if (m_entries.size() * 2 > m_slots.size())
    {
        // Grown and filled again from the list, in order, so that every chain runs forward.
        m_slots.assign(std::max<size_t>(64, m_slots.size() * 2), CSlot());
        for (size_t place = 0; place < m_entries.size(); ++place)
            Index(place);
    }
    else
    {
        Index(m_entries.size() - 1);
    }
    m_commands.push_back(std::move(command));
}

size_t CDrawList::SlotOf(size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    // Every bit of the hash moves the slot: the low bits alone come from the low bits of the draw's values.
    const uint64_t mixed = (uint64_t(hash) ^ (uint64_t(hash) >> 32)) * 0x9E3779B97F4A7C15ull;
    size_t slot = static_cast<size_t>(mixed >> 32) & mask;
    while (m_slots[slot].first != NO_PLACE && m_slots[slot].hash != hash)
        slot = (slot + 1) & mask;
    return slot;
}

void CDrawList::Index(size_t place)
{
    m_nextOfHash[place] = NO_PLACE;
    CSlot &slot = m_slots[SlotOf(m_entries[place].hash)];
    if (slot.first == NO_PLACE)
    {
        slot.hash = m_entries[place].hash;
        slot.first = place;
    }
    else
    {
        m_nextOfHash[slot.last] = place;
    }
    slot.last = place;
}

void CDrawList::Clear()
{
    m_entries.clear();
    m_nextOfHash.clear();
    std::fill(m_slots.begin(), m_slots.end(), CSlot());
    m_commands.clear();
}

size_t CDrawList::NextEqual(const CEntry &entry, size_t from) const
{
    if (m_slots.empty())
        return NO_PLACE;
    for (size_t place = m_slots[SlotOf(entry.hash)].first; place != NO_PLACE; place = m_nextOfHash[place])
    {
        if (place >= from && m_entries[place] == entry)
            return place;
    }
    return NO_PLACE;
}

void CDrawList::ReleasePictures()
{
    m_commands.clear();
}

void CDrawList::Replay(ISurface &target, const CRect &clip) const
{
    const int64_t top = std::max(clip.GetY(), 0);
    const int64_t bottom = std::min<int64_t>(int64_t(clip.GetY()) + clip.GetHeight(), target.GetHeight());
    const int64_t left = clip.GetX();
    const int64_t right = int64_t(left) + clip.GetWidth();
    if (!clip.IsValid() || bottom <= top)
        return;
    // The draws that reach the part, in their order, with the rows they make in it. A part of a text page meets a
    // few of the page's hundreds of draws: the others are passed over once here, not once a band.
    struct CReach
    {
        uint32_t draw;
        int32_t from;
        int32_t to;
    };
    std::vector<CReach> reaching;
    reaching.reserve(m_commands.size());
    int64_t pixels = 0;
    for (size_t i = 0; i < m_commands.size(); ++i)
    {
        const CDrawCommand &command = m_commands[i];
        const CBlitRect &g = command.geometry;
        const int64_t from = std::max<int64_t>(g.dstY, top);
        const int64_t to = std::min<int64_t>(int64_t(g.dstY) + g.height, bottom);
        if (to <= from)
            continue;
        const int64_t width = std::min<int64_t>(int64_t(g.dstX) + g.width, right) - std::max<int64_t>(g.dstX, left);
        if (width <= 0 || !command.source)
            continue;
        pixels += width * (to - from);
        reaching.push_back(CReach{uint32_t(i), int32_t(from), int32_t(to)});
    }
    // One job for the whole part: in a shared frame each drawing thread is woken once and makes every draw in the
    // stripes it takes, instead of being woken once a draw. The job weighs the pixels its draws make.
    const int64_t rowPixels = pixels / (bottom - top);
    // Drawn a stripe at a time, each stripe makes only the draws that reach it, listed here in their order. A part
    // drawn in one band needs no list.
    const int64_t firstStripe = top / DRAW_STRIPE_ROWS;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> drawsByStripe;
    if (DrawFramesAreShared() || rowPixels >= DRAW_DEEP_ROW_PIXELS)
    {
        starts.assign(size_t((bottom - 1) / DRAW_STRIPE_ROWS - firstStripe + 2), 0);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const CReach &reach : reaching)
            {
                for (int64_t stripe = reach.from / DRAW_STRIPE_ROWS; stripe <= (reach.to - 1) / DRAW_STRIPE_ROWS;
                     ++stripe)
                {
                    const size_t place = size_t(stripe - firstStripe);
                    if (pass == 0)
                        ++starts[place + 1];
                    else
                        drawsByStripe[starts[place]++] = reach.draw;
                }
            }
            if (pass == 0)
            {
                for (size_t place = 1; place < starts.size(); ++place)
                    starts[place] += starts[place - 1];
                drawsByStripe.resize(starts.back());
            }
        }
        // The second pass moved each start to the next stripe's.
        for (size_t place = starts.size() - 1; place > 0; --place)
            starts[place] = starts[place - 1];
        starts[0] = 0;
    }
    DrawInBands(top, bottom - top, rowPixels, [&](int64_t first, int64_t end) {
        const CRect band(clip.GetX(), int(top + first), clip.GetWidth(), int(end - first), true);
        const int64_t stripe = (top + first) / DRAW_STRIPE_ROWS;
        if (starts.empty() || stripe != (top + end - 1) / DRAW_STRIPE_ROWS)
        {
            for (const CReach &reach : reaching)
                Execute(target, m_commands[reach.draw], &band);
            return;
        }
        const size_t place = size_t(stripe - firstStripe);
        for (uint32_t k = starts[place]; k < starts[place + 1]; ++k)
            Execute(target, m_commands[drawsByStripe[k]], &band);
    });
}

bool CDrawList::CoversWhole(const CRect &part) const
{
    if (!part.IsValid())
        return false;
    const int64_t left = part.GetX();
    const int64_t top = part.GetY();
    const int64_t right = left + part.GetWidth();
    const int64_t bottom = top + part.GetHeight();
    for (const CDrawCommand &command : m_commands)
    {
        const CBlitRect &g = command.geometry;
        if (!command.source || int64_t(g.dstX) + g.width <= left || right <= g.dstX ||
            int64_t(g.dstY) + g.height <= top || bottom <= g.dstY)
            continue;
        // The first draw there: only the plain copy writes every byte of the target whatever was under it.
        if (command.mask || command.layerMode != 0 || command.sourceKind != BLIT_SOURCE_OPAQUE ||
            command.opacity != 255)
            return false;
        ISurface &source = *command.source;
        if (source.GetBytesPerPixel() != 4 || source.GetLine(0) == nullptr || left < g.dstX || top < g.dstY ||
            right > int64_t(g.dstX) + g.width || bottom > int64_t(g.dstY) + g.height)
            return false;
        const int64_t sourceLeft = g.srcX + (left - g.dstX);
        const int64_t sourceTop = g.srcY + (top - g.dstY);
        return sourceLeft >= 0 && sourceTop >= 0 && sourceLeft + part.GetWidth() <= source.GetWidth() &&
               sourceTop + part.GetHeight() <= source.GetHeight();
    }
    return false;
}

std::vector<CRect> CDrawList::DamageSince(const CDrawList &previous, const CRect &bounds, size_t maxRects) const
{
    // The draws both lists make in the same order (a common subsequence, found greedily from the front) leave
    // their pixels as they were wherever nothing else changed; every other draw's place is damaged. A pixel
    // outside every damaged place is covered by the same draws in the same order in both frames.
    const std::vector<CEntry> &before = previous.m_entries;
    const std::vector<CEntry> &after = m_entries;
    std::vector<CRect> damage;
    auto damaged = [&](const CEntry &entry) {
        CRect part;
        part.SetIntersection(entry.Destination(), bounds);
        if (part.IsValid())
            AddDisjoint(damage, part, maxRects);
    };
    size_t i = 0, j = 0;
    while (i < before.size() && j < after.size())
    {
        if (before[i] == after[j])
        {
            ++i;
            ++j;
            continue;
        }
        // Skip to the nearer of the two draws' next appearance in the other list; neither appears: both differ.
        const size_t k = previous.NextEqual(after[j], i);
        const size_t l = NextEqual(before[i], j);
        if (k == SIZE_MAX && l == SIZE_MAX)
        {
            damaged(before[i++]);
            damaged(after[j++]);
        }
        else if (l == SIZE_MAX || (k != SIZE_MAX && k - i <= l - j))
        {
            while (i < k)
                damaged(before[i++]);
        }
        else
        {
            while (j < l)
                damaged(after[j++]);
        }
    }
    while (i < before.size())
        damaged(before[i++]);
    while (j < after.size())
        damaged(after[j++]);
    return damage;
}

void CDrawList::AddDisjoint(std::vector<CRect> &rects, CRect rect, size_t maxRects)
{
    if (!rect.IsValid())
        return;
    for (;;)
    {
        // A rectangle that meets one of the set takes it in, and the grown one is checked again.
        const auto met = std::find_if(rects.begin(), rects.end(), [&](const CRect &r) { return Overlap(r, rect); });
        if (met != rects.end())
        {
            // Inside one of the set (most of the draws of a changed page): that one is what the merge below
            // would make, and it meets no other, so it only moves to the end.
            if (met->GetX() <= rect.GetX() && met->GetY() <= rect.GetY() && rect.GetRight() <= met->GetRight() &&
                rect.GetBottom() <= met->GetBottom())
            {
                std::rotate(met, met + 1, rects.end());
                return;
            }
            rect = Bounding(rect, *met);
            rects.erase(met);
            continue;
        }
        if (rects.size() < std::max<size_t>(maxRects, 1))
        {
            rects.push_back(rect);
            return;
        }
        // Too many: the one it grows least with takes it in.
        auto best = rects.begin();
        int64_t bestGrowth = INT64_MAX;
        for (auto r = rects.begin(); r != rects.end(); ++r)
        {
            const int64_t growth = Area(Bounding(*r, rect)) - Area(*r) - Area(rect);
            if (growth < bestGrowth)
            {
                bestGrowth = growth;
                best = r;
            }
        }
        rect = Bounding(rect, *best);
        rects.erase(best);
    }
}

} // namespace tavmere
