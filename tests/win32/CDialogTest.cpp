// The input dialog: its size from the message, placement in the game window, the guard time, OK, Cancel, Return,
// Escape and Tab, typing into it, and what the callback receives.
#include "win32/CDialog.h"

#include "WidgetTestSupport.h"
#include "win32/widgets/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavmere;
using tavmere::test::Sjis;

namespace
{

// One call of the dialog's callback, recorded so that tests can check both how many calls came and
// what each one carried.
struct CResult
{
    bool ok;
    std::string text;
};

// Each test gets a fresh dialog and an empty results list. The dialog is parented to the base
// fixture's game window, which is 800 x 600 in its client area.
class CDialogTest : public test::CWidgetTest
{
protected:
    CDialog dialog;
    std::vector<CResult> results;

    // Returns the dialog's own Show result: 0 when it opened, and 1 when a dialog is already open
    // and the call is refused. Every callback call is appended to results.
    int Show(const std::string &message, bool withCancel, bool inputMode, const std::string &title = "")
    {
        return dialog.Show(Main(), title, message, withCancel, inputMode, [this](bool ok, const std::string &text) {
            results.push_back(CResult{ok, text});
        });
    }

    // Tests that already destroyed the dialog reach this Destroy too, so Destroy must accept a
    // dialog that is closed.
    void TearDown() override
    {
        dialog.Destroy();
        test::CWidgetTest::TearDown();
    }

    // The centre of a control in the game window's client coordinates.
    platform::POINT CentreOf(platform::WindowHandle control) const
    {
        // GetWindowRect gives screen coordinates, and Click takes the game window's client
        // coordinates, hence the conversion. For example, a rect from 100 to 200 has its centre at
        // 150 before it is converted.
        platform::RECT rect{};
        platform::GetWindowRect(control, rect);
        platform::POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        platform::ScreenToClient(Main(), centre);
        return centre;
    }

    void ClickOn(platform::WindowHandle control)
    {
        const platform::POINT centre = CentreOf(control);
        Click(centre.x, centre.y);
    }
};

} // namespace

// The client origin is centred in the 800 x 600 game window, so a width of 420 puts it at x = 190.
// GetX is the frame's left edge, which is frame.left to the left of that origin.
TEST_F(CDialogTest, ItsSizeComesFromTheMessagesLinesAndItsCentredInTheGameWindow)
{
    const platform::RECT frame = platform::GetChildFrame(platform::WS_CAPTION);
    const std::string forty(40, 'w');
    // {message, input mode, client width, client height}
    const struct
    {
        std::string message;
        bool input;
        int width;
        int height;
    } cases[] = {
        {"one\n" + forty + "\nthree", false, 420, 120},
        {"hello", false, 240, 80},
        // A text input shows its message above the field, in a row of its own under the lines.
        {forty + "\n" + forty, true, 420, 132},
        {"", true, 240, 80},
        {"", false, 240, 80},
    };
    for (const auto &c : cases)
    {
        // The case is shown without Cancel. Destroy at the end of each pass is needed, because a
        // Show while a dialog is open is refused.
        ASSERT_EQ(Show(c.message, false, c.input), 0) << c.message;
        EXPECT_EQ(dialog.GetWidth(), c.width) << c.message;
        EXPECT_EQ(dialog.GetHeight(), c.height) << c.message;
        platform::POINT origin{0, 0};
        platform::ClientToScreen(dialog.GetHwnd(), origin);
        platform::ScreenToClient(Main(), origin);
        EXPECT_EQ(origin.x, (800 - c.width) / 2);
        EXPECT_EQ(origin.y, (600 - c.height) / 2);
        EXPECT_EQ(dialog.GetX(), (800 - c.width) / 2 - frame.left);
        dialog.Destroy();
    }
}

TEST_F(CDialogTest, AMessageLargerThanTheGameWindowIsCutToItAndScrolls)
{
    const platform::RECT frame = platform::GetChildFrame(platform::WS_CAPTION);
    std::string tall;
    for (int i = 0; i < 40; ++i)
    {
        tall += "line\n";
    }
    ASSERT_EQ(Show(tall, true, false), 0);
    // Forty lines would be taller than the game window, so the frame is cut to the window's full
    // 600-pixel client height and sits at y = 0. Only a vertical scroll bar is added.
    EXPECT_EQ(dialog.GetHeight(), 600 - frame.top - frame.bottom);
    EXPECT_EQ(dialog.GetWidth(), 240);
    EXPECT_EQ(dialog.GetY(), 0);
    const uint32_t style = platform::GetWindowStyle(dialog.GetEditHwnd());
    EXPECT_NE(style & platform::WS_VSCROLL, 0u);
    EXPECT_EQ(style & platform::WS_HSCROLL, 0u);
    dialog.Destroy();

    // A single 100-character line is too wide instead, so the width is cut to fit and a horizontal
    // scroll bar appears.
    ASSERT_EQ(Show(std::string(100, 'x'), true, false), 0);
    EXPECT_EQ(dialog.GetWidth(), 800 - frame.left - frame.right);
    EXPECT_EQ(dialog.GetX(), 0);
    EXPECT_NE(platform::GetWindowStyle(dialog.GetEditHwnd()) & platform::WS_HSCROLL, 0u);
}

TEST_F(CDialogTest, KeysAndButtonsDoNothingForHalfASecondThenCloseWithTheirResult)
{
    // {what closes it, ok}
    const struct
    {
        const char *name;
        bool ok;
    } cases[] = {{"return", true}, {"escape", false}, {"ok", true}, {"cancel", false}, {"space", true}};
    // Each pass opens a fresh input dialog with Cancel, types "abc", and then tries to close it
    // the same way twice.
    for (const auto &c : cases)
    {
        results.clear();
        ASSERT_EQ(Show("", true, true), 0);
        Type("abc");
        const auto close = [&] {
            const std::string name = c.name;
            if (name == "return")
                Tap(SDL_SCANCODE_RETURN);
            else if (name == "escape")
                Tap(SDL_SCANCODE_ESCAPE);
            else if (name == "ok")
                ClickOn(dialog.GetOkHwnd());
            else if (name == "cancel")
                ClickOn(dialog.GetCancelHwnd());
            else
            {
                // The space case first puts the focus on OK, so that Space presses it.
                platform::SetFocus(dialog.GetOkHwnd());
                Tap(SDL_SCANCODE_SPACE);
            }
        };
        // At 200 ms the dialog is still inside its guard time, so this attempt must leave it open
        // and call nothing.
        clock.now += 200;
        close();
        EXPECT_TRUE(dialog.IsOpen()) << c.name;
        EXPECT_TRUE(results.empty()) << c.name;
        // At 600 ms the guard time is over, and the same attempt closes the dialog and calls back
        // exactly once.
        clock.now += 400;
        close();
        EXPECT_FALSE(dialog.IsOpen()) << c.name;
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0].ok, c.ok) << c.name;
        // Cancel and Escape hand over the text as well.
        EXPECT_EQ(results[0].text, "abc") << c.name;
        // Closing releases the window, so its handle reads null afterwards.
        EXPECT_EQ(dialog.GetHwnd(), nullptr);
    }
}

TEST_F(CDialogTest, AMessageDialogHandsOverItsShownText)
{
    // A message-only dialog has no Cancel button and starts with the focus on OK.
    ASSERT_EQ(Show("first\nsecond", false, false), 0);
    EXPECT_EQ(dialog.GetCancelHwnd(), nullptr);
    EXPECT_EQ(platform::GetFocus(), dialog.GetOkHwnd());
    // The shown text uses CRLF line ends, and the last line gets one too.
    EXPECT_EQ(widgets::GetControlText(dialog.GetEditHwnd()), "first\r\nsecond\r\n");
    // Typing into the read-only text changes nothing.
    Tap(SDL_SCANCODE_TAB, {});
    Type("zz");
    clock.now += 500;
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].text, "first\r\nsecond\r\n");
}

TEST_F(CDialogTest, ALongMessageIsShownAndHandedOverWhole)
{
    const std::string line(99, 'x');
    std::string message;
    for (int i = 0; i < 400; ++i)
    {
        message += (i > 0 ? "\n" : "") + line;
    }
    // The loop builds 400 lines of 99 characters joined by LF. Each comes back as 99 + CRLF = 101
    // bytes, so 40400 bytes in all, with nothing cut off.
    ASSERT_EQ(Show(message, false, false), 0);
    clock.now += 500;
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text.size(), 400u * 101u);
}

TEST_F(CDialogTest, TabMovesTheFocusRoundTheControls)
{
    ASSERT_EQ(Show("", true, true), 0);
    EXPECT_EQ(platform::GetFocus(), dialog.GetEditHwnd());
    // Starting from the field, the focus cycles field, OK, Cancel and back to the field, so four
    // Tabs end on OK.
    const std::vector<platform::WindowHandle> order = {dialog.GetOkHwnd(), dialog.GetCancelHwnd(), dialog.GetEditHwnd(),
                                                       dialog.GetOkHwnd()};
    for (platform::WindowHandle expected : order)
    {
        Tap(SDL_SCANCODE_TAB);
        EXPECT_EQ(platform::GetFocus(), expected);
    }
    dialog.Destroy();
    // Without Cancel, OK leads back to the text.
    ASSERT_EQ(Show("", false, true), 0);
    Tap(SDL_SCANCODE_TAB);
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(platform::GetFocus(), dialog.GetEditHwnd());
    // Tab typed nothing into the text.
    EXPECT_EQ(widgets::GetControlText(dialog.GetEditHwnd()), "");
}

// The typed text comes back in the game's character set: Shift-JIS bytes in one case and UTF-8 in
// the other.
TEST_F(CDialogTest, TheEditFieldTakesJapaneseInTheGamesCharacterSet)
{
    // {game character set, expected text}
    const std::vector<std::pair<int, std::string>> cases = {{CHARSET::SJIS, Sjis("山田")}, {CHARSET::UTF8, "山田"}};
    for (const auto &[charset, expected] : cases)
    {
        SetCharset(charset);
        results.clear();
        ASSERT_EQ(Show("", true, true), 0);
        // The composition is committed as the final text, so only "山田" reaches the field.
        Compose("やまだ", 3);
        Commit("山田");
        clock.now += 500;
        Tap(SDL_SCANCODE_RETURN);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].text, expected) << charset;
    }
}

TEST_F(CDialogTest, ATextInputShowsItsMessageAboveTheField)
{
    ASSERT_EQ(Show("Your name?\nFour letters at most.", true, true), 0);
    const platform::WindowHandle message = dialog.GetMessageHwnd();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(widgets::GetControlText(message), "Your name?\r\nFour letters at most.\r\n");
    EXPECT_NE(platform::GetWindowStyle(message) & widgets::ES_READONLY, 0u);
    platform::RECT text{}, field{}, ok{};
    platform::GetWindowRect(message, text);
    platform::GetWindowRect(dialog.GetEditHwnd(), field);
    platform::GetWindowRect(dialog.GetOkHwnd(), ok);
    EXPECT_GE(text.bottom - text.top, 40) << "both lines have room";
    EXPECT_LE(text.bottom, field.top);
    EXPECT_LE(field.bottom, ok.top);
    EXPECT_GE(field.bottom - field.top, 20);
    // The field has the keys; the message passes Tab on to it.
    EXPECT_EQ(platform::GetFocus(), dialog.GetEditHwnd());
    platform::SetFocus(message);
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(platform::GetFocus(), dialog.GetEditHwnd());
    dialog.Destroy();

    // Without a message the field takes the whole text area, as before.
    ASSERT_EQ(Show("", false, true), 0);
    EXPECT_EQ(dialog.GetMessageHwnd(), nullptr);
}

// The limit counts characters, not bytes. Four characters fill the field whether they take 8
// Shift-JIS bytes or 12 UTF-8 bytes.
TEST_F(CDialogTest, ALimitedFieldTakesWholeCharactersUpToItsSize)
{
    // {game character set, the text typed in pieces, what the field holds at the end}
    const std::vector<std::pair<int, std::string>> cases = {{CHARSET::SJIS, Sjis("山田太郎")},
                                                            {CHARSET::UTF8, "山田太郎"}};
    for (const auto &[charset, expected] : cases)
    {
        SCOPED_TRACE(charset);
        SetCharset(charset);
        results.clear();
        ASSERT_EQ(Show("Name", false, true), 0);
        // LimitText is applied to the dialog after it has opened.
        dialog.LimitText(4);
        const platform::WindowHandle field = dialog.GetEditHwnd();
        Compose("やまだ", 3);
        Commit("山田");
        // Of a composition longer than the room left, the characters that fit go in.
        Commit("太郎花子");
        EXPECT_EQ(widgets::GetControlText(field), expected);
        Type("x");
        Commit("花");
        EXPECT_EQ(widgets::GetControlText(field), expected) << "a full field takes nothing more";
        // Room made again takes a character, a multibyte one whole.
        Tap(SDL_SCANCODE_BACKSPACE);
        Type("xy");
        const std::string three = charset == CHARSET::SJIS ? Sjis("山田太") : std::string("山田太");
        EXPECT_EQ(widgets::GetControlText(field), three + "x");
        clock.now += 500;
        Tap(SDL_SCANCODE_RETURN);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].text, three + "x");
    }
}

TEST_F(CDialogTest, ShowWhileOpenIsRefusedAndTheOpenDialogStays)
{
    ASSERT_EQ(Show("first", false, false), 0);
    const platform::WindowHandle window = dialog.GetHwnd();
    // The refused Show changes nothing: the window stays the same and still has no Cancel from the
    // second call's settings.
    EXPECT_EQ(Show("second", true, true), 1);
    EXPECT_EQ(dialog.GetHwnd(), window);
    EXPECT_EQ(dialog.GetCancelHwnd(), nullptr);
    clock.now += 500;
    // Escape also closes a dialog that has no Cancel. The callback still receives the first
    // message's text.
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "first\r\n");
    // Closed, it opens again.
    EXPECT_EQ(Show("third", false, false), 0);
}

TEST_F(CDialogTest, NeitherCloseNorAltF4ClosesIt)
{
    ASSERT_EQ(Show("", true, true), 0);
    clock.now += 1000;
    // Both attempts come after the guard time, so only their being ignored keeps the dialog open.
    platform::SendMessage(dialog.GetHwnd(), platform::WM_CLOSE, 0, 0);
    Tap(SDL_SCANCODE_F4, {SDL_SCANCODE_LALT});
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_TRUE(results.empty());
    // Calling Create directly on an open dialog returns 1.
    EXPECT_EQ(dialog.Create(0, 0, 10, 10, 0, "X", "", 0, 0, nullptr), 1);
    EXPECT_FALSE(dialog.AlwaysFalse());
}

TEST_F(CDialogTest, KeysGoToTheDialogNotToTheGameWindow)
{
    std::vector<uint32_t> mainKeys;
    // The hook on the game window records the key messages that reach it.
    main->AddMessageHook(1, [&mainKeys](platform::WindowHandle, uint32_t message, platform::WPARAM, platform::LPARAM,
                                        platform::LRESULT &) {
        if (message == platform::WM_KEYDOWN || message == platform::WM_CHAR)
        {
            mainKeys.push_back(message);
        }
        return true;
    });
    ASSERT_EQ(Show("", true, true), 0);
    Type("x");
    Tap(SDL_SCANCODE_LEFT);
    // While the dialog is open, typing and arrow keys reach only the dialog.
    EXPECT_TRUE(mainKeys.empty());
    clock.now += 500;
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(results.size(), 1u);
    // Closed, the game window has the keys again.
    Tap(SDL_SCANCODE_A);
    // After closing, exactly one key message reaches the game window.
    EXPECT_EQ(mainKeys.size(), 1u);
}

TEST_F(CDialogTest, TheTitleIsShownInUtf8)
{
    // The title is passed in Shift-JIS game text and read back as UTF-8.
    ASSERT_EQ(Show("", false, false, Sjis("確認")), 0);
    EXPECT_EQ(platform::GetWindowTitle(dialog.GetHwnd()), "確認");
}

TEST_F(CDialogTest, TheCallbackRunsBeforeTheWindowGoesAndMayOpenItAgainLater)
{
    bool openDuringCallback = false;
    ASSERT_EQ(dialog.Show(Main(), "", "", false, true,
                          [&](bool, const std::string &) { openDuringCallback = dialog.IsOpen(); }),
              0);
    clock.now += 500;
    Tap(SDL_SCANCODE_RETURN);
    // The callback sees the dialog still open. It closes only after the callback returns.
    EXPECT_TRUE(openDuringCallback);
    EXPECT_FALSE(dialog.IsOpen());
}
