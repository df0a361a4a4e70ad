// What the main window's frame loop asks of a game: the boot, one update and one draw per frame, the idle time
// between frames, whether it may pace the frames, the window's events and the autosave when the window closes.
// The engine is one; the window makes it through NewEngine and knows nothing more of it.
#pragma once

#include "engine/CCaret.h"

#include <cstdint>
#include <memory>

namespace tavmere
{

class CGameWindow;

class IGameLoop
{
public:
    virtual ~IGameLoop() = default;

    // The engine of a game window (the window may be null: no stage is attached then).
    static std::unique_ptr<IGameLoop> NewEngine(CGameWindow *window);

    // Whether the window has no renderer to draw with, or draws with the software one (which draws at the asked
    // size only): both are asked before the boot.
    virtual bool IsRendererMissing() = 0;
    virtual bool UsesSoftwareRenderer() = 0;
    // Puts the game into its starting state and loads the boot scenario; true when it could not be loaded.
    virtual bool Boot() = 0;
    // One frame, with the frame's absolute millisecond time stamp; its drawing.
    virtual void Update(uint32_t now) = 0;
    virtual void Draw() = 0;
    // How long the loop may sleep after the frame just drawn, at the time now (UINT32_MAX for no deadline).
    virtual uint32_t GetIdleMilliseconds(uint32_t now) = 0;
    // The caret's status (the window reads the dialog's and the end's) and whether the game skips (the frames
    // are then not paced).
    virtual CCaret::STATUS GetStatus() const = 0;
    virtual bool IsSkipping() const = 0;
    // The window was uncovered or came to the front, was restored to its size, or asked for full screen.
    virtual void OnWindowExposed() = 0;
    virtual void OnWindowResized() = 0;
    virtual void ToggleFullscreen() = 0;
    // The window is closing before the game reached its end: the autosave (when its mode is on) and the system data.
    virtual void SaveAutosaveOnClose() = 0;
};

} // namespace tavmere
