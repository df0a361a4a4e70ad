// Input-method text input printed into a text layer: what each redraw prints, typing and Backspace by whole
// characters, compositions and their results in the game's character set, Return, candidates, and stopping.
#include "win32/CIme.h"

#include "WidgetTestSupport.h"
#include "platform/Ime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavmere;
using tavmere::test::Sjis;

namespace
{

// A text layer that remembers what was printed since it was last cleared; "_" marks underlined text.
class CRecordingLayer : public CLinkableTextLayer
{
public:
    // The layer is built over the test support's fixed renderer, with a layer factory given
    // nullptr, so that it can print without a real window.
    CRecordingLayer()
        : CLinkableTextLayer(tavmere::testing::MakeFixedRenderer(), std::make_shared<CLayerFactory>(nullptr),
                             std::make_shared<CSurfaceFactory>())
    {}

    // Holds one entry per Print or NewLine call since the last Clear, in call order. Underlined
    // prints get a "u:" prefix, so a test can tell the composition apart from committed text.
    std::vector<std::string> page;
    // Counts Clear calls over the layer's whole life. Tests compare it before and after some input
    // to prove that no redraw happened.
    int clears = 0;

    // Records the clear and then forwards it, so the real layer's state stays in step with the
    // recording.
    void Clear() override
    {
        page.clear();
        ++clears;
        CLinkableTextLayer::Clear();
    }
    int Print(const char *text) override
    {
        // The style is read at the moment of printing, so the prefix reflects whatever style the
        // IME set just before this call.
        const bool underlined = HasFlag(GetProperty().m_style, CTextLayer::CProperty::STYLE::UNDERLINE);
        page.push_back(underlined ? "u:" + std::string(text) : std::string(text));
        return CLinkableTextLayer::Print(text);
    }
    void NewLine() override
    {
        page.push_back("\n");
        CLinkableTextLayer::NewLine();
    }
};

// An IME whose input method shows a candidate list.
class CCandidateIme : public CIme
{
public:
    // The test fills list and selection before it sends a notification, and ReadCandidateList
    // reads them back at that time.
    std::vector<std::string> list;
    size_t selection = 0;

protected:
    // Hands the test's list and selection to the IME. With an empty list it answers false.
    bool ReadCandidateList(std::vector<std::string> &candidates, size_t &selected) override
    {
        candidates = list;
        selected = selection;
        return !list.empty();
    }
};

class CImeTest : public test::CWidgetTest
{
protected:
    // One layer lives for the whole test, so a loop that calls Start more than once keeps printing
    // into the same recording.
    std::shared_ptr<CRecordingLayer> layer = std::make_shared<CRecordingLayer>();
    std::unique_ptr<CIme> ime;
    std::vector<std::string> events;

    // The callbacks are installed before Start, so the change report that Start itself makes is
    // recorded. Passing made lets a test use a subclass such as CCandidateIme.
    void Start(const std::string &text, std::unique_ptr<CIme> made = nullptr)
    {
        ime = made ? std::move(made) : std::make_unique<CIme>();
        ime->SetOnChange([this](const std::string &changed) { events.push_back("change:" + changed); });
        ime->SetOnDecide([this] { events.push_back("decide"); });
        // An ASSERT inside a void helper only returns from the helper, not from the test.
        ASSERT_EQ(ime->Start(layer, 0, 0, text), 0);
    }

    // The IME is released before the base fixture's TearDown, while the game window it listens to
    // still exists.
    void TearDown() override
    {
        ime.reset();
        test::CWidgetTest::TearDown();
    }

    // Sends the notification to the game window as WM_IME_NOTIFY, the way an input method would.
    platform::LRESULT Notify(platform::WPARAM notification)
    {
        return platform::SendMessage(Main(), platform::WM_IME_NOTIFY, notification, 0);
    }
};

} // namespace

TEST_F(CImeTest, StartShowsTheInitialTextWithTheCaretAndReportsIt)
{
    Start("abc");
    // Each redraw prints three entries: the committed text, the composition underlined (empty
    // here), then the caret.
    EXPECT_EQ(layer->page, (std::vector<std::string>{"abc", "u:", "_"}));
    EXPECT_EQ(events, (std::vector<std::string>{"change:abc"}));
    EXPECT_EQ(ime->GetText(), "abc");
    // The style is back as it was once the composition is printed.
    EXPECT_FALSE(HasFlag(layer->GetProperty().m_style, CTextLayer::CProperty::STYLE::UNDERLINE));
    EXPECT_TRUE(platform::IsTextInputOn());
}

TEST_F(CImeTest, TypedCharactersAreAppendedAndBackspaceTakesAWholeCharacter)
{
    Start("");
    // ＠ takes two bytes in Shift_JIS, yet one Backspace removes it whole and leaves "x".
    Type("x＠");
    EXPECT_EQ(ime->GetText(), "x" + Sjis("＠"));
    EXPECT_EQ(layer->page, (std::vector<std::string>{"x" + Sjis("＠"), "u:", "_"}));
    Tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(ime->GetText(), "x");
    Tap(SDL_SCANCODE_BACKSPACE);
    // The third Backspace finds the text already empty, and the text stays empty.
    Tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(ime->GetText(), "");
    EXPECT_EQ(events.back(), "change:");
}

TEST_F(CImeTest, ControlCharactersAreSwallowed)
{
    Start("a");
    events.clear();
    // The count is taken after Start has printed, so any later redraw from Tab or Escape would
    // raise it.
    const int clears = layer->clears;
    Tap(SDL_SCANCODE_TAB);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(ime->GetText(), "a");
    EXPECT_EQ(layer->clears, clears);
    EXPECT_TRUE(events.empty());
}

TEST_F(CImeTest, TheCompositionIsShownUnderlinedAndItsResultAppendedInTheGamesCharacterSet)
{
    // {game character set, the text in it}
    const std::vector<std::pair<int, std::string>> cases = {{CHARSET::SJIS, Sjis("名前")}, {CHARSET::UTF8, "名前"}};
    for (const auto &[charset, name] : cases)
    {
        layer->SetCharset(charset);
        events.clear();
        // Start makes a fresh IME each time round, so the composition state of the earlier
        // character set does not carry over.
        Start("");
        Compose("なまえ", 3);
        EXPECT_EQ(ime->GetComposition(), charset == CHARSET::SJIS ? Sjis("なまえ") : "なまえ");
        // Three entries again: the empty committed text, the underlined composition, then the
        // caret.
        EXPECT_EQ(layer->page.size(), 3u);
        EXPECT_EQ(layer->page[1], "u:" + ime->GetComposition());
        EXPECT_EQ(ime->GetText(), "");
        Commit("名前");
        EXPECT_EQ(ime->GetText(), name) << charset;
        EXPECT_EQ(layer->page, (std::vector<std::string>{name, "u:", "_"}));
        EXPECT_EQ(events.back(), "change:" + name);
        ime.reset();
    }
}

TEST_F(CImeTest, ACancelledCompositionLeavesTheTextAsItWas)
{
    Start("a");
    Compose("か", 1);
    // An empty composition with length 0 stands for a cancelled one.
    Compose("", 0);
    EXPECT_EQ(ime->GetComposition(), "");
    EXPECT_EQ(ime->GetText(), "a");
    EXPECT_EQ(layer->page, (std::vector<std::string>{"a", "u:", "_"}));
}

TEST_F(CImeTest, ACharacterTheGamesCharacterSetLacksIsRefused)
{
    Start("");
    Type("a😀");
    Commit("b");
    EXPECT_EQ(ime->GetText(), "ab");
    // This checks that a refused result also leaves the committed text unchanged while a
    // composition is open.
    Compose("x", 1);
    Commit("😀");
    EXPECT_EQ(ime->GetText(), "ab");
}

TEST_F(CImeTest, ReturnReportsAndDecidesOnceAndLaterInputIsIgnored)
{
    Start("ok");
    events.clear();
    const int clears = layer->clears;
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(events, (std::vector<std::string>{"change:ok", "decide"}));
    EXPECT_TRUE(ime->IsFinished());
    // After the decision, typing, Return and composing each change nothing: the text, the event
    // count and the clear count all stay the same.
    Type("more");
    Tap(SDL_SCANCODE_RETURN);
    Compose("か", 1);
    EXPECT_EQ(ime->GetText(), "ok");
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(layer->clears, clears);
    // Started again, it takes input again.
    ASSERT_EQ(ime->Start(layer, 0, 0, ""), 0);
    Type("z");
    EXPECT_EQ(ime->GetText(), "z");
}

TEST_F(CImeTest, TheDecideCallbackMayReleaseTheIme)
{
    Start("ok");
    // The callback destroys the IME from inside its own Return handling. The test then checks that
    // the pointer is null and that text input was switched off.
    ime->SetOnDecide([this] { ime.reset(); });
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ime, nullptr);
    EXPECT_FALSE(platform::IsTextInputOn());
}

TEST_F(CImeTest, CandidatesOfAnInputMethodThatHandsThemOverAreListedUnderTheText)
{
    auto made = std::make_unique<CCandidateIme>();
    CCandidateIme *candidates = made.get();
    Start("a", std::move(made));
    candidates->list = {"漢", "感", "缶"};
    candidates->selection = 1;
    Notify(platform::IMN_OPENCANDIDATE);
    // While the list is open, the selected candidate takes the composition's place underlined, and
    // a new line follows. Each candidate is printed with a trailing space, the selected one in
    // brackets, and no caret is shown.
    EXPECT_EQ(layer->page, (std::vector<std::string>{"a", "u:" + Sjis("感"), "\n", Sjis("漢") + " ",
                                                     "[" + Sjis("感") + "] ", Sjis("缶") + " "}));
    candidates->selection = 2;
    Notify(platform::IMN_CHANGECANDIDATE);
    // A change notification rereads the selection, so entry 1 now shows the candidate at index 2.
    EXPECT_EQ(layer->page[1], "u:" + Sjis("缶"));
    // Closing the list shows the caret again at the next redraw.
    Notify(platform::IMN_CLOSECANDIDATE);
    Type("b");
    EXPECT_EQ(layer->page, (std::vector<std::string>{"ab", "u:" + Sjis("缶"), "_"}));
}

TEST_F(CImeTest, TheSystemsInputMethodKeepsItsCandidatesToItself)
{
    Start("a");
    Compose("かん", 2);
    Notify(platform::IMN_OPENCANDIDATE);
    // The plain CIme has no list to read, so the page keeps its usual three entries with the
    // composition and the caret.
    EXPECT_EQ(layer->page, (std::vector<std::string>{"a", "u:" + Sjis("かん"), "_"}));
}

TEST_F(CImeTest, WhileTheInputMethodIsOpenOnlyItsResultsAreTaken)
{
    Start("");
    // Each IMN_SETOPENSTATUS switches the open state. The first one opens it, so the typed "x" is
    // dropped while the composition's result still goes in.
    Notify(platform::IMN_SETOPENSTATUS);
    Type("x");
    EXPECT_EQ(ime->GetText(), "");
    Compose("あ", 1);
    Commit("亜");
    EXPECT_EQ(ime->GetText(), Sjis("亜"));
    // The second notification closes it again, and directly typed characters are accepted once
    // more.
    Notify(platform::IMN_SETOPENSTATUS);
    Type("x");
    EXPECT_EQ(ime->GetText(), Sjis("亜") + "x");
}

TEST_F(CImeTest, StopLetsTheInputGoAndForgetsTheText)
{
    Start("abc");
    // Stop switches text input off and empties the text, but it does not destroy the IME.
    ime->Stop();
    EXPECT_FALSE(platform::IsTextInputOn());
    EXPECT_EQ(ime->GetText(), "");
    const size_t shown = events.size();
    // The hook is gone: the game window's characters reach nobody.
    platform::SendMessage(Main(), platform::WM_CHAR, 'q', 0);
    EXPECT_EQ(ime->GetText(), "");
    EXPECT_EQ(events.size(), shown);
    ime.reset();
    // Destroying an IME that was already stopped leaves text input off.
    EXPECT_FALSE(platform::IsTextInputOn());
}

TEST_F(CImeTest, PrintsIntoARealMessageLayer)
{
    auto real = tavmere::testing::MakeFixedLayer();
    ime = std::make_unique<CIme>();
    ASSERT_EQ(ime->Start(real, 0, 0, "ab"), 0);
    Compose("c", 1);
    // The committed text, the composition and the caret end up on one line of the real layer.
    EXPECT_EQ(tavmere::testing::PageText(*real, {"a", "b", "c", "_"}), (std::vector<std::string>{"abc_"}));
}

TEST_F(CImeTest, WithoutAGameWindowThereIsNothingToListenTo)
{
    // Destroys the game window, so Start has nothing to hook. It returns 1 and leaves text input
    // off.
    main.reset();
    CIme orphan;
    EXPECT_EQ(orphan.Start(layer, 0, 0, "x"), 1);
    EXPECT_FALSE(platform::IsTextInputOn());
}
