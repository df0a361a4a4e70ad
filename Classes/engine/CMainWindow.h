// The application object: at once the paced frame loop and the game window. It owns the engine, feeds it one
// update and one draw per frame and turns window messages into engine actions. Every way of closing posts
// WM_DESTROY, whose handling saves and ends the loop; the window itself goes with this object.
#pragma once

#include "foundation/CPoint.h"
#include "win32/CGameApplication.h"
#include "win32/CGameWindow.h"

#include <cstdint>
#include <memory>

namespace tavmere
{

class CFrameStats;
class CInput;
class IGameLoop;

class CMainWindow : public CGameApplication, public CGameWindow
{
public:
    CMainWindow();
    ~CMainWindow() override;

    // Creates the window (fitted into the desktop), the input, the engine, and boots it: 0 when the boot
    // scenario was loaded, 1 when anything failed (GetHwnd then tells whether the window exists).
    int CreateFitted(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
                     const std::string &title, uint32_t style, int showCommand, HWND parent) override;
    void Update() override;
    void Draw() override;
    // The engine's idle time after the frame just drawn; none while closing or measuring frames.
    uint32_t GetIdleMilliseconds() override;
    bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) override;

    IGameLoop *GetEngine() const { return m_engine.get(); }
    // After a failed CreateFitted: whether its own start-up error box already told what failed (true, or false when
    // a quit closed that box), so that no second box follows.
    bool HasToldFailure() const { return m_failureTold; }
    bool WasFailureBoxConfirmed() const { return m_failureBoxConfirmed; }

    // Frame-pacing figures for that many seconds, after which the window closes (the TAVMERE_FRAME_STATS
    // switch); started is the program's start on the microsecond clock.
    void EnableFrameStats(double seconds, uint64_t started);
    // Prints the figures measured so far when they have not been printed yet.
    void ReportFrameStats();

protected:
    // The engine built for this window (IGameLoop::NewEngine).
    virtual std::unique_ptr<IGameLoop> CreateEngine();

private:
    void PostDestroy();
    // The start-up error box with text.
    void TellFailure(const std::string &text);

    CInput *m_input = nullptr;
    std::unique_ptr<IGameLoop> m_engine;
    bool m_screenSaver = false;
    CPoint m_firstMousePos;
    // WM_DESTROY can arrive more than once (several close requests, the window's own destruction): the saves and
    // the quit message happen for the first only.
    bool m_closing = false;
    bool m_failureTold = false;
    bool m_failureBoxConfirmed = false;
    std::unique_ptr<CFrameStats> m_frameStats;
};

} // namespace tavmere
