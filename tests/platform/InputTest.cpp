/*
 * Checks how SDL scancodes map to virtual-key codes: against a hand-written list, along the
 * ordered runs of letters, digits and function keys, and across the whole scancode range plus a
 * margin. Over that range, no code may be a mouse-button or wheel value or reach 256, and only the
 * listed groups of keys may share a code. It also checks the global key-state table: a sided
 * modifier sets its generic code but not the other side, and codes outside the table are ignored
 * and read as up.
 */
#include "platform/Input.h"

#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// One row of the hand-written list: a scancode and the code expected for it, 0 where the key has
// none.
struct CKeyCase
{
    SDL_Scancode scancode;
    int virtualKey; // as Microsoft's list of virtual-key codes numbers it
};

// Written out from the published virtual-key table, independently of the engine's table.
const std::vector<CKeyCase> kPublishedCodes = {
    {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_LSHIFT, 0xA0},
    {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3},
    {SDL_SCANCODE_LALT, 0xA4},
    {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_1, 0x61},
    {SDL_SCANCODE_KP_2, 0x62},
    {SDL_SCANCODE_KP_3, 0x63},
    {SDL_SCANCODE_KP_4, 0x64},
    {SDL_SCANCODE_KP_5, 0x65},
    {SDL_SCANCODE_KP_6, 0x66},
    {SDL_SCANCODE_KP_7, 0x67},
    {SDL_SCANCODE_KP_8, 0x68},
    {SDL_SCANCODE_KP_9, 0x69},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_KP_ENTER, 0x0D},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_F1, 0x70},
    {SDL_SCANCODE_F5, 0x74},
    {SDL_SCANCODE_F10, 0x79},
    {SDL_SCANCODE_F12, 0x7B},
    {SDL_SCANCODE_F13, 0x7C},
    {SDL_SCANCODE_F24, 0x87},
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2}, // ro
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC}, // yen
    {SDL_SCANCODE_INTERNATIONAL2, 0x15}, // kana
    {SDL_SCANCODE_LANG1, 0x15},
    {SDL_SCANCODE_LANG2, 0x19},
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_KP_COMMA, 0x6C},
    {SDL_SCANCODE_CANCEL, 0x03},
    {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_SELECT, 0x29},
    {SDL_SCANCODE_EXECUTE, 0x2B},
    {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7},
    {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_MAIL, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0xB5},
    {SDL_SCANCODE_COMPUTER, 0xB6},
    {SDL_SCANCODE_CALCULATOR, 0xB7},
    // Keys without a virtual-key code of their own.
    {SDL_SCANCODE_UNKNOWN, 0},
    {SDL_SCANCODE_POWER, 0},
    {SDL_SCANCODE_KP_EQUALS, 0},
};

} // namespace

TEST(VirtualKeyTable, NamedKeysHaveTheirPublishedCodes)
{
    for (const CKeyCase &c : kPublishedCodes)
    {
        // The failure message names the scancode with SDL_GetScancodeName.
        EXPECT_EQ(platform::VirtualKeyFromScancode(c.scancode), c.virtualKey) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(VirtualKeyTable, LettersDigitsAndFunctionKeysRunInOrder)
{
    // Letters map to their capital ASCII values, 'A' 0x41 through 'Z' 0x5A.
    for (int i = 0; i < 26; ++i)
    {
        EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_A + i), 'A' + i);
    }
    // SDL numbers the digit row 1 to 9 then 0, while the codes run '0' to '9', so 0 is checked
    // apart.
    EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_0), '0');
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_1 + i), '1' + i);
    }
    // SDL keeps F1 to F12 and F13 to F24 as two separate runs, while the codes are one run: F13 is
    // 0x70 plus 12, 0x7C.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_F1 + i), 0x70 + i);
        EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_F13 + i), 0x7C + i);
    }
}

TEST(VirtualKeyTable, EveryCodeIsAKeyboardCodeAndOnlyKnownTwinsShareOne)
{
    // Keys that Windows itself reports with one code.
    const std::set<std::set<int>> twins = {
        {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER},
        {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_INTERNATIONAL3},
        {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_INTERNATIONAL1},
        {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE},
        {SDL_SCANCODE_INTERNATIONAL2, SDL_SCANCODE_LANG1},
    };
    std::map<int, std::set<int>> byCode;
    // Five values past each end of the scancode range are passed too; they must map to 0 or meet
    // the same rules.
    for (int scancode = -5; scancode < SDL_NUM_SCANCODES + 5; ++scancode)
    {
        const int code = platform::VirtualKeyFromScancode(scancode);
        // 0 means no code, so any number of scancodes may share it.
        if (code == 0)
        {
            continue;
        }
        // Per the messages, these values are read as mouse-button codes and 136 and 137 as wheel
        // pseudo-keys; a key must map to none of them and stay below 256.
        EXPECT_EQ(std::set<int>({1, 2, 4, 5, 6}).count(code), 0u) << "mouse button code for scancode " << scancode;
        EXPECT_LT(code, 256) << scancode;
        EXPECT_NE(code, 136) << "wheel pseudo-key for scancode " << scancode;
        EXPECT_NE(code, 137) << "wheel pseudo-key for scancode " << scancode;
        byCode[code].insert(scancode);
    }
    for (const auto &entry : byCode)
    {
        if (entry.second.size() > 1)
        {
            // A shared code must be held by exactly one listed group: if one member of the
            // three-key group moved to another code, the remaining pair would fail too.
            EXPECT_EQ(twins.count(entry.second), 1u) << "code " << entry.first << " shared unexpectedly";
        }
    }
}

TEST(KeyState, SidedModifiersHoldTheGenericCodeAndCodesOutsideTheTableAreUp)
{
    // The key-state table is global, so it is reset before and after.
    platform::ResetKeyStates();
    // Right Alt down sets the generic VK_MENU but not the other side.
    platform::SetKeyDown(platform::VK_RMENU, true);
    EXPECT_TRUE(platform::IsKeyDown(platform::VK_MENU));
    EXPECT_FALSE(platform::IsKeyDown(platform::VK_LMENU));
    EXPECT_EQ(platform::GenericVirtualKey(platform::VK_RMENU), platform::VK_MENU);
    EXPECT_EQ(platform::GenericVirtualKey(platform::VK_LSHIFT), platform::VK_SHIFT);
    // Keys without sides map to themselves.
    EXPECT_EQ(platform::GenericVirtualKey('A'), 'A');
    // Codes outside the table are ignored when set and read as up.
    platform::SetKeyDown(300, true);
    platform::SetKeyDown(-1, true);
    EXPECT_FALSE(platform::IsKeyDown(300));
    EXPECT_FALSE(platform::IsKeyDown(-1));
    platform::ResetKeyStates();
    EXPECT_FALSE(platform::IsKeyDown(platform::VK_MENU));
}
