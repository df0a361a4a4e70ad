// Layer scene changes, measured in engine time (the tags' work, not the drawing): a scene of 20 character and
// prop layers built from images already in the surface cache ("lyc" x 20, "lyprop" x 20, "flip"), and a
// 1920 x 1080 JPEG background that is not cached ("lyc" decoding the file each time). Software renderer on a
// headless 1920 x 1080 window.
#include "../support/HeadlessEngine.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1920, kHeight = 1080, kLayers = 20;

// A 300 x 500 character picture with alpha: an opaque figure on a transparent ground.
void WriteCharacter(const std::string &name, uint32_t color)
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(300, 500, ISurface::BITS_32, 0);
    surface->Fill(0);
    for (int y = 50; y < 500; ++y)
    {
        uint32_t *row = reinterpret_cast<uint32_t *>(surface->GetLine(y));
        for (int x = 60; x < 240; ++x)
            row[x] = color ^ uint32_t((x * 7 + y * 3) & 0x3f);
    }
    CPng::COutputBuffer png;
    CPng().Encode(surface, png, -1);
    testing::WriteFileBytes(name, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
}

// A photograph-like 1920 x 1080 background (gradients with fine texture, which JPEG does not flatten), quality 90.
void WriteBackground(const std::string &name)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    std::FILE *file = std::fopen(name.c_str(), "wb");
    jpeg_stdio_dest(&info, file);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(kWidth) * 3);
    uint32_t noise = 12345;
    while (info.next_scanline < info.image_height)
    {
        const int y = int(info.next_scanline);
        for (int x = 0; x < kWidth; ++x)
        {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 15);
            row[size_t(x) * 3] = JSAMPLE((x * 255 / kWidth + grain) & 255);
            row[size_t(x) * 3 + 1] = JSAMPLE((y * 255 / kHeight + grain) & 255);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) / 12 + grain) & 255);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

struct CGame
{
    CHeadlessEngine game;
    CTavmere *engine = nullptr;

    bool Open()
    {
        game.folder.Write("main.iet", "[stop]\n");
        for (int i = 0; i < kLayers; ++i)
            WriteCharacter("chara" + std::to_string(i) + ".png", 0xff204080u + uint32_t(i) * 0x0a0a0au);
        WriteBackground("bg.jpg");
        if (!game.Make(kWidth, kHeight, "TavmereLayerBenchmark"))
            return false;
        engine = game.engine.get();
        return engine->GetServices().stage && engine->GetServices().stage->HasRenderer() && !engine->Boot();
    }

    void Run(CScriptBlock block) { engine->DispatchTag(block, false); }
};

// The 20 "lyc" and 20 "lyprop" blocks of a scene, and its "flip".
std::vector<CScriptBlock> Scene(int variant)
{
    std::vector<CScriptBlock> blocks;
    for (int i = 0; i < kLayers; ++i)
    {
        const std::string id = "chara." + std::to_string(i);
        CScriptBlock lyc("lyc", "id", id, 1);
        lyc.SetAttribute("file", "chara" + std::to_string((i + variant) % kLayers) + ".png");
        blocks.push_back(lyc);
        CScriptBlock lyprop("lyprop", "id", id, 2);
        lyprop.SetAttribute("left", std::to_string(i * 80 + variant));
        lyprop.SetAttribute("top", std::to_string(400 + i * 10));
        lyprop.SetAttribute("alpha", "230");
        lyprop.SetAttribute("xscale", "90");
        blocks.push_back(lyprop);
    }
    blocks.emplace_back("flip", 3);
    return blocks;
}

void BM_SceneChangeFromCachedImages(benchmark::State &state)
{
    CGame game;
    if (!game.Open())
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    // Every picture is loaded once, so the scenes below find them all in the surface cache.
    for (const CScriptBlock &block : Scene(0))
        game.Run(block);
    const std::vector<CScriptBlock> scenes[2] = {Scene(1), Scene(2)};
    int variant = 0;
    for (auto _ : state)
    {
        for (const CScriptBlock &block : scenes[variant])
            game.Run(block);
        variant ^= 1;
    }
    if (game.engine->GetServices().stage->GetSurfaceManager()->GetActive().size() != size_t(kLayers))
        state.SkipWithError("the pictures were not all cached");
}
BENCHMARK(BM_SceneChangeFromCachedImages)->Unit(benchmark::kMicrosecond);

void BM_JpegBackgroundNotCached(benchmark::State &state)
{
    CGame game;
    if (!game.Open())
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    CScriptBlock lyc("lyc", "id", "0", 1);
    lyc.SetAttribute("file", "bg.jpg");
    CScriptBlock lydel("lydel", "id", "0", 2);
    CScriptBlock flip("flip", 3);
    for (auto _ : state)
    {
        game.Run(lyc);
        state.PauseTiming();
        game.Run(lydel);
        game.Run(flip);
        game.engine->GetServices().stage->GetSurfaceManager()->PurgeAll();
        state.ResumeTiming();
    }
    const auto &active = game.engine->GetServices().stage->GetSurfaceManager()->GetActive();
    if (active.count("bg.jpg") != 0)
        state.SkipWithError("the background stayed in use");
}
BENCHMARK(BM_JpegBackgroundNotCached)->Unit(benchmark::kMillisecond);

} // namespace
