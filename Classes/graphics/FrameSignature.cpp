// The frame digest: a 64-bit multiply-and-shift hash (FNV-1a for the last bytes of each addition) over everything
// added since the last Begin (the stage updates on the game's thread).
#include "graphics/FrameSignature.h"

#include <atomic>
#include <cstring>

namespace tavmere
{

namespace
{

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;
constexpr uint64_t kWordMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t g_digest = kOffsetBasis;
bool g_moving = false;
bool g_gathering = false;
std::atomic<uint64_t> g_changes{0};
// The changes counted on the thread that gathers the digests (the game's, which alone changes the display tree):
// written by that thread only, so counted without a locked add (a skip counts hundreds of changes a page, one for
// each glyph placed). Other threads (a surface written elsewhere) count in g_changes.
std::atomic<uint64_t> g_ownChanges{0};
thread_local bool t_gathers = false;
// Read by the drawing threads too: the draws of the stage's pass they make only read their pictures as well.
std::atomic<int> g_walks{0};

} // namespace

void CFrameSignature::Begin()
{
    t_gathers = true;
    g_digest = kOffsetBasis;
    g_moving = false;
    g_gathering = true;
}

void CFrameSignature::End()
{
    g_gathering = false;
}

bool CFrameSignature::IsGathering()
{
    return g_gathering;
}

void CFrameSignature::AddClock(uint32_t now)
{
    if (!g_gathering)
    {
        return;
    }
    AddValue(now);
    g_moving = true;
}

bool CFrameSignature::IsMoving()
{
    return g_moving;
}

void CFrameSignature::Add(const void *data, size_t size)
{
    // Eight bytes a step (every display object adds about 60 a frame). Each step is a bijection of the digest
    // for a given word, and the shift carries the product's high bits back down, so that a change in the
    // high bits of one word is not cancelled by one in the next.
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint64_t digest = g_digest;
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        digest = (digest ^ word) * kWordMultiplier;
        digest ^= digest >> 32;
    }
    for (; i < size; ++i)
    {
        digest = (digest ^ bytes[i]) * kPrime;
    }
    g_digest = digest;
}

uint64_t CFrameSignature::Get()
{
    return g_digest;
}

CFrameSignature::CWalk::CWalk()
{
    ++g_walks;
}

CFrameSignature::CWalk::~CWalk()
{
    --g_walks;
}

bool CFrameSignature::IsWalking()
{
    return g_walks.load(std::memory_order_relaxed) > 0;
}

void CFrameSignature::NoteChange()
{
    if (t_gathers)
    {
        g_ownChanges.store(g_ownChanges.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    // Release: the write counted (a surface's new version) is seen by a reader that sees this count.
    g_changes.fetch_add(1, std::memory_order_release);
}

uint64_t CFrameSignature::GetChangeCount()
{
    // Both only grow: the sum is the one taken before only while neither changed. The gathering thread reads its
    // own count.
    return g_changes.load(std::memory_order_acquire) + g_ownChanges.load(std::memory_order_relaxed);
}

} // namespace tavmere
