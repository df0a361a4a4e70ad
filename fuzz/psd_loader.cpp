// Fuzzes PSD reading: the merged image through the loader registry, and every layer record with its channel data.
#include "ImageFuzzFiles.h"
#include "foundation/Log.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CPsdLoader.h"
#include "graphics/CSurface.h"
#include "graphics/ILayer.h"

using namespace tavmere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (SetLogSink([](int, const std::string &) {}), true);
    (void)quiet;
    // One loader serves both the registry and the direct layer read below.
    auto psd = std::make_shared<CPsdLoader>();
    CImageLoaders loaders(std::make_shared<fuzzing::CMemoryFileFactory>(data, size));
    loaders.AddLoader(psd);
    auto surface = std::make_shared<CSurface>();
    // A zero result from LoadFile means it loaded, and only then are the pixels touched.
    if (!loaders.LoadFile(surface, "image.psd"))
        fuzzing::TouchPixels(*surface);

    // A separate memory file gives the layer read its own view over the same bytes.
    auto file = std::make_shared<fuzzing::CMemoryFile>(data, size);
    file->Open("layers.psd");
    CPsdLoader::LayerList layers;
    int width = 0, height = 0;
    // On a zero result, each layer's surface is touched, including the channel data read into it.
    if (!psd->LoadLayers(layers, width, height, file, std::make_shared<CLayerFactory>(nullptr),
                         std::make_shared<CSurfaceFactory>()))
    {
        for (const auto &layer : layers)
            fuzzing::TouchPixels(*layer.second->GetSurface());
    }
    return 0;
}
