// Makes software image layers that draw onto one renderer.
#pragma once

#include "graphics/ILayerFactory.h"

#include <memory>

namespace tavmere
{

class IGraphicsRenderer;

class CLayerFactory : public ILayerFactory
{
public:
    explicit CLayerFactory(const std::shared_ptr<IGraphicsRenderer> &renderer) : m_renderer(renderer) {}
    // A new CLayer on the factory's renderer, with the display defaults.
    std::shared_ptr<ILayer> Create() override;

private:
    std::shared_ptr<IGraphicsRenderer> m_renderer;
};

} // namespace tavmere
