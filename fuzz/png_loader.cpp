// Fuzzes PNG decoding through the loader registry (PNG first, then JPEG as the fallback would try).
#include "ImageFuzzFiles.h"
#include "foundation/Log.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"

using namespace tavmere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (SetLogSink([](int, const std::string &) {}), true);
    (void)quiet;
    CImageLoaders loaders(std::make_shared<fuzzing::CMemoryFileFactory>(data, size));
    loaders.AddLoader(std::make_shared<CPng>());
    loaders.AddLoader(std::make_shared<CJpg>());
    auto surface = std::make_shared<CSurface>();
    if (!loaders.LoadFile(surface, "image.png"))
    {
        // Touch every decoded byte so a short row shows up under AddressSanitizer.
        unsigned sum = 0;
        for (int y = 0; y < surface->GetHeight(); ++y)
        {
            const uint8_t *row = surface->GetLine(y);
            for (int i = 0; i < surface->GetPitch(); ++i)
                sum += row[i];
        }
        volatile unsigned sink = sum;
        (void)sink;
    }
    return 0;
}
