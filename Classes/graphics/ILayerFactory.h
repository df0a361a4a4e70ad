// Makes image layers of the renderer in use, so that every layer can draw on that renderer.
#pragma once

#include <memory>

namespace tavmere
{

class ILayer;

class ILayerFactory
{
public:
    virtual ~ILayerFactory() = default;
    virtual std::shared_ptr<ILayer> Create() = 0;
};

} // namespace tavmere
