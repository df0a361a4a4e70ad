// The dialog and input tags on a booted engine in a headless window, driven by SDL's key and text events and the
// fake clock: the dialog's buttons, its text field cut by the game's character set, the keys that stay with the
// dialog, the input drawn into the message layer, and the text field placed by the screen's scale and offsets.
#include "MessageTestSupport.h"
#include "TagTestSupport.h"

#include "engine/CEngineSystem.h"
#include "win32/CDialog.h"
#include "win32/CIme.h"
#include "win32/CTextField.h"
#include "win32/widgets/CEditControl.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The engine with its dialog and inputs laid open, and a screen placement the test chooses.
class CInputEngine : public CMessageEngine
{
public:
    explicit CInputEngine(CGameWindow *window) : CMessageEngine(window)
    {
        SetStageCalls(std::make_unique<CPlacedStage>(*this, TakeStageCalls()));
    }

    using CTavmere::m_dialog;

    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;

private:
    class CPlacedStage : public CPassingStage
    {
    public:
        CPlacedStage(CInputEngine &engine, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_engine(engine)
        {}

        void GetScreenPlacement(float &s, float &x, float &y) override
        {
            s = m_engine.scale;
            x = m_engine.offsetX;
            y = m_engine.offsetY;
        }

    private:
        CInputEngine &m_engine;
    };
};

class TagDialogTest : public MessageTagTest
{
protected:
    void SetUp() override
    {
        MessageTagTest::SetUp();
        CWidgetFont::SetFontMaker([] { return std::make_unique<testing::CFixedMetricsFont>(); });
    }

    void TearDown() override
    {
        MessageTagTest::TearDown();
        PumpMessages();
        CWidgetFont::SetFontMaker({});
    }

    // As the message-tag boot, on the engine that lays its inputs open.
    void BootInput(const std::string &main, bool sjis = false)
    {
        OpenScreen(320, 240, false, sjis ? "" : "UTF-8", TRACE);
        auto engine = std::make_unique<CInputEngine>(m_window.get());
        m_input_engine = engine.get();
        m_engine = std::move(engine);
        m_directory.Write("main.iet", main);
        ASSERT_FALSE(m_engine->Boot());
        std::shared_ptr<CLinkableTextLayer> text = testing::MakeFixedLayer();
        text->SetCharset(m_engine->GetCharset());
        Stage().GetMessageLayers()[""].layer = text;
        Stage().SelectMessageLayer("", 0);
    }

    // A frame as the main window runs it: the dialog keeps the keys while it is open.
    void WindowFrame(uint32_t step = 16)
    {
        m_clock.now += step;
        TweenRegistryUpdate(m_clock.now);
        if (m_engine->GetStatus() != STATUS::DIALOG)
            m_input->Update(m_clock.now);
        m_engine->Update(m_clock.now);
    }

    platform::WindowHandle Main() const { return m_window->GetHwnd(); }

    // Keys and text the system delivers, handled at once; a key's state in the keyboard table follows its events.
    void Key(SDL_Scancode scancode, bool down)
    {
        if (scancode == SDL_SCANCODE_RETURN)
            platform::SetKeyDown(KEY_RETURN, down);
        PushKey(Main(), scancode, down);
        PumpMessages();
    }
    void Type(const std::string &utf8)
    {
        PushText(Main(), utf8);
        PumpMessages();
    }

    CInputEngine *m_input_engine = nullptr;
};

TEST_F(TagDialogTest, AMessageDialogWaitsForOkStoresNothingAndTheScenarioGoesOn)
{
    BootInput("[dialog title=Title message=\"one line\"]\n[tag data=after]\n[stop]\n");
    WindowFrame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::DIALOG);
    ASSERT_TRUE(m_input_engine->m_dialog->IsOpen());
    EXPECT_EQ(m_input_engine->m_dialog->GetCancelHwnd(), nullptr) << "without varname there is OK alone";
    // Return during the dialog's first half second does nothing.
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    WindowFrame(400);
    EXPECT_EQ(Engine().GetStatus(), STATUS::DIALOG);
    EXPECT_THAT(Markers(), IsEmpty());
    WindowFrame(200);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    EXPECT_FALSE(m_input_engine->m_dialog->IsOpen());
    WindowFrame();
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_EQ(Var(""), "");
}

TEST_F(TagDialogTest, CancelAndOkStoreTheirResultAndTheTextCutByTheGamesCharacterSet)
{
    struct Case
    {
        const char *name;
        bool sjis;
        SDL_Scancode key;
        const char *ok;
    };
    const Case cases[] = {
        {"Shift_JIS, Escape", true, SDL_SCANCODE_ESCAPE, "0"},
        {"UTF-8, Return", false, SDL_SCANCODE_RETURN, "1"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        BootInput("[dialog message=名前 varname=ok textfield=name textfieldsize=3]\n[tag data=after]\n[stop]\n",
                  c.sjis);
        WindowFrame();
        ASSERT_TRUE(m_input_engine->m_dialog->IsOpen());
        EXPECT_NE(m_input_engine->m_dialog->GetCancelHwnd(), nullptr);
        // The field stops at three characters, a multibyte one counting one, and shows the message above it.
        Type("あいうえお");
        const std::string kept = c.sjis ? testing::Sjis("あいう") : std::string("あいう");
        EXPECT_EQ(widgets::GetControlText(m_input_engine->m_dialog->GetEditHwnd()), kept);
        ASSERT_NE(m_input_engine->m_dialog->GetMessageHwnd(), nullptr);
        if (!c.sjis)
        {
            EXPECT_EQ(widgets::GetControlText(m_input_engine->m_dialog->GetMessageHwnd()), "名前\r\n");
        }
        WindowFrame(600);
        Key(c.key, true);
        Key(c.key, false);
        EXPECT_EQ(Var("ok"), c.ok);
        EXPECT_EQ(Var("name"), c.sjis ? testing::Sjis("あいう") : std::string("あいう"));
        WindowFrame();
        EXPECT_THAT(Markers(), ElementsAre("after"));
        Shutdown();
        PumpMessages();
    }
}

// An open dialog is drawn when what it shows changes (its opening, a character typed, the caret's blink, its
// closing), as the game's own frames are, and left alone while it shows the same.
TEST_F(TagDialogTest, AnOpenDialogIsDrawnOnlyWhenWhatItShowsChanges)
{
    BootInput("[dialog message=Name textfield=name]\n[tag data=after]\n[stop]\n");
    const auto drawnAfter = [this](uint32_t step) {
        const uint64_t before = Stage().GetDrawnFrames();
        WindowFrame(step);
        Engine().Draw();
        return Stage().GetDrawnFrames() - before;
    };
    EXPECT_EQ(drawnAfter(16), 1u) << "the frame the dialog opens in";
    ASSERT_TRUE(m_input_engine->m_dialog->IsOpen());
    // The frame after the tag's own settles the scenario's side; then, within one phase of the caret's blink,
    // nothing on the screen changes.
    drawnAfter(10);
    uint64_t idle = 0;
    for (int i = 0; i < 20; ++i)
        idle += drawnAfter(10);
    EXPECT_EQ(idle, 0u) << "frames drawn while the open dialog showed the same";

    Type("a");
    EXPECT_EQ(drawnAfter(10), 1u) << "a character typed";
    EXPECT_EQ(drawnAfter(10), 0u);
    EXPECT_EQ(drawnAfter(CEditControl::CARET_BLINK_MS), 1u) << "the caret blinked off";
    EXPECT_EQ(drawnAfter(10), 0u);
    EXPECT_EQ(drawnAfter(CEditControl::CARET_BLINK_MS), 1u) << "the caret blinked on";

    WindowFrame(600);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    ASSERT_FALSE(m_input_engine->m_dialog->IsOpen());
    EXPECT_EQ(drawnAfter(16), 1u) << "the frame without the dialog";
    EXPECT_EQ(Var("name"), "a");
    EXPECT_THAT(Markers(), ElementsAre("after"));
    idle = 0;
    for (int i = 0; i < 20; ++i)
        idle += drawnAfter(16);
    EXPECT_EQ(idle, 0u);
}

TEST_F(TagDialogTest, TheKeyThatLedToTheDialogIsNotReadAgainWhileItIsOpen)
{
    BootInput("[dialog message=m]\n[tag data=after]\n[stop]\n");
    platform::SetKeyDown(KEY_RETURN, true);
    WindowFrame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::DIALOG);
    Engine().GetServices().modes.m_autoModeAllowed = true;
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    WindowFrame();
    WindowFrame();
    EXPECT_TRUE(Engine().GetServices().modes.m_autoMode)
        << "the Return pressed before the dialog does not stop the automode under it";
    platform::SetKeyDown(KEY_RETURN, false);
}

TEST_F(TagDialogTest, TheReturnThatClosesTheDialogStaysWithTheDialog)
{
    BootInput("[dialog message=m]\n[tag data=after]\n@\n[tag data=next]\n[stop]\n");
    WindowFrame();
    Engine().GetServices().modes.m_autoModeAllowed = true;
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    WindowFrame(600);
    Key(SDL_SCANCODE_RETURN, true);
    ASSERT_NE(Engine().GetStatus(), STATUS::DIALOG);
    WindowFrame();
    EXPECT_TRUE(Engine().GetServices().modes.m_autoMode) << "the key that closed the dialog does not stop the automode";
    Engine().GetServices().modeSwitches.SetAutoMode(false, false);
    WindowFrame();
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Key(SDL_SCANCODE_RETURN, false);
    WindowFrame();
    Key(SDL_SCANCODE_RETURN, true);
    WindowFrame();
    Key(SDL_SCANCODE_RETURN, false);
    WindowFrame();
    EXPECT_THAT(Markers(), ElementsAre("after", "next"));
}

TEST_F(TagDialogTest, TheInputInTheMessageLayerFollowsEveryChangeAndReturnEndsTheWait)
{
    BootInput(testing::Sjis("[ime varname=typed default=名]\n[tag data=after]\n[stop]\n"), true);
    WindowFrame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    ASSERT_TRUE(m_input_engine->GetServices().system.GetIme());
    Type("前");
    EXPECT_EQ(Var("typed"), testing::Sjis("名前"));
    Type("x");
    EXPECT_EQ(Var("typed"), testing::Sjis("名前x"));
    for (int i = 0; i < 10; ++i)
        WindowFrame(100);
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT) << "no deadline: only Return ends the wait";
    Key(SDL_SCANCODE_RETURN, true);
    EXPECT_THAT(Markers(), IsEmpty());
    WindowFrame();
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_FALSE(m_input_engine->GetServices().system.GetIme())
        << "the input goes at the start of the frame after Return";
    Key(SDL_SCANCODE_RETURN, false);
}

TEST_F(TagDialogTest, TheTextFieldIsPlacedByTheScreensScaleAndOffsetsAndDecidesAfterASecond)
{
    BootInput("[ime type=field left=10 top=21 width=101 height=30 default=abc varname=typed]\n[tag data=after]\n"
              "[stop]\n");
    m_input_engine->scale = 1.5f;
    m_input_engine->offsetX = 7.0f;
    m_input_engine->offsetY = 3.5f;
    WindowFrame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    ASSERT_TRUE(m_input_engine->GetServices().system.GetTextField());
    const CTextField &field = *m_input_engine->GetServices().system.GetTextField();
    // 10 * 1.5 + 7, 21 * 1.5 + 3.5, 101 * 1.5, 30 * 1.5, each truncated.
    EXPECT_EQ(field.GetX(), 22);
    EXPECT_EQ(field.GetY(), 35);
    EXPECT_EQ(field.GetWidth(), 151);
    EXPECT_EQ(field.GetHeight(), 45);
    EXPECT_EQ(m_input_engine->GetServices().system.GetTextFieldRect().GetX(), 10);
    EXPECT_EQ(m_input_engine->GetServices().system.GetTextField()->GetText(), "abc");
    Type("日本");
    EXPECT_EQ(Var("typed"), "abc日本");
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    WindowFrame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT) << "Return counts only after the field's first second";
    WindowFrame(1000);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    WindowFrame();
    EXPECT_THAT(Markers(), ElementsAre("after"));
}

// Without a game window no dialog or input can open: the wait ends at once instead of holding the game for ever.
using InputWithoutWindowTest = TagTest;

TEST_F(InputWithoutWindowTest, ADialogOrInputThatCannotOpenEndsItsWaitAtOnce)
{
    RunScenario("[dialog message=m varname=ok textfield=name]\n[tag data=dialog]\n"
                "[ime varname=typed]\n[tag data=ime]\n"
                "[ime type=field width=10 height=10 varname=typed]\n[debugprint data=field]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Var("ok"), "0") << "as a Cancel";
    EXPECT_EQ(Printed(), std::vector<std::string>{"field"});
    EXPECT_TRUE(HasLine("main.iet(1): [dialog] the dialog could not be opened"));
    EXPECT_TRUE(HasLine("main.iet(3): [ime] the text input could not be opened"));
    EXPECT_TRUE(HasLine("main.iet(5): [ime] the text input could not be opened"));
}

} // namespace
} // namespace test
} // namespace tavmere
