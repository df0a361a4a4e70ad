// The renderer that presents nothing.
#include "win32/graphics/CNullRenderer.h"

namespace tavmere
{

void CNullRenderer::Clear()
{
    // A render target of the renderer itself would recurse into this very operation.
    if (m_target && m_target != static_cast<ISurface *>(this))
        m_target->Clear();
}

} // namespace tavmere
