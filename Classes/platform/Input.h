// Keyboard and mouse state by Windows virtual-key code: scripts and key configurations name keys by
// those numbers. The state follows the SDL events that the message queue translates (Window.h).
#pragma once

#include "platform/Window.h"

namespace tavmere
{
namespace platform
{

// Virtual-key codes (the mouse buttons are keys 1, 2, 4, 5 and 6).
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_KANA = 0x15;
constexpr int VK_KANJI = 0x19;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_CONVERT = 0x1C;
constexpr int VK_NONCONVERT = 0x1D;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SELECT = 0x29;
constexpr int VK_EXECUTE = 0x2B;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_SLEEP = 0x5F;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70; // up to VK_F24 = 0x87
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;      // ;:
constexpr int VK_OEM_PLUS = 0xBB;   // =+
constexpr int VK_OEM_COMMA = 0xBC;  // ,<
constexpr int VK_OEM_MINUS = 0xBD;  // -_
constexpr int VK_OEM_PERIOD = 0xBE; // .>
constexpr int VK_OEM_2 = 0xBF;      // /?
constexpr int VK_OEM_3 = 0xC0;      // `~
constexpr int VK_OEM_4 = 0xDB;      // [{
constexpr int VK_OEM_5 = 0xDC;      // \|
constexpr int VK_OEM_6 = 0xDD;      // ]}
constexpr int VK_OEM_7 = 0xDE;      // '"
constexpr int VK_OEM_102 = 0xE2;    // the extra key beside the left shift (ISO and JIS keyboards)

// The virtual-key code of an SDL scancode (the key's position on a US keyboard); 0 when the key has
// none. Left and right modifiers give their sided codes (VK_LSHIFT, ...).
int VirtualKeyFromScancode(int scancode);
// The virtual-key code of a key event, as Windows reports it: while Num Lock is off the keypad's digits
// and point are the navigation keys (VK_INSERT, VK_END, VK_DOWN, ...; 5 is VK_CLEAR). A key keeps the
// code it went down with until it comes up, whatever happens to Num Lock meanwhile. Records the key as
// down or up in the key table and returns its code (0 when the key has none).
int RecordKeyEvent(int scancode, bool down, bool numLock);
// VK_SHIFT, VK_CONTROL or VK_MENU for a sided modifier code; other codes unchanged.
int GenericVirtualKey(int virtualKey);

// True while the key or button is down; false for codes outside 0 to 255. The generic modifier codes
// are down while either side is.
bool IsKeyDown(int virtualKey);
// Whether the key or button went down since the last ClearKeyPresses, however short the press: the frame's
// poll sees a press and release that both fall between two frames. Generic modifier codes as IsKeyDown.
bool WasKeyPressed(int virtualKey);
void ClearKeyPresses();
// Records a key or button as down or up (the event translation calls this).
void SetKeyDown(int virtualKey, bool down);
// Every key and button up.
void ResetKeyStates();

// True while the key was down as of the key message being handled. IsKeyDown runs ahead of the message queue
// (it follows SDL's events as they are read, several at a time); this state follows the key messages as they are
// dispatched, so that a handler sees the modifiers that were held when its key went down.
bool GetKeyState(int virtualKey);
// Kept by the message queue: a key message is being dispatched (its generic code and the low byte of its
// scancode, as its lParam carries them).
void RecordDispatchedKey(int virtualKey, int scancode, bool down);

// Linux has no swapped-buttons setting of its own (the X server's button map already applies), so
// this answers false unless set.
bool AreMouseButtonsSwapped();
void SetMouseButtonsSwapped(bool swapped);

// The cursor in screen coordinates, as the last mouse event or warp left it.
POINT GetCursorPos();
// The cursor in screen coordinates as it was when the key or button last went down: a frame that takes in a press
// and the moves after it at once still knows where the press was. (0, 0) for codes outside 0 to 255.
POINT GetCursorPosAtPress(int virtualKey);
// The same for where it last came up: a frame that takes in moves and the release after them sees where it ended.
POINT GetCursorPosAtRelease(int virtualKey);
void SetCursorScreenPos(POINT point);
// Moves the system cursor to a point of a window's client area.
void WarpCursor(WindowHandle window, POINT clientPoint);

} // namespace platform
} // namespace tavmere
