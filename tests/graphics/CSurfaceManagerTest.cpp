#include "graphics/CSurfaceManager.h"

#include "ImageTestUtil.h"
#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "foundation/TempDirectory.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// "Decodes" files holding a byte count into BITS_8 surfaces of that many bytes, and counts decodes.
class CSizeLoader : public IImageLoader
{
public:
    void GetExtensions(std::vector<std::string> &) override {}
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override
    {
        char text[16] = {};
        file->Read(text, sizeof text - 1);
        ++loads;
        return surface->Init(std::atoi(text), 1, ISurface::BITS_8, 0);
    }
    int loads = 0;
};

class SurfaceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"a", "b", "c", "d", "e", "f"})
        {
            m_dir.Write(name, "3"); // 3 bytes each
        }
        m_dir.Write("big", "12");
        m_loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
        m_loader = std::make_shared<CSizeLoader>();
        m_loaders->AddLoader(m_loader);
    }

    CSurfaceManager Make(int limit) { return CSurfaceManager(std::make_shared<CSurfaceFactory>(), m_loaders, limit); }

    std::vector<std::string> CachedNames(const CSurfaceManager &m)
    {
        std::vector<std::string> names;
        for (const auto &entry : m.GetCached())
            names.push_back(entry.first);
        return names;
    }

    TempDirectory m_dir;
    std::shared_ptr<CImageLoaders> m_loaders;
    std::shared_ptr<CSizeLoader> m_loader;
};

} // namespace

TEST_F(SurfaceManagerTest, WithNoBudgetNothingStaysCached)
{
    CSurfaceManager m = Make(0);
    auto a = m.Get("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(m.GetTotalBytes(), 3);
    m.Release(a);
    EXPECT_TRUE(m.GetCached().empty());
    EXPECT_TRUE(m.GetActive().empty());
    EXPECT_EQ(m.GetTotalBytes(), 0);
    auto again = m.Get("a");
    EXPECT_NE(again, a);
    EXPECT_EQ(m_loader->loads, 2);
}

TEST_F(SurfaceManagerTest, SameNameSharesOneSurfaceAndCountsUsers)
{
    CSurfaceManager m = Make(1000);
    auto first = m.Get("a");
    auto second = m.Get("a");
    EXPECT_EQ(first, second);
    EXPECT_EQ(m.GetUseCount(first.get()), 2);
    EXPECT_EQ(m_loader->loads, 1);
    m.Release(first);
    EXPECT_EQ(m.GetActive().count("a"), 1u);
    EXPECT_TRUE(m.GetCached().empty());
    m.Release(first);
    EXPECT_EQ(m.GetUseCount(first.get()), 0);
    EXPECT_EQ(CachedNames(m), std::vector<std::string>{"a"});

    // From the cache: the same object, no decode, one user again, bytes counted once.
    auto back = m.Get("a");
    EXPECT_EQ(back, first);
    EXPECT_EQ(m_loader->loads, 1);
    EXPECT_EQ(m.GetUseCount(back.get()), 1);
    EXPECT_TRUE(m.GetCached().empty());
    EXPECT_EQ(m.GetTotalBytes(), 3);
}

// Four 3-byte surfaces under a 10-byte budget, released a, b, c, d.
TEST_F(SurfaceManagerTest, OverBudgetReleaseDropsAndLoadsEvictOldestFirst)
{
    CSurfaceManager m = Make(10);
    std::vector<std::shared_ptr<ISurface>> held;
    for (const char *name : {"a", "b", "c", "d"})
        held.push_back(m.Get(name));
    EXPECT_EQ(m.GetTotalBytes(), 12);
    for (auto &s : held)
        m.Release(s);
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"b", "c", "d"})); // a was dropped at 12 > 10
    EXPECT_EQ(m.GetTotalBytes(), 9);

    auto e = m.Get("e"); // 9 is within the budget: nothing evicted before the load
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(m.GetTotalBytes(), 12);
    auto f = m.Get("f"); // 12 is over it: b, the oldest, goes first
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(m.GetTotalBytes(), 12);

    // A cache hit takes the name out of the release order; released again over budget it is dropped.
    auto c = m.Get("c");
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"d"}));
    m.Release(c);
    EXPECT_EQ(m.GetTotalBytes(), 9);
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"d"}));
    m.Trim(); // within budget: nothing to do
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"d"}));
    auto a = m.Get("a");
    EXPECT_EQ(m.GetTotalBytes(), 12);
    m.Trim();
    EXPECT_TRUE(m.GetCached().empty());
    EXPECT_EQ(m.GetTotalBytes(), 9);
}

TEST_F(SurfaceManagerTest, PurgeTouchesOnlyCachedSurfaces)
{
    CSurfaceManager m = Make(1000);
    auto a = m.Get("a");
    auto b = m.Get("b");
    m.Release(b);
    m.Purge("a");
    EXPECT_EQ(m.GetActive().count("a"), 1u);
    EXPECT_EQ(m.GetTotalBytes(), 6);
    m.Purge("b");
    EXPECT_TRUE(m.GetCached().empty());
    EXPECT_EQ(m.GetTotalBytes(), 3);
    m.Get("b");
    EXPECT_EQ(m_loader->loads, 3); // purged: read again

    auto c = m.Get("c");
    auto d = m.Get("d");
    m.Release(c);
    m.Release(d);
    EXPECT_EQ(m.GetCached().size(), 2u);
    m.PurgeAll();
    EXPECT_TRUE(m.GetCached().empty());
    EXPECT_EQ(m.GetTotalBytes(), 6); // a and b still active
}

TEST_F(SurfaceManagerTest, MissingFilesAndUnknownSurfacesLeaveNoTrace)
{
    CSurfaceManager m = Make(4);
    auto big = m.Get("big");
    m.Release(big);
    EXPECT_TRUE(m.GetCached().empty()); // 12 > 4: dropped
    auto a = m.Get("a");
    m.Release(a); // 3 <= 4: kept
    auto b = m.Get("b");
    EXPECT_EQ(m.GetTotalBytes(), 6);

    LogCapture log;
    EXPECT_FALSE(m.Get("nowhere"));
    EXPECT_EQ(m.GetActive().count("nowhere"), 0u);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_TRUE(m.GetCached().empty()); // Trim ran before the attempt: 6 > 4 evicted a
    EXPECT_EQ(m.GetTotalBytes(), 3);

    CSurface stranger;
    m.Release(&stranger);
    m.Release(nullptr);
    EXPECT_EQ(m.GetUseCount(&stranger), 0);
    EXPECT_EQ(m.GetUseCount(b.get()), 1);
}

// The budget of the pictures shown last (while a game skips) keeps released surfaces whatever the game's own budget
// says, but only those decoded a second time: a picture shown once is not kept for a skip that never shows it
// again. The larger of the two budgets holds, and taking the skip's away trims to the game's.
TEST_F(SurfaceManagerTest, TheRecentBudgetKeepsThePicturesThatCameBackUntilItIsTakenAway)
{
    CSurfaceManager m = Make(0);
    m.SetRecentLimit(7);
    m.Release(m.Get("a"));
    EXPECT_TRUE(m.GetCached().empty()) << "shown once";
    EXPECT_EQ(m.GetTotalBytes(), 0);
    auto a = m.Get("a");
    m.Release(a);
    EXPECT_EQ(CachedNames(m), std::vector<std::string>{"a"}) << "shown again";
    EXPECT_EQ(m_loader->loads, 2);
    // Kept: shown again without decoding.
    auto again = m.Get("a");
    EXPECT_EQ(again, a);
    EXPECT_EQ(m_loader->loads, 2);
    m.Release(again);
    for (int i = 0; i < 2; ++i)
        m.Release(m.Get("b"));
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"a", "b"}));
    // Over the budget a picture that came back is dropped as well.
    for (int i = 0; i < 2; ++i)
        m.Release(m.Get("c"));
    EXPECT_EQ(CachedNames(m), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m.GetTotalBytes(), 6);
    m.SetRecentLimit(0);
    EXPECT_TRUE(m.GetCached().empty());
    EXPECT_EQ(m.GetTotalBytes(), 0);

    // The game's own budget keeps a picture shown once, skip or not.
    CSurfaceManager own = Make(4);
    own.SetRecentLimit(7);
    own.Release(own.Get("d"));
    EXPECT_EQ(CachedNames(own), std::vector<std::string>{"d"});
    own.PurgeAll();
    EXPECT_TRUE(own.GetCached().empty());
    EXPECT_EQ(own.GetTotalBytes(), 0);
}

// Layers show a grey picture through a colour copy shared by name: one copy however many layers show it, no new
// decode while it is held, and the picture as it was read (a changed file is read only once no one holds it).
TEST_F(SurfaceManagerTest, GreyPicturesAreShownThroughOneColourCopySharedByName)
{
    CSurfaceManager m = Make(0);
    const std::shared_ptr<ISurface> shown = m.GetShown("a");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetPixelBits(), ISurface::BITS_24);
    EXPECT_EQ(shown->GetWidth(), 3);
    EXPECT_EQ(m.GetTotalBytes(), 3 * 4) << "the copy alone: with no budget the grey picture is let go";

    m_dir.Write("a", "5");
    EXPECT_EQ(m.GetShown("a"), shown);
    m.PurgeAll();
    EXPECT_EQ(m.GetShown("a"), shown) << "clear_cache keeps what layers show";
    EXPECT_EQ(m_loader->loads, 1);
    EXPECT_EQ(m.GetUseCount(shown.get()), 3);

    // A mask or rule of the name reads the grey picture itself.
    const std::shared_ptr<ISurface> grey = m.Get("a");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->GetPixelBits(), ISurface::BITS_8);
    m.Release(grey);

    for (int i = 0; i < 3; ++i)
        m.Release(shown);
    EXPECT_EQ(m.GetTotalBytes(), 0);
    const std::shared_ptr<ISurface> again = m.GetShown("a");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetWidth(), 5) << "read again once no one held it";
}

TEST_F(SurfaceManagerTest, AColourCopyIsKeptForReuseAndPurgedWithItsPicture)
{
    CSurfaceManager m = Make(1000);
    const std::shared_ptr<ISurface> shown = m.GetShown("a");
    m.Release(shown);
    EXPECT_EQ(m.GetTotalBytes(), 3 + 3 * 4);
    EXPECT_EQ(m.GetShown("a"), shown) << "a skip over the same pictures decodes each once";
    EXPECT_EQ(m_loader->loads, 1);
    m.Release(shown);
    m.Purge("a");
    EXPECT_EQ(m.GetTotalBytes(), 0);
    EXPECT_TRUE(CachedNames(m).empty());
}
