// Fuzzes ".mja" movies: opening (header and frame table), then playing through every frame on a clock that moves
// on by the input's own steps, looping or not as the flags byte's bit 1 says.
#include "ImageFuzzFiles.h"
#include "foundation/Log.h"
#include "graphics/CMja.h"
#include "graphics/CSurface.h"
#include "platform/Clock.h"

using namespace tavmere;

namespace
{

class CStepClock : public platform::IClock
{
public:
    uint32_t now = 1;
    uint32_t GetMilliseconds() override { return now; }
    void Sleep(uint32_t milliseconds) override { now += milliseconds; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (SetLogSink([](int, const std::string &) {}), true);
    (void)quiet;
    static CStepClock clock;
    platform::SetClock(&clock);
    auto file = std::make_shared<fuzzing::CMemoryFile>(data, size);
    file->Open("movie.mja");
    auto target = std::make_shared<CSurface>();
    CMja movie;
    const bool loop = size > 3 && (data[3] & 2) != 0;
    if (!movie.Open(target, file, loop))
    {
        fuzzing::TouchPixels(*target);
        // A step of 7 to 263 ms per update, from the rate bytes; a bounded number of updates.
        const uint32_t step = 7 + (size > 4 ? data[4] : 0);
        for (int i = 0; i < 64 && movie.IsPlaying(); ++i)
        {
            clock.now += step;
            movie.Update();
            fuzzing::TouchPixels(*target);
        }
    }
    platform::SetClock(nullptr);
    return 0;
}
