// Makes software image layers.
#include "graphics/CLayerFactory.h"

#include "graphics/CLayer.h"

namespace tavmere
{

std::shared_ptr<ILayer> CLayerFactory::Create()
{
    auto layer = std::make_shared<CLayer>(m_renderer);
    layer->SetSceneInput(GetSceneInput());
    return layer;
}

} // namespace tavmere
