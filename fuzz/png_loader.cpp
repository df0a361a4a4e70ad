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
        fuzzing::TouchPixels(*surface);
    return 0;
}
