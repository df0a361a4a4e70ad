// Fuzzes JPEG decoding: through the loader registry, and with a mask when the first two bytes give the length
// of a mask JPEG that follows them (the image is the rest).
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
    auto jpg = std::make_shared<CJpg>();
    if (size > 2)
    {
        const size_t maskSize = size_t(data[0]) << 8 | data[1];
        if (maskSize > 0 && maskSize < size - 2)
        {
            auto surface = std::make_shared<CSurface>();
            if (!jpg->Decode(surface, data + 2 + maskSize, size - 2 - maskSize, data + 2, maskSize))
                fuzzing::TouchPixels(*surface);
        }
    }
    CImageLoaders loaders(std::make_shared<fuzzing::CMemoryFileFactory>(data, size));
    loaders.AddLoader(std::make_shared<CPng>());
    loaders.AddLoader(jpg);
    auto surface = std::make_shared<CSurface>();
    if (!loaders.LoadFile(surface, "image.jpg"))
        fuzzing::TouchPixels(*surface);
    return 0;
}
