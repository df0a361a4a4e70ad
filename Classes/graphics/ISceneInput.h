// What the layers of a scene read of the keyboard and mouse, and where they read it from.
#pragma once

#include "foundation/CPoint.h"

#include <functional>

namespace tavmere
{

class ISceneInput
{
public:
    virtual ~ISceneInput() = default;
    // The pointer in game coordinates, and in the coordinates of the window's client area.
    virtual CPoint GetMousePosition() = 0;
    virtual CPoint GetClientMousePosition() = 0;
    // Where in the client area the pointer was when the key or button last went down.
    virtual CPoint GetClientPressPosition(int key) = 0;
    // Where in the client area the pointer was when the key or button last came up.
    virtual CPoint GetClientReleasePosition(int key) = 0;
    // A key or button held, pressed in this frame, or taken as a decision (a press, for the mouse's buttons).
    virtual bool IsDown(int key) = 0;
    virtual bool IsDownEdge(int key) = 0;
    // Released in this frame, also when its press was taken: what the taker of a press asks.
    virtual bool IsReleaseOfTakenPress(int key) = 0;
    virtual bool IsDecide(int key) = 0;
    // The current press of a key belongs to the caller: it reaches nothing else until the key is released.
    virtual void TakePress(int key) = 0;
};

// The input of the scene while it is open to input, else null (a movie over the whole window, a dialog): asked for
// each time it is read, so that nothing holds on to an input that goes at shutdown.
using SceneInputSource = std::function<ISceneInput *()>;

} // namespace tavmere
