// Key and button table by virtual-key code, and the SDL scancode to virtual-key translation.
#include "platform/Input.h"

#include <SDL.h>

#include <array>

namespace tavmere
{
namespace platform
{
namespace
{

// Keys and buttons down as SDL's events are read, indexed by virtual-key code 0 to 255; only
// SetKeyDown writes it, and IsKeyDown reads it through IsDownIn.
std::array<bool, 256> g_keys{};
// Keys that went down since the last ClearKeyPresses, even when they have come up again since.
std::array<bool, 256> g_pressed{};
// The keys as of the key message being dispatched.
std::array<bool, 256> g_dispatchedKeys{};
// The code each held key went down with, by scancode; 0 while the key is up.
std::array<int, SDL_NUM_SCANCODES> g_heldAs{};
// Set only by SetMouseButtonsSwapped; nothing here reads a system setting, so it stays false until
// the engine sets it.
bool g_swapped = false;
// The cursor in screen coordinates; SetKeyDown copies it into g_pressedAt or g_releasedAt when a
// key changes state.
POINT g_cursor{0, 0};
// Where the cursor was as each key went down, and as it came up.
std::array<POINT, 256> g_pressedAt{};
// ResetKeyStates leaves both position tables as they are, so the last press and release points
// stay readable after a reset.
std::array<POINT, 256> g_releasedAt{};

// One row of kScancodeKeys; several rows may give the same virtual key (BACKSLASH and NONUSHASH
// both give VK_OEM_5).
struct CScancodeKey
{
    SDL_Scancode scancode;
    int virtualKey;
};

// Every key of a full-size keyboard with a virtual-key code, by its position on a US layout.
constexpr CScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'},
    {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},
    {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'},
    {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},
    {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},
    {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_F1, VK_F1},
    {SDL_SCANCODE_F2, VK_F1 + 1},
    {SDL_SCANCODE_F3, VK_F1 + 2},
    {SDL_SCANCODE_F4, VK_F1 + 3},
    {SDL_SCANCODE_F5, VK_F1 + 4},
    {SDL_SCANCODE_F6, VK_F1 + 5},
    {SDL_SCANCODE_F7, VK_F1 + 6},
    {SDL_SCANCODE_F8, VK_F1 + 7},
    {SDL_SCANCODE_F9, VK_F1 + 8},
    {SDL_SCANCODE_F10, VK_F1 + 9},
    {SDL_SCANCODE_F11, VK_F1 + 10},
    {SDL_SCANCODE_F12, VK_F1 + 11},
    {SDL_SCANCODE_F13, VK_F1 + 12},
    {SDL_SCANCODE_F14, VK_F1 + 13},
    {SDL_SCANCODE_F15, VK_F1 + 14},
    {SDL_SCANCODE_F16, VK_F1 + 15},
    {SDL_SCANCODE_F17, VK_F1 + 16},
    {SDL_SCANCODE_F18, VK_F1 + 17},
    {SDL_SCANCODE_F19, VK_F1 + 18},
    {SDL_SCANCODE_F20, VK_F1 + 19},
    {SDL_SCANCODE_F21, VK_F1 + 20},
    {SDL_SCANCODE_F22, VK_F1 + 21},
    {SDL_SCANCODE_F23, VK_F1 + 22},
    {SDL_SCANCODE_F24, VK_F1 + 23},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    // Windows reports the keypad's Enter as Return (told apart only by the extended-key flag).
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE},
    {SDL_SCANCODE_HELP, VK_HELP},
    {SDL_SCANCODE_SELECT, VK_SELECT},
    {SDL_SCANCODE_CANCEL, VK_CANCEL},
    {SDL_SCANCODE_CLEAR, VK_CLEAR},
    {SDL_SCANCODE_SLEEP, VK_SLEEP},
    // Japanese keyboard: ro (backslash beside the right shift), yen, henkan, muhenkan, kana and
    // the Korean/Japanese language keys.
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102},
    {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5},
    {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT},
    {SDL_SCANCODE_INTERNATIONAL2, VK_KANA},
    {SDL_SCANCODE_LANG1, VK_KANA},
    {SDL_SCANCODE_LANG2, VK_KANJI},
    // Media and browser keys.
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_MAIL, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0xB5},
    {SDL_SCANCODE_COMPUTER, 0xB6},
    {SDL_SCANCODE_CALCULATOR, 0xB7},
    {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7},
    {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC},
    // Modifiers keep their side; the generic codes follow from them.
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

// Starts zero-filled, so any scancode without a row maps to 0 ("no code"); were a scancode listed
// twice, its later row would win.
std::array<int, SDL_NUM_SCANCODES> BuildScancodeTable()
{
    std::array<int, SDL_NUM_SCANCODES> table{};
    for (const CScancodeKey &key : kScancodeKeys)
    {
        table[key.scancode] = key.virtualKey;
    }
    return table;
}

// Built on the first call and kept for the life of the process.
const std::array<int, SDL_NUM_SCANCODES> &ScancodeTable()
{
    static const std::array<int, SDL_NUM_SCANCODES> table = BuildScancodeTable();
    return table;
}

} // namespace

// Out-of-range scancodes give 0 rather than indexing past the table, e.g. -1 or SDL_NUM_SCANCODES.
int VirtualKeyFromScancode(int scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
    {
        return 0;
    }
    return ScancodeTable()[static_cast<size_t>(scancode)];
}

// Keys without a code are neither recorded nor remapped, and the caller gets 0.
int RecordKeyEvent(int scancode, bool down, bool numLock)
{
    int virtualKey = VirtualKeyFromScancode(scancode);
    if (virtualKey == 0)
    {
        return 0;
    }
    // Only the keypad digits and point change with Num Lock; keypad Enter and the operator keys
    // keep their codes either way.
    if (!numLock)
    {
        switch (scancode)
        {
        case SDL_SCANCODE_KP_0:
            virtualKey = VK_INSERT;
            break;
        case SDL_SCANCODE_KP_1:
            virtualKey = VK_END;
            break;
        case SDL_SCANCODE_KP_2:
            virtualKey = VK_DOWN;
            break;
        case SDL_SCANCODE_KP_3:
            virtualKey = VK_NEXT;
            break;
        case SDL_SCANCODE_KP_4:
            virtualKey = VK_LEFT;
            break;
        case SDL_SCANCODE_KP_5:
            virtualKey = VK_CLEAR;
            break;
        case SDL_SCANCODE_KP_6:
            virtualKey = VK_RIGHT;
            break;
        case SDL_SCANCODE_KP_7:
            virtualKey = VK_HOME;
            break;
        case SDL_SCANCODE_KP_8:
            virtualKey = VK_UP;
            break;
        case SDL_SCANCODE_KP_9:
            virtualKey = VK_PRIOR;
            break;
        case SDL_SCANCODE_KP_PERIOD:
            virtualKey = VK_DELETE;
            break;
        default:
            break;
        }
    }
    // A reference into g_heldAs, so the assignment below updates the table. Example: KP_8 goes
    // down with Num Lock on and is held as VK_NUMPAD0 + 8; Num Lock goes off; on release the remap
    // gives VK_UP, but heldAs restores VK_NUMPAD0 + 8, so the key that went down is the one that
    // comes up.
    int &heldAs = g_heldAs[static_cast<size_t>(scancode)];
    if (heldAs != 0)
    {
        // Held already (a repeat) or coming up: the code it went down with.
        virtualKey = heldAs;
    }
    // A down stores the code, and an up clears it to 0, so the next press is mapped afresh.
    heldAs = down ? virtualKey : 0;
    SetKeyDown(virtualKey, down);
    return virtualKey;
}

// Only Shift, Ctrl and Alt fold; VK_LWIN and VK_RWIN have no generic code here and come back
// unchanged.
int GenericVirtualKey(int virtualKey)
{
    switch (virtualKey)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

// A key in a table; the generic modifier codes are down while either side is.
bool IsDownIn(const std::array<bool, 256> &keys, int virtualKey)
{
    // Codes outside 0 to 255 would index past the 256-entry tables.
    if (virtualKey < 0 || virtualKey > 255)
    {
        return false;
    }
    switch (virtualKey)
    {
    case VK_SHIFT:
        // The generic code also counts when it was itself recorded, as SetKeyDown accepts any code
        // from 1 to 255.
        return keys[VK_LSHIFT] || keys[VK_RSHIFT] || keys[VK_SHIFT];
    case VK_CONTROL:
        return keys[VK_LCONTROL] || keys[VK_RCONTROL] || keys[VK_CONTROL];
    case VK_MENU:
        return keys[VK_LMENU] || keys[VK_RMENU] || keys[VK_MENU];
    default:
        return keys[static_cast<size_t>(virtualKey)];
    }
}

// Follows SDL events as read, ahead of message dispatch.
bool IsKeyDown(int virtualKey)
{
    return IsDownIn(g_keys, virtualKey);
}

// Stays true after release until ClearKeyPresses, so a press and release between two polls is
// still seen.
bool WasKeyPressed(int virtualKey)
{
    return IsDownIn(g_pressed, virtualKey);
}

// Only the press flags clear; held keys and the recorded positions stay.
void ClearKeyPresses()
{
    g_pressed.fill(false);
}

// Reads the dispatch-time table that RecordDispatchedKey keeps, not g_keys.
bool GetKeyState(int virtualKey)
{
    return IsDownIn(g_dispatchedKeys, virtualKey);
}

void RecordDispatchedKey(int virtualKey, int scancode, bool down)
{
    // A modifier is kept by side (its scancode tells which), so that releasing one Ctrl leaves the other held.
    const int sided = VirtualKeyFromScancode(scancode);
    // Example: a VK_CONTROL message whose scancode is RCTRL gives sided VK_RCONTROL, whose generic
    // code is VK_CONTROL, so VK_RCONTROL is stored. When the scancode maps to some other key, or
    // to 0, the message's own code is stored.
    const int key = sided != virtualKey && GenericVirtualKey(sided) == virtualKey ? sided : virtualKey;
    // Code 0 (a key with no code) and anything past 255 are not recorded.
    if (key > 0 && key <= 255)
    {
        g_dispatchedKeys[static_cast<size_t>(key)] = down;
    }
}

// Codes 0 and above 255 are ignored.
void SetKeyDown(int virtualKey, bool down)
{
    if (virtualKey > 0 && virtualKey <= 255)
    {
        bool &key = g_keys[static_cast<size_t>(virtualKey)];
        // Only an up-to-down change marks a press and stamps the cursor, so key repeats while held
        // neither re-mark it nor move its press point; the release point likewise is stamped only
        // on a down-to-up change.
        if (down && !key)
        {
            g_pressed[static_cast<size_t>(virtualKey)] = true;
            g_pressedAt[static_cast<size_t>(virtualKey)] = g_cursor;
        }
        else if (!down && key)
        {
            g_releasedAt[static_cast<size_t>(virtualKey)] = g_cursor;
        }
        key = down;
    }
}

// Clears held, pressed, dispatched and held-as state together, so no key keeps a stale held-as
// code after the reset. The swap flag, the cursor and its press and release points are kept.
void ResetKeyStates()
{
    g_keys.fill(false);
    g_pressed.fill(false);
    g_dispatchedKeys.fill(false);
    g_heldAs.fill(0);
}

bool AreMouseButtonsSwapped()
{
    return g_swapped;
}

void SetMouseButtonsSwapped(bool swapped)
{
    g_swapped = swapped;
}

POINT GetCursorPos()
{
    return g_cursor;
}

POINT GetCursorPosAtPress(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
    {
        return POINT{0, 0};
    }
    return g_pressedAt[static_cast<size_t>(virtualKey)];
}

POINT GetCursorPosAtRelease(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
    {
        return POINT{0, 0};
    }
    return g_releasedAt[static_cast<size_t>(virtualKey)];
}

// Records the position only; the system cursor is not moved (see WarpCursor).
void SetCursorScreenPos(POINT point)
{
    g_cursor = point;
}

// The client point is turned to screen coordinates first; when that fails nothing changes.
void WarpCursor(WindowHandle window, POINT clientPoint)
{
    POINT screen = clientPoint;
    if (!ClientToScreen(window, screen))
    {
        return;
    }
    // Updated before the warp so GetCursorPos gives the new point at once, without waiting for a
    // motion event.
    g_cursor = screen;
    // Without an SDL window behind the handle only the recorded position moves.
    if (SDL_Window *sdlWindow = static_cast<SDL_Window *>(GetSdlWindow(window)))
    {
        SDL_WarpMouseInWindow(sdlWindow, clientPoint.x, clientPoint.y);
    }
}

} // namespace platform
} // namespace tavmere
