// The renderer chain with fallback.
#include "win32/graphics/CGraphicsRenderer.h"

#include <algorithm>

namespace tavmere
{

// Registers a renderer with its layer and surface factories; the three vectors stay parallel, so
// one index names a renderer and its two factories, and registration order is the order Init tries
// them.
bool CGraphicsRenderer::AddRenderer(const std::shared_ptr<IGraphicsRenderer> &renderer,
                                    const std::shared_ptr<ILayerFactory> &layerFactory,
                                    const std::shared_ptr<ISurfaceFactory> &surfaceFactory)
{
    // A missing part is refused with true (failure) and nothing is added, which keeps the three
    // vectors the same length.
    if (!renderer || !layerFactory || !surfaceFactory)
        return true;
    // A renderer registered already counts as success without being added twice.
    if (std::find(m_renderers.begin(), m_renderers.end(), renderer) != m_renderers.end())
        return false;
    m_renderers.push_back(renderer);
    m_layerFactories.push_back(layerFactory);
    m_surfaceFactories.push_back(surfaceFactory);
    return false;
}

bool CGraphicsRenderer::Init(platform::WindowHandle window)
{
    // The first renderer whose Init returns false becomes current and later ones are not
    // initialised; with a GPU renderer added before a software one, a failed GPU Init falls
    // through to the software one.
    for (size_t i = 0; i < m_renderers.size(); ++i)
    {
        if (!m_renderers[i]->Init(window))
        {
            m_current = static_cast<int>(i);
            return false;
        }
    }
    // Every renderer failed, or none was added: m_current is left unchanged.
    return true;
}

IGraphicsRenderer *CGraphicsRenderer::Current() const
{
    // An index outside the list gives null, so each forwarder below does nothing or returns 0 or
    // null.
    if (m_current < 0 || m_current >= static_cast<int>(m_renderers.size()))
        return nullptr;
    return m_renderers[m_current].get();
}

void CGraphicsRenderer::RenderStart()
{
    if (IGraphicsRenderer *r = Current())
        r->RenderStart();
}

void CGraphicsRenderer::RenderEnd()
{
    if (IGraphicsRenderer *r = Current())
        r->RenderEnd();
}

void CGraphicsRenderer::Clear()
{
    if (IGraphicsRenderer *r = Current())
        r->Clear();
}

int CGraphicsRenderer::GetWidth() const
{
    const IGraphicsRenderer *r = Current();
    return r ? r->GetWidth() : 0;
}

int CGraphicsRenderer::GetHeight() const
{
    const IGraphicsRenderer *r = Current();
    return r ? r->GetHeight() : 0;
}

ISurface *CGraphicsRenderer::GetRenderTarget()
{
    IGraphicsRenderer *r = Current();
    return r ? r->GetRenderTarget() : nullptr;
}

void CGraphicsRenderer::SetRenderTarget(ISurface *target)
{
    if (IGraphicsRenderer *r = Current())
        r->SetRenderTarget(target);
}

void CGraphicsRenderer::Capture(const std::shared_ptr<ISurface> &surface)
{
    if (IGraphicsRenderer *r = Current())
        r->Capture(surface);
}

std::shared_ptr<IGraphicsRenderer> CGraphicsRenderer::GetCurrentRenderer() const
{
    // The renderer and factories returned by the three getters all come from the same index.
    return Current() ? m_renderers[m_current] : nullptr;
}

std::shared_ptr<ILayerFactory> CGraphicsRenderer::GetLayerFactory() const
{
    return Current() ? m_layerFactories[m_current] : nullptr;
}

std::shared_ptr<ISurfaceFactory> CGraphicsRenderer::GetSurfaceFactory() const
{
    return Current() ? m_surfaceFactories[m_current] : nullptr;
}

} // namespace tavmere
