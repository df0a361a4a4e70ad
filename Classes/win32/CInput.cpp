// Keyboard and mouse state per frame.
#include "win32/CInput.h"

#include "foundation/WrappingInt.h"
#include "platform/Input.h"

#include <algorithm>
#include <cmath>

namespace tavmere
{
namespace
{
// The single process-wide instance. CreateInstance makes it, ReleaseInstance deletes it, and
// GetInstance and GetSceneInstance only read it.
CInput *g_input = nullptr;
} // namespace

CInput *CInput::CreateInstance(HWND gameWindow)
{
    // Later calls return the first instance and ignore their window handle.
    if (g_input == nullptr)
    {
        g_input = new CInput(gameWindow);
    }
    return g_input;
}

CInput *CInput::GetInstance()
{
    return g_input;
}

void CInput::SetSceneOpen(bool open, bool force)
{
    // Closing, forced opening and opening an already open scene take effect at once. Otherwise the
    // scene stays closed until a call finds no key down, so the caller keeps calling until it
    // opens.
    if (!open || m_sceneOpen || force)
    {
        m_sceneOpen = open;
        return;
    }
    // Modifiers never keep the scene closed, on either side of the keyboard: the player may be holding Ctrl to skip.
    // Shift, Ctrl and Alt, then their left and right keys.
    constexpr int SHIFT = 16, ALT = 18, LSHIFT = 160, RMENU = 165;
    auto isModifier = [](int key) { return (key >= SHIFT && key <= ALT) || (key >= LSHIFT && key <= RMENU); };
    // The check reads the states of the last Update, so a key let go since then still counts as
    // down until the next poll.
    for (int key = 0; key < static_cast<int>(m_keyStates.size()); ++key)
    {
        const int state = m_keyStates[key];
        const bool down = state == KEY_PRESSED || state == KEY_HELD || state == KEY_REPEAT;
        // Wheel pseudo-keys are left out: a notch reads as pressed until a query consumes it or
        // Update drops it, and it must not keep the scene closed.
        if (down && !isModifier(key) && key != KEY_WHEEL_UP && key != KEY_WHEEL_DOWN)
        {
            return;
        }
    }
    m_sceneOpen = true;
}

CInput *CInput::GetSceneInstance()
{
    // Null while the scene is closed, and also before CreateInstance or after ReleaseInstance.
    return g_input != nullptr && g_input->m_sceneOpen ? g_input : nullptr;
}

void CInput::ReleaseInstance()
{
    delete g_input;
    // Cleared so that GetInstance answers null and a later CreateInstance makes a new instance.
    g_input = nullptr;
}

CInput::CInput(HWND gameWindow)
    : m_repeatDelay(500), m_keyStates{}, m_pressTimes{}, m_wheelFresh{}, m_taken{}, m_mouseCached(false),
      m_gameMouse(0, 0), m_clientMouse(0, 0), m_scale(1.0f), m_offsetX(0.0f), m_offsetY(0.0f),
      m_secondForegroundWindow(gameWindow), m_gameWindow(gameWindow)
{
    Reset();
}

// Every code goes back to up, with no press time, no waiting notch and no taken press. The scene
// flag, scale, offset and mouse cache are left as they are.
void CInput::Reset()
{
    m_keyStates.fill(KEY_UP);
    m_pressTimes.fill(0);
    m_wheelFresh.fill(false);
    m_taken.fill(false);
}

bool CInput::IsQuiet() const
{
    // A KEY_RELEASED state still counts, since the next Update has to report it and turn it to
    // KEY_UP.
    return std::all_of(m_keyStates.begin(), m_keyStates.end(), [](int state) { return state == KEY_UP; }) &&
           !m_wheelFresh[0] && !m_wheelFresh[1];
}

void CInput::Update(uint32_t now)
{
    // Runs over all 256 codes once per frame. The queries in between read only these states, so a
    // key's state holds for the whole frame.
    for (int key = 0; key < 256; ++key)
    {
        if (key == KEY_WHEEL_UP || key == KEY_WHEEL_DOWN)
        {
            // A notch is an event of the frame after it came: one that no query took in that frame is
            // dropped, so that it cannot answer a later, unrelated query.
            bool &fresh = m_wheelFresh[key == KEY_WHEEL_UP ? 0 : 1];
            if (!fresh)
            {
                m_keyStates[static_cast<size_t>(key)] = KEY_UP;
            }
            // A notch from SetWheel thus lives through exactly one Update. That Update keeps it
            // and clears its flag; the next one sets it to up, unless a query already did.
            fresh = false;
            continue;
        }
        int &state = m_keyStates[static_cast<size_t>(key)];
        // A press since the last poll counts even when the key is already up again or was held before it
        // (released and pressed between two polls): its frame sees the down edge, the next one the up edge.
        if (platform::WasKeyPressed(key))
        {
            state = KEY_PRESSED;
            m_pressTimes[static_cast<size_t>(key)] = now;
        }
        else if (platform::IsKeyDown(key))
        {
            // A key found down without a recorded press starts a press too, stamped with now.
            if (state == KEY_UP || state == KEY_RELEASED)
            {
                state = KEY_PRESSED;
                m_pressTimes[static_cast<size_t>(key)] = now;
            }
            else
            {
                state = KEY_HELD;
                // With a delay of 500, a press stamped at 1000 is still held at 1500 and repeats
                // from the first poll after that, for example 1516. From then on it is KEY_REPEAT
                // at every poll, so IsPush answers true each frame.
                if (m_pressTimes[static_cast<size_t>(key)] + m_repeatDelay < now)
                {
                    state = KEY_REPEAT;
                }
            }
        }
        else
        {
            // A key that is up reports KEY_RELEASED for one frame after being down, then KEY_UP.
            state = (state == KEY_UP || state == KEY_RELEASED) ? KEY_UP : KEY_RELEASED;
        }
        // A new press is nobody's yet; a taken one stays taken through its release.
        if (state == KEY_PRESSED || state == KEY_UP)
        {
            m_taken[static_cast<size_t>(key)] = false;
        }
    }
    // Cleared after the loop, so that WasKeyPressed at the next Update reports only presses made
    // since this one.
    platform::ClearKeyPresses();
    // The cursor is read again on the first mouse query of the new frame.
    m_mouseCached = false;
}

void CInput::SetWheel(bool up)
{
    // The notch reads as pressed at once and survives the next Update through its flag.
    m_keyStates[up ? KEY_WHEEL_UP : KEY_WHEEL_DOWN] = KEY_PRESSED;
    m_wheelFresh[up ? 0 : 1] = true;
}

int CInput::StateIndex(int key)
{
    if (platform::AreMouseButtonsSwapped())
    {
        if (key == platform::VK_LBUTTON)
        {
            return platform::VK_RBUTTON;
        }
        if (key == platform::VK_RBUTTON)
        {
            return platform::VK_LBUTTON;
        }
    }
    return key;
}

void CInput::TakePress(int key)
{
    // Codes outside 0 to 255 and keys that are not down are ignored. Update clears the mark at the
    // next press or once the key is up.
    if (key < 0 || key > 255)
    {
        return;
    }
    const size_t index = static_cast<size_t>(StateIndex(key));
    const int state = m_keyStates[index];
    if (state == KEY_PRESSED || state == KEY_HELD || state == KEY_REPEAT)
    {
        m_taken[index] = true;
    }
}

template <typename Test> bool CInput::Query(int key, Test test, bool consumesWheel, bool hiddenWhenTaken)
{
    if (key < 0 || key > 255)
    {
        return false;
    }
    // The checks run in order: range, foreground, cursor inside the client area for the two
    // buttons, then the taken mark of the swapped index.
    if (!IsForeground())
    {
        return false;
    }
    if ((key == platform::VK_LBUTTON || key == platform::VK_RBUTTON) && !IsMouseInClient())
    {
        return false;
    }
    key = StateIndex(key);
    if (hiddenWhenTaken && m_taken[static_cast<size_t>(key)])
    {
        return false;
    }
    int &state = m_keyStates[static_cast<size_t>(key)];
    const bool answer = test(state);
    // Only a positive answer consumes a wheel notch, so a second query in the same frame sees it
    // up. No other code is changed by a query.
    if (answer && consumesWheel && (key == KEY_WHEEL_UP || key == KEY_WHEEL_DOWN))
    {
        state = KEY_UP;
    }
    return answer;
}

bool CInput::IsPush(int key)
{
    // True on the press frame and on every frame of auto-repeat.
    return Query(
        key, [](int state) { return state == KEY_PRESSED || state == KEY_REPEAT; }, true);
}

bool CInput::IsDown(int key)
{
    // Ignores the taken mark but still consumes a wheel notch.
    return Query(
        key, [](int state) { return state == KEY_PRESSED || state == KEY_HELD || state == KEY_REPEAT; }, true, false);
}

bool CInput::IsDownEdge(int key)
{
    return Query(
        key, [](int state) { return state == KEY_PRESSED; }, true);
}

bool CInput::IsUpEdge(int key)
{
    return Query(
        key, [](int state) { return state == KEY_RELEASED; }, false);
}

bool CInput::IsReleaseOfTakenPress(int key)
{
    // Unlike IsUpEdge, it ignores the taken mark, so it also sees the release of a taken press,
    // which stays taken through that release.
    return Query(
        key, [](int state) { return state == KEY_RELEASED; }, false, false);
}

bool CInput::IsDecide(int key)
{
    return IsDownEdge(key);
}

void CInput::CacheMouse()
{
    // The cursor is read once per frame; later queries in the same frame get the cached values.
    if (m_mouseCached)
    {
        return;
    }
    platform::POINT point = platform::GetCursorPos();
    platform::ScreenToClient(m_gameWindow, point);
    m_clientMouse = CPoint(point.x, point.y);
    // Game coordinates are the client point less the offset, times the scale, rounded half up.
    // With an offset of 10 and a scale of 0.5, client x 411 gives floor(200.5 + 0.5) = 201.
    const float gameX = std::floor((static_cast<float>(point.x) - m_offsetX) * m_scale + 0.5f);
    const float gameY = std::floor((static_cast<float>(point.y) - m_offsetY) * m_scale + 0.5f);
    m_gameMouse = CPoint(SaturatingFloatToInt(gameX), SaturatingFloatToInt(gameY));
    m_mouseCached = true;
}

CPoint CInput::GetMousePosition()
{
    CacheMouse();
    return m_gameMouse;
}

CPoint CInput::GetClientMousePosition()
{
    CacheMouse();
    return m_clientMouse;
}

CPoint CInput::GetClientPressPosition(int key)
{
    return ClientPositionOf(key, &platform::GetCursorPosAtPress);
}

CPoint CInput::GetClientReleasePosition(int key)
{
    return ClientPositionOf(key, &platform::GetCursorPosAtRelease);
}

CPoint CInput::ClientPositionOf(int key, platform::POINT (*screenPosition)(int))
{
    // Codes outside 0 to 255 give (0, 0). The two buttons are swapped as they are for the key
    // states.
    if (key < 0 || key > 255)
    {
        return CPoint(0, 0);
    }
    platform::POINT point = screenPosition(StateIndex(key));
    platform::ScreenToClient(m_gameWindow, point);
    return CPoint(point.x, point.y);
}

bool CInput::IsMouseInClient()
{
    CacheMouse();
    platform::RECT client{};
    if (!platform::GetClientRect(m_gameWindow, client))
    {
        return false;
    }
    const int x = m_clientMouse.GetX();
    const int y = m_clientMouse.GetY();
    // The right and bottom edges count as inside.
    return client.left <= x && x <= client.right && client.top <= y && y <= client.bottom;
}

void CInput::SetMousePosition(int x, int y)
{
    // A scale of 0 would put the cursor at infinity; such a mapping has no inverse, so nothing moves.
    if (m_scale == 0.0f)
    {
        return;
    }
    // The inverse of CacheMouse, floored instead of rounded. With an offset of 10 and a scale of
    // 0.5, game x 200 goes to floor(400 + 10) = 410, which CacheMouse maps back to 200.
    const float clientX = std::floor(static_cast<float>(x) / m_scale + m_offsetX);
    const float clientY = std::floor(static_cast<float>(y) / m_scale + m_offsetY);
    platform::WarpCursor(m_gameWindow, platform::POINT{SaturatingFloatToInt(clientX), SaturatingFloatToInt(clientY)});
}

bool CInput::IsForeground()
{
    const HWND foreground = platform::GetForegroundWindow();
    // Either stored window in the foreground counts; with no foreground window, every query
    // answers false.
    return foreground != nullptr && (foreground == m_secondForegroundWindow || foreground == m_gameWindow);
}

int CInput::GetKeyState(int key) const
{
    // Reads the raw code, without the button swap, the foreground check or the taken mark.
    if (key < 0 || key > 255)
    {
        return KEY_UP;
    }
    return m_keyStates[static_cast<size_t>(key)];
}

} // namespace tavmere
