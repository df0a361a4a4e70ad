// Photoshop documents (8 bits per channel, RGB): the merged image as an image loader, and the layer records as
// image layers with their names, positions, opacities and blend modes.
#pragma once

#include "graphics/IImageLoader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{

class ILayer;
class ILayerFactory;
class ISurfaceFactory;

class CPsdLoader : public IImageLoader
{
public:
    using LayerList = std::vector<std::pair<std::string, std::shared_ptr<ILayer>>>;

    // Pixel bytes all the layers of one document may take together.
    static constexpr int64_t MAX_LAYER_BYTES = 1024LL * 1024 * 1024;

    CPsdLoader() = default;
    ~CPsdLoader() override = default;

    // Replaces the list's contents with "psd", "PSD" (unlike the other loaders, which append).
    void GetExtensions(std::vector<std::string> &extensions) override;
    // The merged image: BITS_24 for 3 channels, BITS_32 for 4 (with the white matte of partly transparent
    // pixels taken out). True on failure: silently when the file is no 8-bit RGB document, logged when its
    // sizes or data are damaged.
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override;
    // One image layer per layer record, bottom layer first, and the document's size. True on failure: a
    // failure in the header leaves the list as it was, a later one leaves it empty. A layer with a user mask
    // channel fails the whole document.
    virtual bool LoadLayers(LayerList &layers, int &width, int &height, const std::shared_ptr<CFile> &file,
                            const std::shared_ptr<ILayerFactory> &layerFactory,
                            const std::shared_ptr<ISurfaceFactory> &surfaceFactory);
};

} // namespace tavmere
