// The text field over the game window: typing, editing keys, selection, the clipboard, input-method composition,
// the reports of its text, its byte limit, Return's guard time, Alt+F4, and moving it.
#include "win32/CTextField.h"

#include "WidgetTestSupport.h"
#include "support/LogCapture.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavmere;
using tavmere::test::Sjis;

namespace
{

class CTextFieldTest : public test::CWidgetTest
{
protected:
    std::unique_ptr<CTextField> field;
    std::vector<std::string> changes;
    int decisions = 0;

    void Open(const std::string &text = "", int x = 100, int y = 200, int width = 300, int height = 24)
    {
        field = std::make_unique<CTextField>();
        ASSERT_EQ(field->Create(x, y, width, height, text), 0);
        field->SetOnChange([this](const std::string &changed) { changes.push_back(changed); });
        field->SetOnDecide([this] { ++decisions; });
    }

    void TearDown() override
    {
        field.reset();
        test::CWidgetTest::TearDown();
    }
};

} // namespace

TEST_F(CTextFieldTest, TypingReportsTheTextAfterEachCharacter)
{
    Open();
    EXPECT_EQ(platform::GetFocus(), field->GetEditHwnd());
    Type("abc");
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "ab", "abc"}));
    EXPECT_EQ(field->GetText(), "abc");
}

TEST_F(CTextFieldTest, EditingKeysWorkOnWholeCharactersAndReportEveryChange)
{
    Open();
    // ＠ is 0x81 0x97 in Shift_JIS: its trail byte is also a lead byte.
    Type("a＠b");
    ASSERT_EQ(field->GetText(), "a" + Sjis("＠") + "b");
    changes.clear();
    Tap(SDL_SCANCODE_LEFT);
    Tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(field->GetText(), "ab");
    Tap(SDL_SCANCODE_HOME);
    Tap(SDL_SCANCODE_DELETE);
    EXPECT_EQ(field->GetText(), "b");
    // Keys that change nothing report nothing.
    Tap(SDL_SCANCODE_HOME);
    Tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "b"}));
    // Tab and Escape type nothing.
    Tap(SDL_SCANCODE_TAB);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(field->GetText(), "b");
}

TEST_F(CTextFieldTest, SelectionIsReplacedByWhatIsTypedNext)
{
    Open("hello world");
    Tap(SDL_SCANCODE_END);
    Tap(SDL_SCANCODE_LEFT, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT});
    Type("X");
    EXPECT_EQ(field->GetText(), "hello X");
    Tap(SDL_SCANCODE_LEFT, {SDL_SCANCODE_LSHIFT});
    Tap(SDL_SCANCODE_LEFT, {SDL_SCANCODE_LSHIFT});
    Tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(field->GetText(), "hello");
    Tap(SDL_SCANCODE_A, {SDL_SCANCODE_LCTRL});
    Type("new");
    EXPECT_EQ(field->GetText(), "new");
}

TEST_F(CTextFieldTest, TheClipboardHoldsUtf8AndPasteTakesTheFirstLineInTheGamesCharacterSet)
{
    Open();
    Type("名前は");
    Tap(SDL_SCANCODE_A, {SDL_SCANCODE_LCTRL});
    Tap(SDL_SCANCODE_C, {SDL_SCANCODE_LCTRL});
    EXPECT_EQ(clipboard.text, "名前は");
    Tap(SDL_SCANCODE_X, {SDL_SCANCODE_LCTRL});
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(clipboard.text, "名前は");

    clipboard.text = "太郎\nsecond line";
    changes.clear();
    Tap(SDL_SCANCODE_V, {SDL_SCANCODE_LCTRL});
    EXPECT_EQ(field->GetText(), Sjis("太郎"));
    EXPECT_EQ(changes, (std::vector<std::string>{Sjis("太郎")}));
    // Shift+Insert pastes as well; a text with a character Shift_JIS lacks is refused whole.
    clipboard.text = "x";
    Tap(SDL_SCANCODE_INSERT, {SDL_SCANCODE_LSHIFT});
    EXPECT_EQ(field->GetText(), Sjis("太郎") + "x");
    clipboard.text = "a😀b";
    Tap(SDL_SCANCODE_V, {SDL_SCANCODE_LCTRL});
    EXPECT_EQ(field->GetText(), Sjis("太郎") + "x");
}

TEST_F(CTextFieldTest, CompositionIsShownInPlaceAndOnlyItsResultEntersTheText)
{
    Open("ab");
    Tap(SDL_SCANCODE_END);
    Compose("か", 1);
    Compose("かん", 2);
    Compose("漢", 1);
    EXPECT_EQ(field->GetText(), "ab");
    EXPECT_TRUE(changes.empty());
    Commit("漢");
    EXPECT_EQ(field->GetText(), "ab" + Sjis("漢"));
    EXPECT_EQ(changes, (std::vector<std::string>{"ab" + Sjis("漢")}));
    // A composition cancelled leaves nothing behind.
    Compose("じ", 1);
    Compose("", 0);
    EXPECT_EQ(field->GetText(), "ab" + Sjis("漢"));
    EXPECT_EQ(changes.size(), 1u);
    // Text typed directly after it is typed text again.
    Type("c");
    EXPECT_EQ(field->GetText(), "ab" + Sjis("漢") + "c");
}

TEST_F(CTextFieldTest, JapaneseResultsArriveInTheGamesCharacterSet)
{
    // {game character set, expected bytes}
    const std::vector<std::pair<int, std::string>> cases = {{CHARSET::SJIS, Sjis("日本語ｶﾅ")},
                                                            {CHARSET::UTF8, "日本語ｶﾅ"}};
    for (const auto &[charset, expected] : cases)
    {
        SetCharset(charset);
        changes.clear();
        Open();
        Compose("にほんご", 4);
        Commit("日本語");
        Type("ｶﾅ");
        EXPECT_EQ(field->GetText(), expected) << charset;
        EXPECT_EQ(changes.back(), expected) << charset;
        field.reset();
    }
}

TEST_F(CTextFieldTest, TextBeyond1023BytesIsRefusedAtInputAndNeverCutInsideACharacter)
{
    Open(std::string(1021, 'a'));
    Tap(SDL_SCANCODE_END);
    // A double-byte character fits in the last two bytes; the next one does not.
    Type("あ");
    EXPECT_EQ(field->GetText().size(), 1023u);
    changes.clear();
    Type("い");
    Type("b");
    EXPECT_EQ(field->GetText(), std::string(1021, 'a') + Sjis("あ"));
    EXPECT_TRUE(changes.empty());
    // A composition result that does not fit is refused whole, and so is a paste.
    Tap(SDL_SCANCODE_BACKSPACE);
    Compose("かな", 2);
    Commit("かな");
    clipboard.text = "xyz";
    Tap(SDL_SCANCODE_V, {SDL_SCANCODE_LCTRL});
    EXPECT_EQ(field->GetText(), std::string(1021, 'a'));
    // What does fit goes in, whole.
    Commit("x");
    Type("y");
    EXPECT_EQ(field->GetText(), std::string(1021, 'a') + "xy");
}

TEST_F(CTextFieldTest, AnInitialTextBeyondTheLimitIsCutAtAWholeCharacterWithAWarning)
{
    tavmere::testing::LogCapture log;
    // 1022 bytes, then a double-byte character across the 1023rd byte.
    Open(std::string(1022, 'a') + Sjis("あい"));
    EXPECT_EQ(field->GetText(), std::string(1022, 'a'));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LOG_WARNING);
    EXPECT_NE(log.lines[0].text.find("longer than 1023 bytes"), std::string::npos);
}

TEST_F(CTextFieldTest, ReturnDecidesOnlyAfterTheFirstSecondAndNeverBreaksTheLine)
{
    Open("abc");
    clock.now += 1000;
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(decisions, 0);
    // Return still reports the text, so that what was typed is kept when the field is decided later.
    EXPECT_EQ(changes, (std::vector<std::string>{"abc"}));
    clock.now += 1;
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(decisions, 1);
    EXPECT_EQ(field->GetText(), "abc");
}

TEST_F(CTextFieldTest, TheDecideCallbackMayReleaseTheField)
{
    Open("abc");
    field->SetOnDecide([this] { field.reset(); });
    clock.now += 2000;
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(field, nullptr);
    // Keys go back to the game window.
    EXPECT_EQ(platform::GetFocus(), nullptr);
}

TEST_F(CTextFieldTest, AltF4InTheFieldClosesTheGame)
{
    int destroys = 0;
    main->AddMessageHook(1, [&destroys](platform::WindowHandle, uint32_t message, platform::WPARAM, platform::LPARAM,
                                        platform::LRESULT &) {
        destroys += message == platform::WM_DESTROY ? 1 : 0;
        return true;
    });
    Open();
    Tap(SDL_SCANCODE_F4, {SDL_SCANCODE_LALT});
    EXPECT_EQ(destroys, 1);
    // Other system keys are swallowed by the field.
    Tap(SDL_SCANCODE_A, {SDL_SCANCODE_LALT});
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(destroys, 1);
}

TEST_F(CTextFieldTest, CreatingAgainMovesTheFieldRemakesItsFontAndKeepsItsText)
{
    Open("keep");
    const platform::WindowHandle host = field->GetHostHwnd();
    const auto firstFont = platform::SendMessage(field->GetEditHwnd(), platform::WM_GETFONT, 0, 0);
    ASSERT_EQ(field->Create(10, 20, 200, 40, ""), 0);
    EXPECT_EQ(field->GetHostHwnd(), host);
    EXPECT_EQ(field->GetText(), "keep");
    platform::POINT origin{0, 0};
    platform::ClientToScreen(field->GetEditHwnd(), origin);
    platform::POINT mainOrigin{0, 0};
    platform::ClientToScreen(Main(), mainOrigin);
    EXPECT_EQ(origin.x - mainOrigin.x, 10);
    EXPECT_EQ(origin.y - mainOrigin.y, 20);
    platform::RECT client{};
    platform::GetClientRect(field->GetEditHwnd(), client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 40);
    const auto font =
        reinterpret_cast<CWidgetFont *>(platform::SendMessage(field->GetEditHwnd(), platform::WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_NE(reinterpret_cast<platform::LRESULT>(font), firstFont);
    EXPECT_EQ(font->GetHeight(), 40);
    EXPECT_EQ(field->GetX(), 10);
    EXPECT_EQ(field->GetHeight(), 40);
    ASSERT_EQ(field->Create(10, 20, 200, 40, "new"), 0);
    EXPECT_EQ(field->GetText(), "new");
}

TEST_F(CTextFieldTest, TwoFieldsLiveSideBySideWithClassesOfTheirOwn)
{
    CTextField first;
    CTextField second;
    ASSERT_EQ(first.Create(0, 0, 100, 20, "one"), 0);
    ASSERT_EQ(second.Create(0, 30, 100, 20, "two"), 0);
    EXPECT_EQ(first.GetText(), "one");
    EXPECT_EQ(second.GetText(), "two");
    // The later field has the focus; a click gives it to the other.
    Type("!");
    EXPECT_EQ(second.GetText(), "two!");
    Click(50, 10);
    Type("?");
    EXPECT_EQ(first.GetText().back(), '?');
}

TEST_F(CTextFieldTest, AClickPlacesTheCaretAndADragSelects)
{
    // Fixed metrics: an ASCII character is 12 pixels wide at size 24; the text begins 2 pixels in.
    Open("abcdef", 100, 200, 300, 24);
    Click(100 + 2 + 12 * 2 + 3, 210);
    Type("X");
    EXPECT_EQ(field->GetText(), "abXcdef");
    test::PushButton(Main(), SDL_BUTTON_LEFT, true, 100 + 2 + 1, 210);
    test::PushMotion(Main(), 100 + 2 + 12 * 3 + 1, 210);
    test::PushButton(Main(), SDL_BUTTON_LEFT, false, 100 + 2 + 12 * 3 + 1, 210);
    test::PumpMessages();
    Type("-");
    EXPECT_EQ(field->GetText(), "-cdef");
}

TEST_F(CTextFieldTest, WithoutAGameWindowNoFieldIsMade)
{
    main.reset();
    CTextField orphan;
    EXPECT_EQ(orphan.Create(0, 0, 10, 10, "x"), 1);
    EXPECT_EQ(orphan.GetText(), "");
}
