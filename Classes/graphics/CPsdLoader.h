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
    // pixels taken out). True on failure, with the reason kept for GetFailure (not logged) unless the file is no
    // Photoshop document at all. Large documents (PSB) and documents saved without a merged image are refused.
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override;
    std::string GetFailure() const override { return m_failure; }
    // One image layer per layer record, bottom layer first, and the document's size. True on failure, whose
    // reason is logged: a failure in the header leaves the list as it was, a later one leaves it empty. A layer
    // with a user mask channel fails the whole document.
    virtual bool LoadLayers(LayerList &layers, int &width, int &height, const std::shared_ptr<CFile> &file,
                            const std::shared_ptr<ILayerFactory> &layerFactory,
                            const std::shared_ptr<ISurfaceFactory> &surfaceFactory);

private:
    // The two operations with their reason for a failure in failure ("" for a file that is no Photoshop document).
    static bool LoadMerged(ISurface &surface, CFile &file, std::string &failure);
    static bool ReadLayers(LayerList &layers, int &width, int &height, CFile &file, ILayerFactory &layerFactory,
                           ISurfaceFactory &surfaceFactory, std::string &failure);

    std::string m_failure;
};

} // namespace tavmere
