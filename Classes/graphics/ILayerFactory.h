// Makes image layers of the renderer in use, so that every layer can draw on that renderer.
#pragma once

#include "graphics/ISceneInput.h"

#include <memory>

namespace tavmere
{

class ILayer;

class ILayerFactory
{
public:
    virtual ~ILayerFactory() = default;
    virtual std::shared_ptr<ILayer> Create() = 0;

    // Where the layers made from now on, and what is built of them (sliders), read the keyboard and mouse; none
    // until the shell gives it, and a layer without it is never hovered, clicked or dragged.
    void SetSceneInput(SceneInputSource input) { m_sceneInput = std::move(input); }
    const SceneInputSource &GetSceneInput() const { return m_sceneInput; }

private:
    SceneInputSource m_sceneInput;
};

} // namespace tavmere
