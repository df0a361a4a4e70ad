// The renderer chain: registered (renderer, layer factory, surface factory) triples, initialised in
// registration order until one succeeds; every renderer operation goes to that one.
#pragma once

#include "graphics/IGraphicsRenderer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"

#include <memory>
#include <vector>

namespace tavmere
{

class CGraphicsRenderer : public IGraphicsRenderer
{
public:
    CGraphicsRenderer() = default;
    ~CGraphicsRenderer() override = default;

    // Tries the registered renderers in order; false when one of them initialised.
    bool Init(platform::WindowHandle window) override;
    void RenderStart() override;
    void RenderEnd() override;
    void Clear() override;
    int GetWidth() const override;
    int GetHeight() const override;
    ISurface *GetRenderTarget() override;
    void SetRenderTarget(ISurface *target) override;
    void Capture(const std::shared_ptr<ISurface> &surface) override;

    // True (nothing registered) when any pointer is empty; false, without change, for a renderer
    // already registered; else appends the triple and returns false.
    virtual bool AddRenderer(const std::shared_ptr<IGraphicsRenderer> &renderer,
                             const std::shared_ptr<ILayerFactory> &layerFactory,
                             const std::shared_ptr<ISurfaceFactory> &surfaceFactory);
    // -1 while no renderer initialised.
    virtual int GetCurrentIndex() const { return m_current; }
    virtual std::shared_ptr<IGraphicsRenderer> GetCurrentRenderer() const;
    virtual std::shared_ptr<ILayerFactory> GetLayerFactory() const;
    virtual std::shared_ptr<ISurfaceFactory> GetSurfaceFactory() const;

private:
    IGraphicsRenderer *Current() const;

    std::vector<std::shared_ptr<IGraphicsRenderer>> m_renderers;
    std::vector<std::shared_ptr<ILayerFactory>> m_layerFactories;
    std::vector<std::shared_ptr<ISurfaceFactory>> m_surfaceFactories;
    int m_current = -1;
};

} // namespace tavmere
