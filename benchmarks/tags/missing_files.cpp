// Pictures that are not there, measured in processor time per "lyc" on a headless window with the software renderer.
// BM_MissingPicture: each "lyc" names a picture never named before (as a game that builds names does), the game holds
// a pack archive of 0 or 100,000 entries whose names are as long as the missing ones, and every line is either
// written (the note on where the name was looked for is made each time) or past the limits on what reaches standard
// error (the tag's line is only counted). BM_PictureHitOrMiss: a small game shows a 1 x 1 picture it holds (read from
// its file each time), or names one it does not hold, again and again at one place; both written without extension.
#include "../support/HeadlessEngine.h"

#include "../../tests/foundation/PackArchiveWriter.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"
#include "files/CPackFile.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tavmere;

namespace
{

std::string TinyPicture()
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(1, 1, ISurface::BITS_32, 0);
    surface->Fill(0xff336699u);
    CPng::COutputBuffer png;
    CPng().Encode(surface, png, -1);
    return std::string(reinterpret_cast<const char *>(png.data.get()), png.size);
}

// "image/bg00042.png" and the like: every name of the archive, and every missing name with the loader's ".png", has
// one length.
std::string Numbered(const char *stem, int number, const char *separator)
{
    char name[64];
    std::snprintf(name, sizeof(name), "image%s%s%05d", separator, stem, number);
    return name;
}

struct CGame
{
    CHeadlessEngine game;
    CTavmere *engine = nullptr;

    bool Open(int archiveNames)
    {
        testing::WriteFileBytes("main.iet", "[stop]\n");
        testing::WriteFileBytes("tiny.png", TinyPicture());
        if (archiveNames > 0)
        {
            std::vector<testing::PackEntry> entries;
            entries.reserve(static_cast<size_t>(archiveNames));
            for (int i = 0; i < archiveNames; ++i)
            {
                entries.push_back({Numbered("bg", i, "\\") + ".png", "x"});
            }
            testing::WriteFileBytes("root.pfs", testing::BuildPackArchive(testing::PACK_KIND::PF2, entries));
        }
        // An installed game's folders are settled; right after a change the host-path mapper lists a folder
        // again on every miss (file-system time stamps can be that coarse).
        std::this_thread::sleep_for(std::chrono::milliseconds(3200));
        if (!game.Make(640, 480, "TavmereMissingFileBenchmark"))
        {
            return false;
        }
        CDynamicVariables::GetInstance()->SetString("GameDataPath", game.folder.Path());
        CPackFile::ClearCache();
        engine = game.engine.get();
        return engine->GetServices().stage && engine->GetServices().stage->HasRenderer() && !engine->Boot();
    }
};

// Standard error gets a line per written miss: it goes nowhere while the benchmark runs.
struct CQuietStandardError
{
    CQuietStandardError()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~CQuietStandardError()
    {
        std::fflush(stderr);
        if (m_saved >= 0)
        {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    int m_saved = -1;
};

void BM_MissingPicture(benchmark::State &state)
{
    const int archiveNames = static_cast<int>(state.range(0));
    const bool written = state.range(1) != 0;
    CGame game;
    if (!game.Open(archiveNames))
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    CQuietStandardError quiet;
    CScriptBlock lyc("lyc", "id", "0", 1);
    int number = 0;
    // Past the limits: the lines of one file beyond the first hundred errors are only counted.
    for (; !written && number < 200; ++number)
    {
        lyc.SetAttribute("file", Numbered("mi", number, "/"));
        game.engine->DispatchTag(lyc, false);
    }
    for (auto _ : state)
    {
        const std::string name = Numbered("mi", number++ % 100000, "/");
        if (written)
        {
            // The note as a written line makes it, beside the loader's own search.
            benchmark::DoNotOptimize(MissingImageNote(game.engine->GetCharset(), name,
                                                      game.engine->GetServices().stage->GetImageLoaders().get()));
        }
        lyc.SetAttribute("file", name);
        game.engine->DispatchTag(lyc, false);
    }
}
BENCHMARK(BM_MissingPicture)->ArgsProduct({{0, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_PictureHitOrMiss(benchmark::State &state)
{
    const bool miss = state.range(0) != 0;
    CGame game;
    if (!game.Open(0))
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    CQuietStandardError quiet;
    CScriptBlock lyc("lyc", "id", "0", 1);
    lyc.SetAttribute("file", miss ? "tinx" : "tiny");
    CScriptBlock lydel("lydel", "id", "0", 2);
    CScriptBlock flip("flip", 3);
    CSurfaceManager &surfaces = *game.engine->GetServices().stage->GetSurfaceManager();
    for (auto _ : state)
    {
        game.engine->DispatchTag(lyc, false);
        state.PauseTiming();
        if (surfaces.GetActive().empty() == !miss)
        {
            state.SkipWithError(miss ? "a picture loaded" : "the picture did not load");
            return;
        }
        // The picture is read from its file each time, not taken from the surface cache.
        game.engine->DispatchTag(lydel, false);
        game.engine->DispatchTag(flip, false);
        surfaces.PurgeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PictureHitOrMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
