// A headless game window (SDL's dummy or offscreen video driver) in the foreground, with helpers that
// place the cursor and press the left button through the platform layer, as the event loop would.
#pragma once

#include "platform/Input.h"
#include "platform/Window.h"
#include "win32/CInput.h"

#include <cstdint>
#include <string>

namespace tavmere
{
namespace test
{

class CTestWindow
{
public:
    CTestWindow(int clientWidth, int clientHeight)
    {
        // Registered again after a platform shutdown (which forgets every class); refused while registered.
        platform::RegisterClass(kClass, &platform::DefWindowProc);
        platform::RECT rect{0, 0, clientWidth, clientHeight};
        platform::AdjustWindowRect(rect, platform::WS_POPUP);
        m_window = platform::CreateWindow(kClass, "test", platform::WS_POPUP, 0, 0, rect.right - rect.left,
                                          rect.bottom - rect.top, nullptr, nullptr);
        if (m_window)
        {
            platform::ShowWindow(m_window, platform::SW_SHOW);
            platform::SetForegroundWindow(m_window);
        }
    }
    ~CTestWindow()
    {
        if (m_input)
            CInput::ReleaseInstance();
        platform::ResetKeyStates();
        if (m_window)
            platform::DestroyWindow(m_window);
    }
    CTestWindow(const CTestWindow &) = delete;
    CTestWindow &operator=(const CTestWindow &) = delete;

    platform::WindowHandle Handle() const { return m_window; }

    CInput *Input()
    {
        if (!m_input)
            m_input = CInput::CreateInstance(m_window);
        return m_input;
    }

    // Puts the cursor on a client point and the left button up or down, then runs the frame's poll.
    void Frame(int x, int y, bool leftDown)
    {
        platform::POINT point{x, y};
        platform::ClientToScreen(m_window, point);
        platform::SetCursorScreenPos(point);
        platform::SetKeyDown(platform::VK_LBUTTON, leftDown);
        m_now += 16;
        Input()->Update(m_now);
    }

private:
    static constexpr const char *kClass = "TavmereTestWindow";
    platform::WindowHandle m_window = nullptr;
    CInput *m_input = nullptr;
    uint32_t m_now = 1000;
};

} // namespace test
} // namespace tavmere
