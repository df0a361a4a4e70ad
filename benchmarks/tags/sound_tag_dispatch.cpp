// One sound tag through the engine's dispatcher, for the cost of a dispatch and of the handler behind it: a
// looping effect's gain and the music's gain changed in turn ("sefade" and "sfade"), both recorded for the save.
// The iterations are fixed so that an instruction count (callgrind) compares between builds.
#include "../../tests/foundation/TempDirectory.h"
#include "../support/TagDispatch.h"
#include "../support/WaveFile.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "platform/AudioDevice.h"
#include "script/CTavmereVariables.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace tavmere;

namespace
{

// A mono 16-bit WAVE file of a second of a quiet steady level.
std::string Wave()
{
    return bench::MonoWave(std::string(88200, '\x01'));
}

void BM_SoundTagDispatch(benchmark::State &state)
{
    if (std::getenv("SDL_AUDIODRIVER") == nullptr)
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        testing::TempDirectory folder;
        folder.Write("loop.wav", Wave());
        CDynamicVariables::GetInstance()->SetString("GameDataPath", folder.Path());
        CTavmere engine(nullptr);
        engine.GetVariables().SetInt("s.bgmvol", 1000);
        engine.GetVariables().SetInt("s.sevol", 1000);
        DispatchTagLine(engine, "splay", {{"file", "loop.wav"}});
        DispatchTagLine(engine, "seplay", {{"id", "a"}, {"file", "loop.wav"}, {"loop", "1"}});
        const CScriptBlock::AttributeMap effect[2] = {{{"id", "a"}, {"gain", "400"}, {"time", "0"}},
                                                      {{"id", "a"}, {"gain", "600"}, {"time", "0"}}};
        const CScriptBlock::AttributeMap music[2] = {{{"gain", "500"}, {"time", "0"}},
                                                     {{"gain", "700"}, {"time", "0"}}};
        int turn = 0;
        for (auto _ : state)
        {
            DispatchTagLine(engine, "sefade", effect[turn]);
            DispatchTagLine(engine, "sfade", music[turn]);
            turn ^= 1;
        }
        state.counters["tags/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
    }
    platform::CloseAudioDevice();
    CDynamicVariables::ReleaseInstance();
    TweenRegistryClear();
}
BENCHMARK(BM_SoundTagDispatch)->Iterations(100000);

} // namespace
