// The main window: creation with the engine's boot, the frame's update and draw, and the window messages.
#include "engine/CMainWindow.h"

#include "engine/EngineMessages.h"
#include "engine/IGameLoop.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/StandardStreams.h"
#include "foundation/TweenRegistry.h"
#include "platform/CTimer.h"
#include "platform/Charset.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/QuitRequest.h"
#include "platform/SystemFonts.h"
#include "sound/CSoundManager.h"
#include "win32/CFps.h"
#include "win32/CFrameStats.h"
#include "win32/CInput.h"

#include <cstdio>

namespace tavmere
{

namespace
{

const char *const MSG_DESKTOP_TOO_SMALL = "デスクトップ解像度が不足しているため起動できません。";
const char *const MSG_NO_RENDERER = "No renderer could start: the game window cannot be drawn in.";
// The wheel's high word of wParam: one notch away from the player, one toward.
constexpr uint32_t WHEEL_ONE_NOTCH_UP = 120;
constexpr uint32_t WHEEL_ONE_NOTCH_DOWN = 65416;
constexpr platform::WPARAM KEY_F4 = platform::VK_F1 + 3;

} // namespace

CMainWindow::CMainWindow() : CGameApplication(60), m_firstMousePos(0, 0) {}

CMainWindow::~CMainWindow()
{
    m_engine.reset();
    platform::FinishLoadingSystemFonts();
}

std::unique_ptr<IGameLoop> CMainWindow::CreateEngine()
{
    return IGameLoop::NewEngine(this);
}

int CMainWindow::CreateFitted(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
                              const std::string &title, uint32_t style, int showCommand, HWND parent)
{
    if (CGameWindow::CreateFitted(x, y, clientWidth, clientHeight, icon, className, title, style, showCommand,
                                  parent) != 0)
    {
        return 1;
    }
    // The fonts are read while the engine starts: the first page's text finds them ready.
    platform::StartLoadingSystemFonts();
    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    SetFixedAspectRatio(board.GetBool("ini.FixedAspectRatio"));
    m_screenSaver = board.GetBool("ini.ScreenSaver");
    m_input = CInput::CreateInstance(GetHwnd());
    m_engine = CreateEngine();
    // These failures are told by a box of their own, titled as the other start-up errors are (a title is also what
    // finds the box among the desktop's windows), and no box about the boot scenario follows: it was never read.
    if (m_engine->IsRendererMissing())
    {
        TellFailure(MSG_NO_RENDERER);
        return 1;
    }

    // The software renderer draws at the asked size only: a window fitted smaller cannot show the game.
    if (m_engine->UsesSoftwareRenderer())
    {
        if (GetWidth() < clientWidth || GetHeight() < clientHeight)
        {
            char sizes[160];
            std::snprintf(sizes, sizeof sizes, "\n\nWIDTH=%d HEIGHT=%d; the desktop holds a window of %d x %d at most",
                          clientWidth, clientHeight, GetWidth(), GetHeight());
            TellFailure(std::string(MSG_DESKTOP_TOO_SMALL) + sizes);
            return 1;
        }
        Move(CENTER, CENTER, clientWidth, clientHeight,
             GetStyle() & ~(platform::WS_MAXIMIZEBOX | platform::WS_THICKFRAME));
    }
    return m_engine->Boot() ? 1 : 0;
}

void CMainWindow::TellFailure(const std::string &text)
{
    m_failureTold = true;
    m_failureBoxConfirmed = platform::ShowMessageBox(TITLE_STARTUP_ERROR, text, platform::MESSAGE_BOX_KIND::ERROR);
}

void CMainWindow::Update()
{
    if (!m_engine)
    {
        return;
    }
    const uint32_t now = GetFps().GetLastTime();
    TweenRegistryUpdate(now);
    // The dialog takes the keys while it is open: the presses made in it are not the game's.
    if (m_engine->GetStatus() != CCaret::STATUS::DIALOG && m_input != nullptr)
    {
        m_input->Update(now);
    }
    else
    {
        platform::ClearKeyPresses();
    }
    m_engine->Update(now);
    if (m_engine->GetStatus() == CCaret::STATUS::END && !m_closing)
    {
        PostDestroy();
    }
    // A quit the player asked for outside the message loop (a signal, or a close seen inside a frame that ran
    // without end) closes the window as its close button does.
    if (!m_closing && platform::IsQuitRequested())
    {
        platform::SetQuitRequested(false);
        platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
    }
    // Frames are not paced while the engine skips.
    GetFps().SetNoWait(m_engine->IsSkipping());

    if (m_frameStats && m_frameStats->OnFrame(platform::GetMicroseconds(), GetFps().IsLate()))
    {
        ReportFrameStats();
        platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
    }
}

uint32_t CMainWindow::GetIdleMilliseconds()
{
    if (!m_engine || m_closing || m_frameStats || platform::IsQuitRequested())
    {
        return 0;
    }
    return m_engine->GetIdleMilliseconds(CTimer::GetInstance()->GetTime());
}

void CMainWindow::Draw()
{
    if (m_engine)
    {
        m_engine->Draw();
    }
}

void CMainWindow::PostDestroy()
{
    platform::PostMessage(GetHwnd(), platform::WM_DESTROY, 0, 0);
}

bool CMainWindow::OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    CGameWindow::OnMessage(window, message, wParam, lParam, result);
    switch (message)
    {
    case platform::WM_CLOSE:
        PostDestroy();
        return false;
    case platform::WM_DESTROY:
        if (!m_closing)
        {
            m_closing = true;
            // From here on nothing the close calls may hold the process: the watchdog's grace bounds it.
            platform::SetClosing();
            // Reaching the end has saved the system data already.
            if (m_engine && m_engine->GetStatus() != CCaret::STATUS::END)
            {
                m_engine->SaveAutosaveOnClose();
            }
            platform::PostQuitMessage(0);
        }
        return false;
    case platform::WM_PAINT:
    case platform::WM_ACTIVATE:
        if (m_engine)
        {
            m_engine->OnWindowExposed();
        }
        return false;
    case platform::WM_SIZE:
        if (m_engine)
        {
            if (wParam == platform::SIZE_RESTORED)
            {
                m_engine->OnWindowResized();
            }
            else if (wParam == platform::SIZE_MAXIMIZED)
            {
                m_engine->ToggleFullscreen();
            }
        }
        return false;
    case platform::WM_KEYDOWN:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
        if (m_screenSaver)
        {
            PostDestroy();
        }
        return false;
    case platform::WM_SYSKEYDOWN:
        if (m_screenSaver)
        {
            PostDestroy();
        }
        if (wParam == static_cast<WPARAM>(platform::VK_RETURN))
        {
            if (m_engine)
            {
                m_engine->ToggleFullscreen();
            }
        }
        else if (wParam == KEY_F4)
        {
            PostDestroy();
        }
        return false;
    case platform::WM_MOUSEMOVE:
        if (m_screenSaver)
        {
            const CPoint position(static_cast<int>(platform::LoWord(static_cast<uintptr_t>(lParam))),
                                  static_cast<int>(platform::HiWord(static_cast<uintptr_t>(lParam))));
            if (m_firstMousePos.GetX() == 0 && m_firstMousePos.GetY() == 0)
            {
                m_firstMousePos = position;
            }
            else if (position.GetX() != m_firstMousePos.GetX() || position.GetY() != m_firstMousePos.GetY())
            {
                PostDestroy();
            }
        }
        return false;
    case platform::WM_MOUSEWHEEL:
    {
        if (m_screenSaver)
        {
            PostDestroy();
        }
        // Only a single notch counts; several in one message are dropped.
        const uint32_t delta = platform::HiWord(wParam);
        if (m_input != nullptr)
        {
            if (delta == WHEEL_ONE_NOTCH_UP)
            {
                m_input->SetWheel(true);
            }
            else if (delta == WHEEL_ONE_NOTCH_DOWN)
            {
                m_input->SetWheel(false);
            }
        }
        return false;
    }
    default:
        return true;
    }
}

void CMainWindow::EnableFrameStats(double seconds, uint64_t started)
{
    m_frameStats = std::make_unique<CFrameStats>(seconds, 60, started);
}

void CMainWindow::ReportFrameStats()
{
    // The figures go to standard output whatever the engine's debug mode.
    const std::string line = m_frameStats ? m_frameStats->Report(GetWidth(), GetHeight()) : std::string();
    if (!line.empty())
    {
        WriteStandardOutput(line + "\n");
    }
}

} // namespace tavmere
