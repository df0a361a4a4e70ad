// Speed of drawing a layer tree of 1,000 engine layers on the software path at 1280 x 720: 100 visible 256 x 256
// alpha images in ten groups, and 900 layers that are hidden or lie outside the screen. Also the walk over the
// 900 alone, as siblings and inside one hidden group, and the update pass over the whole tree.
// BM_NoteChange1000: what the digest's count of 1,000 changes costs the game's thread.
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/FrameSignature.h"
#include "win32/graphics/CNullRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

using namespace tavmere;

namespace
{

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kGroups = 10;
constexpr int kVisiblePerGroup = 10;
constexpr int kHiddenPerGroup = 45;
constexpr int kOutsidePerGroup = 45;
constexpr int kImageSide = 256;

std::shared_ptr<CSurface> AlphaImage(std::mt19937 &rng)
{
    auto image = std::make_shared<CSurface>();
    image->Init(kImageSide, kImageSide, ISurface::BITS_32, 0);
    for (int y = 0; y < kImageSide; ++y)
    {
        uint8_t *row = image->GetLine(y);
        for (int i = 0; i < kImageSide * 4; ++i)
            row[i] = uint8_t(rng());
    }
    return image;
}

struct Scene
{
    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    CSurface screen;
    CTavmereLayer root{nullptr};
    // The 900 layers that draw nothing, once as siblings and once inside a hidden group.
    CTavmereLayer idle{nullptr};
    CTavmereLayer hiddenGroup{nullptr};

    std::shared_ptr<CTavmereLayer> Node(const std::shared_ptr<ISurface> &image, int x, int y, bool visible)
    {
        auto layer = std::make_shared<CLayer>(renderer);
        layer->SetSurface(image);
        layer->SetLeft(x);
        layer->SetTop(y);
        layer->SetVisible(visible);
        return std::make_shared<CTavmereLayer>(nullptr, layer);
    }

    Scene()
    {
        screen.Init(kScreenWidth, kScreenHeight, ISurface::BITS_32, 0);
        screen.Fill(0xFF204060);
        renderer->SetRenderTarget(&screen);
        std::mt19937 rng(7);
        auto spare = AlphaImage(rng);
        auto inner = std::make_shared<CTavmereLayer>(nullptr);
        for (int g = 0; g < kGroups; ++g)
        {
            const std::string group = "g" + std::to_string(g);
            for (int i = 0; i < kVisiblePerGroup; ++i)
            {
                // Spread over the screen, overlapping, some reaching past its edges.
                const int x = int(rng() % (kScreenWidth + kImageSide / 2)) - kImageSide / 4;
                const int y = int(rng() % (kScreenHeight + kImageSide / 2)) - kImageSide / 4;
                root.SetChild(group + ".v" + std::to_string(i), Node(AlphaImage(rng), x, y, true));
            }
            for (int i = 0; i < kHiddenPerGroup; ++i)
            {
                const std::string name = group + "h" + std::to_string(i);
                auto node = Node(spare, 100, 100, false);
                root.SetChild(group + "." + name, node);
                idle.SetChild(name, node);
                inner->SetChild(name, node);
            }
            for (int i = 0; i < kOutsidePerGroup; ++i)
            {
                const std::string name = group + "o" + std::to_string(i);
                auto node = Node(spare, kScreenWidth + 10 + i, -kImageSide - 10 - i, true);
                root.SetChild(group + "." + name, node);
                idle.SetChild(name, node);
                inner->SetChild(name, node);
            }
        }
        root.CommitBack();
        idle.CommitBack();
        inner->CommitBack();
        hiddenGroup.SetChild("all", inner);
        hiddenGroup.CommitBack();
        inner->SetVisible(false);
        // The first draws build every layer's prepared image.
        root.Draw(CMatrix2D(), 255.0f);
        idle.Draw(CMatrix2D(), 255.0f);
    }
};

Scene &TheScene()
{
    static Scene scene;
    return scene;
}

void BM_DrawTree1000(benchmark::State &state)
{
    Scene &scene = TheScene();
    for (auto _ : state)
    {
        scene.root.Draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(scene.screen.GetLine(0));
    }
    state.counters["layers"] = kGroups * (kVisiblePerGroup + kHiddenPerGroup + kOutsidePerGroup);
}
BENCHMARK(BM_DrawTree1000)->Unit(benchmark::kMillisecond);

void BM_UpdateTree1000(benchmark::State &state)
{
    Scene &scene = TheScene();
    for (auto _ : state)
        scene.root.Update(CMatrix2D(), 255.0f);
}
BENCHMARK(BM_UpdateTree1000)->Unit(benchmark::kMicrosecond);

// The 900 hidden or off-screen layers drawn as siblings: every one is visited and draws nothing.
void BM_DrawIdle900(benchmark::State &state)
{
    Scene &scene = TheScene();
    for (auto _ : state)
        scene.idle.Draw(CMatrix2D(), 255.0f);
}
BENCHMARK(BM_DrawIdle900)->Unit(benchmark::kMicrosecond);

// The same 900 inside one hidden group: the walk stops at the group.
void BM_DrawHiddenGroup900(benchmark::State &state)
{
    Scene &scene = TheScene();
    for (auto _ : state)
        scene.hiddenGroup.Draw(CMatrix2D(), 255.0f);
}
BENCHMARK(BM_DrawHiddenGroup900)->Unit(benchmark::kMicrosecond);

// What counting one change of what the digest is made of costs the game's thread (every property set, glyph placed
// and display object made or dropped counts one): 1,000 counts an iteration, after the thread gathered a digest.
void BM_NoteChange1000(benchmark::State &state)
{
    CFrameSignature::Begin();
    CFrameSignature::End();
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            CFrameSignature::NoteChange();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(CFrameSignature::GetChangeCount());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NoteChange1000)->Unit(benchmark::kMicrosecond);

} // namespace
