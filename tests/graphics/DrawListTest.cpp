// Recorded software frames: the parts where two frames can differ, the disjoint damage set, and a replay through a
// clip. The damage is checked against the pictures themselves: random frames drawn whole both ways must agree
// outside the damage.
#include "graphics/DrawList.h"

#include "graphics/BlendKernels.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

constexpr int W = 48, H = 32;

std::shared_ptr<CSurface> Picture(int width, int height, uint32_t argb)
{
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Init(width, height, ISurface::BITS_32, 0));
    surface->Fill(argb);
    return surface;
}

// A draw of the whole picture at (x, y), cut to the screen as the layers cut theirs.
CDrawCommand At(const std::shared_ptr<CSurface> &picture, int x, int y, int opacity = 255, int mode = 0)
{
    const CRect place(x, y, picture->GetWidth(), picture->GetHeight(), true);
    const CRect screen(0, 0, W, H, true);
    return {picture, nullptr, CBlitRect(place, screen, nullptr, nullptr), mode, BLIT_SOURCE_ALPHA, opacity, 0};
}

CDrawList ListOf(const std::vector<CDrawCommand> &commands)
{
    CDrawList list;
    for (const CDrawCommand &command : commands)
        list.Add(command);
    return list;
}

// The frame a list draws on a grey screen.
std::vector<uint32_t> Drawn(const CDrawList &list)
{
    CSurface screen;
    EXPECT_FALSE(screen.Init(W, H, ISurface::BITS_32, 0));
    screen.Fill(0xff808080u);
    list.Replay(screen, CRect(0, 0, W, H, true));
    std::vector<uint32_t> pixels(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        std::memcpy(&pixels[size_t(y) * W], screen.GetLine(y), size_t(W) * 4);
    return pixels;
}

bool Inside(const std::vector<CRect> &rects, int x, int y)
{
    for (const CRect &r : rects)
        if (x >= r.GetX() && x <= r.GetRight() && y >= r.GetY() && y <= r.GetBottom())
            return true;
    return false;
}

std::string Describe(const std::vector<CRect> &rects)
{
    std::string text;
    for (const CRect &r : rects)
        text += std::to_string(r.GetX()) + "," + std::to_string(r.GetY()) + " " + std::to_string(r.GetWidth()) + "x" +
                std::to_string(r.GetHeight()) + "; ";
    return text;
}

TEST(DrawList, DamageIsThePlaceOfWhatChanged)
{
    const auto bg = Picture(W, H, 0xff102030u);
    const auto a = Picture(8, 8, 0xffff0000u);
    const auto b = Picture(6, 4, 0x8000ff00u);
    const auto c = Picture(5, 5, 0xff0000ffu);
    const CRect screen(0, 0, W, H, true);
    struct Case
    {
        const char *name;
        std::vector<CDrawCommand> before, after;
        std::vector<CRect> damage; // in the order the comparison finds them
    };
    const std::vector<Case> cases = {
        {"the same frame", {At(bg, 0, 0), At(a, 2, 2)}, {At(bg, 0, 0), At(a, 2, 2)}, {}},
        {"a draw added on top",
         {At(bg, 0, 0), At(a, 2, 2)},
         {At(bg, 0, 0), At(a, 2, 2), At(c, 30, 20)},
         {CRect(30, 20, 5, 5, true)}},
        {"a draw removed",
         {At(bg, 0, 0), At(a, 2, 2), At(c, 30, 20)},
         {At(bg, 0, 0), At(c, 30, 20)},
         {CRect(2, 2, 8, 8, true)}},
        {"a draw moved",
         {At(bg, 0, 0), At(a, 2, 2)},
         {At(bg, 0, 0), At(a, 20, 2)},
         {CRect(2, 2, 8, 8, true), CRect(20, 2, 8, 8, true)}},
        {"an opacity changed",
         {At(bg, 0, 0), At(b, 4, 4, 255)},
         {At(bg, 0, 0), At(b, 4, 4, 128)},
         {CRect(4, 4, 6, 4, true)}},
        {"a mode changed",
         {At(bg, 0, 0), At(b, 4, 4, 255, 0)},
         {At(bg, 0, 0), At(b, 4, 4, 255, 1)},
         {CRect(4, 4, 6, 4, true)}},
        {"a draw cut by the screen's edge", {At(bg, 0, 0)}, {At(bg, 0, 0), At(a, 44, 30)}, {CRect(44, 30, 4, 2, true)}},
    };
    for (const Case &c : cases)
    {
        const std::vector<CRect> damage = ListOf(c.after).DamageSince(ListOf(c.before), screen, 8);
        ASSERT_EQ(damage.size(), c.damage.size()) << c.name << ": " << Describe(damage);
        for (size_t i = 0; i < damage.size(); ++i)
            EXPECT_TRUE(damage[i].Equals(c.damage[i])) << c.name << ": " << Describe(damage);
    }
}

TEST(DrawList, PicturesAreNamedByTheirPixelsNotTheirAddress)
{
    const auto bg = Picture(W, H, 0xff102030u);
    const auto a = Picture(8, 8, 0xffff0000u);
    const CRect screen(0, 0, W, H, true);
    const CDrawList before = ListOf({At(bg, 0, 0), At(a, 2, 2)});
    a->Lock();
    a->GetLine(0)[0] = 7;
    a->Unlock(); // a write shows through the lock
    std::vector<CRect> damage = ListOf({At(bg, 0, 0), At(a, 2, 2)}).DamageSince(before, screen, 8);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_TRUE(damage[0].Equals(CRect(2, 2, 8, 8, true)));

    // An append-only picture (a glyph page) keeps its name while new parts are written into it.
    const auto page = Picture(16, 16, 0);
    page->SetAppendOnly();
    const CDrawList typed = ListOf({At(bg, 0, 0), At(page, 2, 2)});
    page->Lock();
    page->GetLine(15)[60] = 255;
    page->Unlock();
    EXPECT_TRUE(ListOf({At(bg, 0, 0), At(page, 2, 2)}).DamageSince(typed, screen, 8).empty());

    // A picture made where a freed one lay is another picture.
    const CDrawList old = ListOf({At(bg, 0, 0), At(Picture(8, 8, 0xff00ff00u), 2, 2)});
    const CDrawList fresh = ListOf({At(bg, 0, 0), At(Picture(8, 8, 0xff0000ffu), 2, 2)});
    EXPECT_EQ(fresh.DamageSince(old, screen, 8).size(), 1u);
}

// Random frames made from random edits of a random frame: wherever the damage does not reach, both frames drawn
// whole show the same pixels, and the damage parts never overlap.
TEST(DrawList, OutsideTheDamageTwoFramesAgree)
{
    std::mt19937 random(20261215);
    std::vector<std::shared_ptr<CSurface>> pictures;
    const uint32_t colours[] = {0xffff0000u, 0x8000ff00u, 0xff0000ffu, 0x40ffffffu, 0xc0202020u, 0xffffff00u};
    for (uint32_t colour : colours)
        pictures.push_back(Picture(int(3 + random() % 14), int(3 + random() % 10), colour));
    auto randomDraw = [&]() {
        const auto &picture = pictures[random() % pictures.size()];
        return At(picture, int(random() % (W + 6)) - 6, int(random() % (H + 6)) - 6, random() % 3 == 0 ? 128 : 255,
                  int(random() % 3));
    };
    const CRect screen(0, 0, W, H, true);
    for (int round = 0; round < 400; ++round)
    {
        std::vector<CDrawCommand> before;
        for (int i = 0, n = int(random() % 12); i < n; ++i)
            before.push_back(randomDraw());
        std::vector<CDrawCommand> after = before;
        for (int edit = 0, n = int(1 + random() % 4); edit < n; ++edit)
        {
            const size_t at = after.empty() ? 0 : random() % after.size();
            switch (random() % 4)
            {
            case 0:
                after.insert(after.begin() + long(after.empty() ? 0 : random() % (after.size() + 1)), randomDraw());
                break;
            case 1:
                if (!after.empty())
                    after.erase(after.begin() + long(at));
                break;
            case 2:
                if (!after.empty())
                    after[at] = randomDraw();
                break;
            default:
                // Two draws change places, or a run moves to the other end.
                if (after.size() >= 2)
                {
                    if (random() % 2)
                        std::swap(after[at], after[random() % after.size()]);
                    else
                        std::rotate(after.begin(), after.begin() + long(1 + random() % (after.size() - 1)),
                                    after.end());
                }
            }
        }
        const CDrawList first = ListOf(before), second = ListOf(after);
        const size_t limit = 1 + random() % 8;
        const std::vector<CRect> damage = second.DamageSince(first, screen, limit);
        ASSERT_LE(damage.size(), limit);
        for (size_t i = 0; i < damage.size(); ++i)
            for (size_t j = i + 1; j < damage.size(); ++j)
            {
                CRect overlap;
                overlap.SetIntersection(damage[i], damage[j]);
                ASSERT_FALSE(overlap.IsValid()) << "round " << round << ": " << Describe(damage);
            }
        const std::vector<uint32_t> a = Drawn(first), b = Drawn(second);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                if (!Inside(damage, x, y))
                {
                    ASSERT_EQ(a[size_t(y) * W + x], b[size_t(y) * W + x])
                        << "round " << round << " pixel " << x << "," << y << " damage " << Describe(damage);
                }
            }
    }
}

TEST(DrawList, DamageMergesIntoFewDisjointParts)
{
    std::vector<CRect> parts;
    CDrawList::AddDisjoint(parts, CRect(0, 0, 4, 4, true), 3);
    CDrawList::AddDisjoint(parts, CRect(10, 0, 4, 4, true), 3);
    CDrawList::AddDisjoint(parts, CRect(2, 2, 4, 4, true), 3); // meets the first
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[1].Equals(CRect(0, 0, 6, 6, true)));
    CDrawList::AddDisjoint(parts, CRect(30, 30, 2, 2, true), 3);
    CDrawList::AddDisjoint(parts, CRect(30, 20, 2, 2, true), 3); // one too many: joins the nearest
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts.back().Equals(CRect(30, 20, 2, 12, true)));
    CDrawList::AddDisjoint(parts, CRect(5, 5, 0, 3, true), 3); // empty: nothing
    EXPECT_EQ(parts.size(), 3u);
}

TEST(DrawList, AReplayThroughAClipDrawsWhatTheWholeDrawDrawsThere)
{
    const auto bg = Picture(W, H, 0xff102030u);
    auto glyphs = std::make_shared<CSurface>();
    ASSERT_FALSE(glyphs->Init(20, 20, ISurface::BITS_32, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            reinterpret_cast<uint32_t *>(glyphs->GetLine(y))[x] = uint32_t(x * 12) << 24 | uint32_t(y * 9) << 8 | 0x40;
    auto mask = std::make_shared<CSurface>();
    ASSERT_FALSE(mask->Init(20, 20, ISurface::BITS_8, 0));
    for (int y = 0; y < 20; ++y)
        std::memset(mask->GetLine(y), y * 12, 20);
    CDrawCommand masked = At(glyphs, 7, 5, 200);
    masked.mask = mask;
    const CDrawList list = ListOf({At(bg, 0, 0), At(glyphs, 20, 9, 255, 1), masked});
    const std::vector<uint32_t> whole = Drawn(list);
    for (const CRect &clip : {CRect(0, 0, 10, 10, true), CRect(9, 6, 15, 13, true), CRect(25, 20, 30, 30, true)})
    {
        CSurface screen;
        ASSERT_FALSE(screen.Init(W, H, ISurface::BITS_32, 0));
        screen.Fill(0xff808080u);
        list.Replay(screen, clip);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const uint32_t got = reinterpret_cast<const uint32_t *>(screen.GetLine(y))[x];
                const bool inside =
                    x >= clip.GetX() && x <= clip.GetRight() && y >= clip.GetY() && y <= clip.GetBottom();
                ASSERT_EQ(got, inside ? whole[size_t(y) * W + x] : 0xff808080u) << x << "," << y;
            }
    }
}

// A replay through a part makes there what each draw made on its own makes, and nothing elsewhere: a draw that
// reaches the part by one row or column at any of its edges is made. Checked in a frame drawn in one band and in one
// deep enough to be drawn a stripe of rows at a time, with parts that run off the screen.
TEST(DrawList, AReplayThroughAPartMakesEveryDrawThatReachesIt)
{
    constexpr int SW = 512, SH = 100;
    const CRect screen(0, 0, SW, SH, true);
    auto dot = std::make_shared<CSurface>();
    ASSERT_FALSE(dot->Init(10, 10, ISurface::BITS_32, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            reinterpret_cast<uint32_t *>(dot->GetLine(y))[x] = 0xc0000000u | uint32_t(x * 25) << 16 | uint32_t(y * 25);
    const auto veil = Picture(SW, SH, 0x30ff8000u);
    const auto at = [&](const std::shared_ptr<CSurface> &picture, int x, int y) {
        const CRect place(x, y, picture->GetWidth(), picture->GetHeight(), true);
        return CDrawCommand{picture, nullptr, CBlitRect(place, screen, nullptr, nullptr), 0, BLIT_SOURCE_ALPHA, 255, 0};
    };
    for (const bool deep : {false, true})
    {
        for (const CRect &part : {CRect(40, 30, 400, 40, true), CRect(100, -5, 300, 50, true),
                                  CRect(0, 70, SW, 40, true), CRect(-3, 20, 310, 33, true)})
        {
            SCOPED_TRACE(std::string(deep ? "deep, " : "") + Describe({part}));
            const int x = part.GetX(), y = part.GetY(), w = part.GetWidth(), h = part.GetHeight();
            std::vector<CDrawCommand> draws;
            // Sixteen layers over the whole screen make thousands of pixels a row.
            for (int i = 0; deep && i < 16; ++i)
                draws.push_back(at(veil, 0, 0));
            // At each edge: a dot that ends just outside the part, one that reaches in by one column or row.
            for (const auto &place : {std::pair<int, int>{x - 10, y + 5},
                                      {x - 9, y + 15},
                                      {x + w, y + 5},
                                      {x + w - 1, y + 15},
                                      {x + 5, y - 10},
                                      {x + 20, y - 9},
                                      {x + 35, y + h},
                                      {x + 50, y + h - 1}})
                draws.push_back(at(dot, place.first, place.second));
            CSurface alone, replayed;
            ASSERT_FALSE(alone.Init(SW, SH, ISurface::BITS_32, 0));
            ASSERT_FALSE(replayed.Init(SW, SH, ISurface::BITS_32, 0));
            alone.Fill(0xff808080u);
            replayed.Fill(0xff808080u);
            for (const CDrawCommand &draw : draws)
                DrawOrRecord(alone, draw);
            ListOf(draws).Replay(replayed, part);
            for (int row = 0; row < SH; ++row)
                for (int column = 0; column < SW; ++column)
                {
                    const bool inside = column >= x && column <= part.GetRight() && row >= y && row <= part.GetBottom();
                    const uint32_t expected =
                        inside ? reinterpret_cast<const uint32_t *>(alone.GetLine(row))[column] : 0xff808080u;
                    ASSERT_EQ(reinterpret_cast<const uint32_t *>(replayed.GetLine(row))[column], expected)
                        << column << "," << row;
                }
        }
    }
}

// A frame of hundreds of draws (a page of text): the draws are found again however many share a picture or a
// place, and identical draws are matched in their order.
TEST(DrawList, ALongFrameIsComparedLikeAShortOne)
{
    const auto bg = Picture(W, H, 0xff102030u);
    const auto glyph = Picture(2, 2, 0x80ffffffu);
    std::vector<CDrawCommand> before = {At(bg, 0, 0)};
    for (int i = 0; i < 600; ++i)
        before.push_back(At(glyph, i % 40, (i / 40) % 30)); // the last 200 repeat the first 200
    const CRect screen(0, 0, W, H, true);
    EXPECT_TRUE(ListOf(before).DamageSince(ListOf(before), screen, 8).empty());

    std::vector<CDrawCommand> after = before;
    after[301] = At(glyph, 44, 30);
    after.erase(after.begin() + 500); // the draw at (19, 12), also made by the one at 100
    const std::vector<CRect> damage = ListOf(after).DamageSince(ListOf(before), screen, 8);
    ASSERT_EQ(damage.size(), 3u) << Describe(damage);
    EXPECT_TRUE(damage[0].Equals(CRect(20, 7, 2, 2, true))) << Describe(damage);
    EXPECT_TRUE(damage[1].Equals(CRect(44, 30, 2, 2, true))) << Describe(damage);
    EXPECT_TRUE(damage[2].Equals(CRect(19, 12, 2, 2, true))) << Describe(damage);
}

TEST(DrawList, APartInsideAnotherOnlyMovesThatOneToTheEnd)
{
    std::vector<CRect> parts;
    CDrawList::AddDisjoint(parts, CRect(0, 0, 10, 10, true), 3);
    CDrawList::AddDisjoint(parts, CRect(20, 0, 4, 4, true), 3);
    CDrawList::AddDisjoint(parts, CRect(2, 2, 3, 3, true), 3);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].Equals(CRect(20, 0, 4, 4, true)));
    EXPECT_TRUE(parts[1].Equals(CRect(0, 0, 10, 10, true)));
}

// Whether a part needs no clear before its replay: only when the first draw reaching it copies opaque pixels
// over all of it.
TEST(DrawList, APartUnderAnOpaqueCopyNeedsNoClear)
{
    auto opaque = std::make_shared<CSurface>();
    ASSERT_FALSE(opaque->Init(W, H, ISurface::BITS_24, 0));
    opaque->Fill(0xff405060u);
    const auto glyph = Picture(8, 8, 0x80ffffffu);
    auto copy = [&](int x, int y, int opacity = 255, int mode = 0) {
        CDrawCommand command = At(opaque, x, y, opacity, mode);
        command.sourceKind = BLIT_SOURCE_OPAQUE;
        return command;
    };
    CDrawCommand masked = copy(0, 0);
    masked.mask = std::make_shared<CSurface>();
    ASSERT_FALSE(masked.mask->Init(W, H, ISurface::BITS_8, 0));
    const CRect part(4, 4, 10, 10, true);
    struct Case
    {
        const char *name;
        std::vector<CDrawCommand> draws;
        bool covered;
    };
    const std::vector<Case> cases = {
        {"an opaque picture over all of the screen", {copy(0, 0), At(glyph, 5, 5)}, true},
        {"text before the background elsewhere", {At(glyph, 30, 20), copy(0, 0)}, true},
        {"the part's edges exactly", {copy(4 - W + 10, 4 - H + 10)}, true},
        {"text first over the part", {At(glyph, 5, 5), copy(0, 0)}, false},
        {"a picture with alpha", {At(Picture(W, H, 0xff000000u), 0, 0)}, false},
        {"an opacity below 255", {copy(0, 0, 254)}, false},
        {"another layer mode", {copy(0, 0, 255, 1)}, false},
        {"a mask", {masked}, false},
        {"one pixel short", {copy(5, 0)}, false},
        {"nothing there", {At(glyph, 30, 20)}, false},
        {"no draws", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListOf(c.draws).CoversWhole(part), c.covered) << c.name;

    // A draw whose source block runs past the picture leaves part of its place as it was.
    CDrawCommand pastTheEdge = copy(0, 0);
    pastTheEdge.geometry.srcX = 8;
    EXPECT_TRUE(ListOf({pastTheEdge}).CoversWhole(CRect(0, 0, W - 8, H, true)));
    EXPECT_FALSE(ListOf({pastTheEdge}).CoversWhole(CRect(0, 0, W - 7, H, true)));

    // Where a part is covered, a replay over any old pixels gives what a replay over a cleared part gives.
    const CDrawList list = ListOf({copy(0, 0), At(glyph, 5, 5)});
    CSurface cleared, stale;
    ASSERT_FALSE(cleared.Init(W, H, ISurface::BITS_32, 0));
    ASSERT_FALSE(stale.Init(W, H, ISurface::BITS_32, 0));
    cleared.Fill(0);
    stale.Fill(0x12345678u);
    list.Replay(cleared, part);
    list.Replay(stale, part);
    for (int y = part.GetY(); y <= part.GetBottom(); ++y)
        ASSERT_EQ(std::memcmp(cleared.GetLine(y) + part.GetX() * 4, stale.GetLine(y) + part.GetX() * 4,
                              size_t(part.GetWidth()) * 4),
                  0)
            << "row " << y;
}

} // namespace
} // namespace tavmere
