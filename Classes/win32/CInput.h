// The process-wide keyboard and mouse state, polled once per frame: edges, held and auto-repeat states
// per virtual-key code, the wheel as two pseudo-keys, and the cursor in game coordinates.
#pragma once

#include "foundation/CPoint.h"
#include "graphics/ISceneInput.h"
#include "platform/Window.h"

#include <array>
#include <cstdint>

namespace tavmere
{

class CInput : public ISceneInput
{
public:
    using HWND = platform::WindowHandle;

    enum KEY_STATE
    {
        KEY_UP = 0,
        KEY_PRESSED = 1,  // went down in this update (or a wheel notch not yet consumed)
        KEY_HELD = 2,     // down since an earlier update
        KEY_REPEAT = 3,   // down for longer than the repeat delay
        KEY_RELEASED = 4, // went up in this update
    };
    // Codes that Windows leaves unassigned, used for the wheel.
    static constexpr int KEY_WHEEL_UP = 136;
    static constexpr int KEY_WHEEL_DOWN = 137;

    static CInput *CreateInstance(HWND gameWindow);
    static CInput *GetInstance();
    static void ReleaseInstance();
    // The input as the scene sees it (layers, links, sliders, UI objects): the instance while the scene is open
    // to input, else null, so that nothing in it is hovered, clicked or dragged. The engine closes the scene
    // while a full-window movie plays or a modal dialog is open; its own key roles read GetInstance.
    static CInput *GetSceneInstance();
    // Closing takes effect at once; opening waits until no key or button is held (Shift, Ctrl and Alt aside), so
    // that the press that ended a movie or closed a dialog is not also taken by the scene (force: at once).
    void SetSceneOpen(bool open, bool force = false);
    bool IsSceneOpen() const { return m_sceneOpen; }

    explicit CInput(HWND gameWindow);
    ~CInput() override = default;

    void Reset();
    // The per-frame poll with the frame's millisecond time stamp.
    void Update(uint32_t now);
    void SetWheel(bool up);
    void SetScale(float scale) { m_scale = scale; }
    void SetOffset(float x, float y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }

    // Key queries: false while the game window is not in the foreground, for a mouse button while the
    // cursor is outside the client area, and for codes outside 0 to 255.
    bool IsPush(int key);
    bool IsDown(int key) override;
    bool IsDownEdge(int key) override;
    bool IsUpEdge(int key);
    bool IsReleaseOfTakenPress(int key) override;
    bool IsDecide(int key) override;
    // The current press of a key or button belongs to the caller (a slider that took it): until the key has been
    // released, IsPush, IsDownEdge, IsDecide and IsUpEdge answer false for it to everyone, so that the press
    // neither reads on, runs a link nor reaches a layer under it. IsDown still answers true. A key that is up
    // has no press to take.
    void TakePress(int key) override;

    CPoint GetMousePosition() override;
    CPoint GetClientMousePosition() override;
    CPoint GetClientPressPosition(int key) override;
    CPoint GetClientReleasePosition(int key) override;
    bool IsMouseInClient();
    // Moves the system cursor to a point in game coordinates.
    void SetMousePosition(int x, int y);
    bool IsForeground();

    // Nothing to tell the next update from this one: every key and button is up (no edge, hold or repeat still
    // to report) and no wheel notch waits. Only an input event can change that.
    bool IsQuiet() const;
    // The raw state of a code (KEY_UP for codes outside 0 to 255), for inspection.
    int GetKeyState(int key) const;
    uint32_t GetRepeatDelay() const { return m_repeatDelay; }

private:
    // A taken press answers false to the queries that react to presses (all but IsDown).
    template <typename Test> bool Query(int key, Test test, bool consumesWheel, bool hiddenWhenTaken = true);
    // Where a key's edge happened (the platform's record of it, in screen coordinates) in the client area.
    CPoint ClientPositionOf(int key, platform::POINT (*screenPosition)(int));
    // The state index of a code: the left and right buttons trade places when the system swaps them.
    static int StateIndex(int key);
    void CacheMouse();

    uint32_t m_repeatDelay;
    std::array<int, 256> m_keyStates;
    std::array<uint32_t, 256> m_pressTimes;
    // Up and down: a notch came since the last Update.
    std::array<bool, 2> m_wheelFresh;
    // Per code: its current press was taken (TakePress).
    std::array<bool, 256> m_taken;
    bool m_mouseCached;
    CPoint m_gameMouse;
    CPoint m_clientMouse;
    float m_scale;
    float m_offsetX;
    float m_offsetY;
    HWND m_secondForegroundWindow;
    HWND m_gameWindow;
    bool m_sceneOpen = true;
};

} // namespace tavmere
