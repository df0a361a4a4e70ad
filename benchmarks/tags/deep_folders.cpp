// Pictures in deep folders: one "lyc" of a 256 x 256 PNG named without its extension (so the loader tries the name
// alone, then its extensions, and the pack archives its leading folders could name), measured in engine time on a
// headless window with the software renderer. BM_PictureBelowTheGameFolder: the picture lies depth folders below
// the game folder (0: at its top), each named with four letters. BM_PictureInADeepGameFolder: the game folder itself
// lies 300 folders deep (a path of about 1,500 bytes) and the picture at its top. Second argument 1: every name looked
// up before is forgotten first (CPackFile::ClearCache, the folder listings), as for a picture the game has not shown
// yet; 0: as a game shows a picture again after its surface left the cache.
#include "../support/HeadlessEngine.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "files/CPackFile.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using namespace tavmere;

namespace
{

constexpr int kGameFolderDepth = 300;

std::string PictureBytes()
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(256, 256, ISurface::BITS_32, 0);
    for (int y = 0; y < 256; ++y)
    {
        uint32_t *row = reinterpret_cast<uint32_t *>(surface->GetLine(y));
        for (int x = 0; x < 256; ++x)
            row[x] = 0xff000000u | (uint32_t(x * 0x10203 + y * 0x30201) ^ uint32_t((x * 7 + y * 13) & 0x1f));
    }
    CPng::COutputBuffer png;
    CPng().Encode(surface, png, -1);
    return std::string(reinterpret_cast<const char *>(png.data.get()), png.size);
}

// "name/name/.../" depth times ("" for 0).
std::string Folders(int depth, const std::string &name)
{
    std::string path;
    for (int i = 0; i < depth; ++i)
        path += name + "/";
    return path;
}

struct CGame
{
    CHeadlessEngine game;
    CTavmere *engine = nullptr;

    // The game folder gameDepth folders below the scratch folder, made current, with the picture pictureDepth
    // folders below it. False when no headless window with the software renderer could be made.
    bool Open(int gameDepth, int pictureDepth)
    {
        const std::string gameFolder = game.folder.Path() + "/" + Folders(gameDepth, "dddd");
        std::filesystem::create_directories(gameFolder);
        std::filesystem::current_path(gameFolder);
        CDynamicVariables::GetInstance()->SetString("GameDataPath", gameFolder);
        testing::WriteFileBytes("main.iet", "[stop]\n");
        const std::string folders = Folders(pictureDepth, "dddd");
        if (!folders.empty())
            std::filesystem::create_directories(folders);
        testing::WriteFileBytes(folders + "pic.png", PictureBytes());
        // An installed game's folders are settled; right after a change the host-path mapper lists a folder
        // again on every miss (file-system time stamps can be that coarse).
        std::this_thread::sleep_for(std::chrono::milliseconds(3200));
        if (!game.Make(640, 480, "TavmereDeepFolderBenchmark"))
            return false;
        engine = game.engine.get();
        return engine->GetServices().stage && engine->GetServices().stage->HasRenderer() && !engine->Boot();
    }
};

void RunPicture(benchmark::State &state, int gameDepth, int pictureDepth)
{
    const bool cold = state.range(1) != 0;
    CGame game;
    if (!game.Open(gameDepth, pictureDepth))
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    CScriptBlock lyc("lyc", "id", "0", 1);
    lyc.SetAttribute("file", Folders(pictureDepth, "dddd") + "pic");
    CScriptBlock lydel("lydel", "id", "0", 2);
    CScriptBlock flip("flip", 3);
    CSurfaceManager &surfaces = *game.engine->GetServices().stage->GetSurfaceManager();
    for (auto _ : state)
    {
        game.engine->DispatchTag(lyc, false);
        state.PauseTiming();
        if (surfaces.GetActive().empty())
        {
            state.SkipWithError("the picture did not load");
            return;
        }
        game.engine->DispatchTag(lydel, false);
        game.engine->DispatchTag(flip, false);
        surfaces.PurgeAll();
        if (cold)
        {
            CPackFile::ClearCache();
            ClearHostPathCache();
        }
        state.ResumeTiming();
    }
}

void BM_PictureBelowTheGameFolder(benchmark::State &state)
{
    RunPicture(state, 0, int(state.range(0)));
}
BENCHMARK(BM_PictureBelowTheGameFolder)
    ->ArgsProduct({{0, 1, 50, 200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

void BM_PictureInADeepGameFolder(benchmark::State &state)
{
    RunPicture(state, kGameFolderDepth, int(state.range(0)));
}
BENCHMARK(BM_PictureInADeepGameFolder)->ArgsProduct({{0}, {0, 1}})->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
