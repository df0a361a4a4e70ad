// Test doubles for the platform layer: a clock driven by the test, fixed desktop and frame sizes, and
// helpers that feed SDL events through the message queue.
#pragma once

#include "platform/Clock.h"
#include "platform/Window.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

// Time stands still until the test moves it; a sleep moves it by the slept time plus an overshoot.
class CFakeClock : public platform::IClock
{
public:
    uint32_t now = 1000;
    uint32_t overshoot = 0;
    std::vector<uint32_t> sleeps;

    uint32_t GetMilliseconds() override { return now; }
    void Sleep(uint32_t milliseconds) override
    {
        sleeps.push_back(milliseconds);
        now += milliseconds + overshoot;
    }
};

class CScopedClock
{
public:
    explicit CScopedClock(platform::IClock &clock) { platform::SetClock(&clock); }
    ~CScopedClock() { platform::SetClock(nullptr); }
};

// A desktop of a fixed size and a fixed frame around every decorated window.
class CFakeMetrics : public platform::IDisplayMetrics
{
public:
    platform::SIZE desktop{1366, 768};
    platform::RECT frame{8, 31, 8, 8}; // 16 x 39 in all

    platform::SIZE GetDesktopSize() override { return desktop; }
    platform::RECT GetFrame(uint32_t style) override
    {
        const bool decorated =
            (style & (platform::WS_POPUP | platform::WS_CHILD)) == 0 && (style & platform::WS_CAPTION) != 0;
        return decorated ? frame : platform::RECT{0, 0, 0, 0};
    }
};

class CScopedMetrics
{
public:
    explicit CScopedMetrics(platform::IDisplayMetrics &metrics) { platform::SetDisplayMetrics(&metrics); }
    ~CScopedMetrics() { platform::SetDisplayMetrics(nullptr); }
};

// Dispatches every waiting message; returns how many there were.
inline int PumpMessages()
{
    int count = 0;
    platform::MSG message{};
    while (platform::PeekMessage(message, platform::PM_REMOVE))
    {
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
        ++count;
    }
    return count;
}

inline uint32_t SdlId(platform::WindowHandle window)
{
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window));
    return sdl != nullptr ? SDL_GetWindowID(sdl) : 0u;
}

inline void PushKey(platform::WindowHandle window, SDL_Scancode scancode, bool down, uint16_t modifiers = KMOD_NONE)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlId(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

inline void PushButton(platform::WindowHandle window, uint8_t button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SdlId(window);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

inline void PushMotion(platform::WindowHandle window, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlId(window);
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void PushWheel(platform::WindowHandle window, int notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SdlId(window);
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

// Text the system's input method commits (or a key types), as SDL reports it: at most 31 bytes an event.
inline void PushText(platform::WindowHandle window, const std::string &utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SdlId(window);
    std::strncpy(event.text.text, utf8.c_str(), sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

// The input method's composition (empty: it ended); a long one comes as the extended event SDL makes then.
inline void PushEditing(platform::WindowHandle window, const std::string &utf8, int cursor)
{
    SDL_Event event{};
    if (utf8.size() < sizeof(event.edit.text))
    {
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = SdlId(window);
        std::strncpy(event.edit.text, utf8.c_str(), sizeof(event.edit.text) - 1);
        event.edit.start = cursor;
    }
    else
    {
        event.type = SDL_TEXTEDITING_EXT;
        event.editExt.windowID = SdlId(window);
        event.editExt.text = SDL_strdup(utf8.c_str());
        event.editExt.start = cursor;
    }
    SDL_PushEvent(&event);
}

// A key pressed and released, with modifier keys held around it.
inline void TapKey(platform::WindowHandle window, SDL_Scancode scancode, std::initializer_list<SDL_Scancode> held = {})
{
    for (SDL_Scancode modifier : held)
    {
        PushKey(window, modifier, true);
    }
    PushKey(window, scancode, true);
    PushKey(window, scancode, false);
    for (SDL_Scancode modifier : held)
    {
        PushKey(window, modifier, false);
    }
}

inline void PushWindowEvent(platform::WindowHandle window, uint8_t kind, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlId(window);
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    SDL_PushEvent(&event);
}

} // namespace test
} // namespace tavmere
