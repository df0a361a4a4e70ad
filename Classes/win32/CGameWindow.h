// The game's top-level window: keeps the client aspect ratio while the user sizes the frame, switches
// to a borderless full screen and back, and fits itself into a desktop that is too small.
#pragma once

#include "win32/CWindow.h"

namespace tavmere
{

class CGameWindow : public CWindow
{
public:
    CGameWindow();
    ~CGameWindow() override = default;

    // 0 while full screen, else the stored position.
    int GetX() const override;
    int GetY() const override;
    // Keeps the aspect ratio of WM_SIZING rectangles while the fixed aspect ratio is on; always true.
    bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) override;

    // As Create; when the window does not fit the screen, the largest window of the same client aspect
    // ratio that does, centred on the axis with room to spare.
    virtual int CreateFitted(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
                             const std::string &title, uint32_t style, int showCommand, HWND parent);
    virtual void ToggleFullscreen();
    virtual bool IsFullscreen() const { return m_fullscreen; }
    virtual bool IsFixedAspectRatio() const { return m_fixedAspectRatio; }
    virtual void SetFixedAspectRatio(bool fixed) { m_fixedAspectRatio = fixed; }

    // The sizing rectangle correction alone (screen coordinates, changed in place), given the current
    // window rectangle; used by OnMessage.
    void AdjustSizingRect(WPARAM edge, platform::RECT &sizing, const platform::RECT &current);

protected:
    bool m_fullscreen;
    bool m_fixedAspectRatio;
    bool m_sizingByHeight;
};

} // namespace tavmere
