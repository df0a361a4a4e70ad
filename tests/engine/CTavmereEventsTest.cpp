// Event blocks that interrupt a macro, the dialog's result, and the IME and text-field callbacks.
#include "EngineTestSupport.h"

#include "engine/CEngineSystem.h"

namespace tavmere
{
namespace test
{
namespace
{

// Test-only engine built on CTavmere with a null argument; the using-declarations make m_charset
// and m_deferredActions public so the tests can set the character set and count the deferred
// queue.
class CEventEngine : public CTavmere
{
public:
    CEventEngine() : CTavmere(nullptr) {}
    using CTavmere::m_charset;
    using CTavmere::m_deferredActions;
};

class EventsTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // m_engine owns the object after reset(), and m_events is a second, non-owning pointer to
        // it, used for the members only CEventEngine exposes.
        m_events = new CEventEngine();
        m_engine.reset(m_events);
        // Set before any scenario runs, so the second text RunScenario is given can define mymacro
        // for the main scenario to call.
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        // Debug mode 2 with TRACE level lets the dispatched blocks show up in the lines that
        // LinesWith searches.
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(TRACE);
    }

    CEventEngine *m_events = nullptr;
};

TEST_F(EventsTest, AHandlerThatInterruptsAMacroLeavesItsArgumentsInPlace)
{
    RunScenario("[mymacro arg=hello]\n[stop]\n", "*mymacro\n[stop]\n[tag data=$arg]\n[return]\n");
    // Stopped inside the macro, the one local frame holds its argument arg.
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    ASSERT_EQ(Engine().GetVariables().GetLocalFrameCount(), 1u);

    CScriptBlock event("setonclick");
    event.SetAttribute("handler", "tag");
    event.SetAttribute("data", "inhandler");
    // RunEventBlock returns false on success; the handler's caret pushes a second frame above the
    // macro's.
    EXPECT_FALSE(Engine().RunEventBlock(event));
    EXPECT_EQ(Engine().GetVariables().GetLocalFrameCount(), 2u) << "the handler's caret has a frame of its own";
    Run();
    EXPECT_EQ(LinesWith("tag data=\"inhandler\"").size(), 1u);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The handler's return popped only its own frame and brought back the macro's STOP.
    EXPECT_EQ(Engine().GetVariables().GetLocalFrameCount(), 1u);

    Engine().SetStatus(STATUS::RUN);
    Run();
    // $arg still reads hello, so the macro's frame was untouched by the handler.
    EXPECT_EQ(LinesWith("tag data=\"$arg\"(hello)").size(), 1u) << DebuggerText(Engine());
    EXPECT_EQ(Engine().GetVariables().GetLocalFrameCount(), 0u);
}

TEST_F(EventsTest, ACalledPlaceReturnsToTheInterruptedMacroWithItsArguments)
{
    // The event calls *called in main.iet while the macro sits at its [stop].
    RunScenario("[mymacro arg=hello]\n[stop]\n*called\n[tag data=called]\n[return]\n",
                "*mymacro\n[stop]\n[tag data=$arg]\n[return]\n");
    CScriptBlock event("setonclick");
    event.SetAttribute("file", "main.iet");
    event.SetAttribute("label", "called");
    event.SetAttribute("call", "1");
    EXPECT_FALSE(Engine().RunEventBlock(event));
    Run();
    EXPECT_EQ(LinesWith("tag data=\"called\"").size(), 1u);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the return resumes the macro's stop";
    Engine().SetStatus(STATUS::RUN);
    Run();
    EXPECT_EQ(LinesWith("tag data=\"$arg\"(hello)").size(), 1u);
}

TEST_F(EventsTest, TheDialogsTextIsCutByCharactersOfTheGamesCharacterSet)
{
    struct Case
    {
        const char *name;
        int charset;
        std::string text;
        // Limit in characters; 0 means no cut.
        int size;
        std::string kept;
    };
    // "あいうえお" in Shift_JIS and in UTF-8.
    const std::string sjis = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";
    const std::string utf8 = "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a";
    // Worked numbers: Shift_JIS kana are 2 bytes, so 4 characters keep 8 bytes; UTF-8 kana are 3
    // bytes, so 12; ASCII is 1 byte each, so "abcd".
    const Case cases[] = {
        {"Shift_JIS", CHARSET::SJIS, sjis, 4, sjis.substr(0, 8)},
        {"UTF-8", CHARSET::UTF8, utf8, 4, utf8.substr(0, 12)},
        {"no limit", CHARSET::UTF8, utf8, 0, utf8},
        {"ASCII", CHARSET::SJIS, "abcdef", 4, "abcd"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RunScenario("[stop]\n");
        // OnDialogClosed is called from the DIALOG status, which it ends.
        Engine().SetStatus(STATUS::DIALOG);
        m_events->m_charset = c.charset;
        // Variable for the result, variable for the text, and the character limit.
        Engine().GetServices().system.GetDialogResult() = {"t.ok", "t.text", c.size};
        Engine().GetNativeInput().OnDialogClosed(1, c.text);
        EXPECT_EQ(Var("t.ok"), "1");
        EXPECT_EQ(Var("t.text"), c.kept);
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the dialog's status ends";
    }

    // Without variable names nothing is stored.
    Engine().GetVariables().Erase("");
    // An empty result has no variable names to write to.
    Engine().GetServices().system.GetDialogResult() = {};
    Engine().SetStatus(STATUS::DIALOG);
    Engine().GetNativeInput().OnDialogClosed(0, "text");
    EXPECT_TRUE(Engine().GetVariables().GetLocalFrameCount() == 0 && Var("t.ok").empty() && Var("t.text").empty());
}

TEST_F(EventsTest, TheInputFieldWritesItsVariableAndItsDecisionEndsTheWait)
{
    RunScenario("[stop]\n");
    Engine().SetStatus(STATUS::WAIT);
    // The field's variable is written at once, not deferred.
    Engine().GetNativeInput().OnTextFieldChanged("t.name", "typed");
    EXPECT_EQ(Var("t.name"), "typed");
    Engine().GetNativeInput().OnImeFinished();
    // Finishing the IME ends the WAIT; the engine falls back to the STOP it was in.
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(m_events->m_deferredActions.size(), 2u) << "the IME and the field go at the next frame";
}

} // namespace
} // namespace test
} // namespace tavmere
