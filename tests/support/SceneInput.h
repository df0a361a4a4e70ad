// Layers in tests read the test window's input as the shell's layers read the player's.
#pragma once

#include "graphics/CLayerFactory.h"
#include "graphics/ISceneInput.h"
#include "win32/CInput.h"

#include <memory>

namespace tavmere::testing
{

// The input of the scene while it is open to input, as the renderer chain gives it to the layers it makes.
inline SceneInputSource TheSceneInput()
{
    return []() -> ISceneInput * { return CInput::GetSceneInstance(); };
}

// A software layer factory whose layers read the scene's input.
inline std::shared_ptr<CLayerFactory> MakeInputLayerFactory(const std::shared_ptr<IGraphicsRenderer> &renderer)
{
    auto factory = std::make_shared<CLayerFactory>(renderer);
    factory->SetSceneInput(TheSceneInput());
    return factory;
}

} // namespace tavmere::testing
