// A renderer that presents nothing: an off-screen drawing target whose layers paint into whatever
// surface is set as its render target.
#pragma once

#include "graphics/CSurface.h"
#include "graphics/IGraphicsRenderer.h"

namespace tavmere
{

class CNullRenderer : public CSurface, public IGraphicsRenderer
{
public:
    CNullRenderer() = default;
    ~CNullRenderer() override = default;

    bool Init(platform::WindowHandle) override { return false; }
    // The surface's own Init stays callable beside the renderer's.
    using CSurface::Init;
    void RenderStart() override {}
    void RenderEnd() override {}
    // Clears the render target (not the renderer's own pixels), also when called as a surface.
    void Clear() override;
    int GetWidth() const override { return CSurface::GetWidth(); }
    int GetHeight() const override { return CSurface::GetHeight(); }
    ISurface *GetRenderTarget() override { return m_target; }
    void SetRenderTarget(ISurface *target) override { m_target = target; }
    void Capture(const std::shared_ptr<ISurface> &) override {}

private:
    ISurface *m_target = nullptr;
};

} // namespace tavmere
