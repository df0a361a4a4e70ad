// The engine log alone, over a caret, a call stack and a host of the test's: a warning is told once per place and
// kind (a macro's use part of the place), its message made only then; a file's errors past the limit are counted
// and said at the end, and a costly part of an error is asked for only while the line would be written; the text
// for the debugger is UTF-8 and indented by the call depth; the running tag names the lines about it and gives the
// outer one back.
#include "engine/CEngineLog.h"

#include "FakeLogHost.h"

#include "foundation/StringUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tavmere;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

using test::CFakeLogHost;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

class EngineLogTest : public ::testing::Test
{
protected:
    EngineLogTest()
    {
        auto host = std::make_unique<CFakeLogHost>();
        m_host = host.get();
        m_log = std::make_unique<CEngineLog>(std::move(host), m_caret, m_callStack);
        m_caret.m_fileName = "main.iet";
    }

    // The lines a step writes on standard error.
    template <typename Step> std::vector<std::string> StandardErrorOf(Step step)
    {
        ::testing::internal::CaptureStderr();
        step();
        return Lines(::testing::internal::GetCapturedStderr());
    }

    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    CFakeLogHost *m_host = nullptr;
    std::unique_ptr<CEngineLog> m_log;
};

TEST_F(EngineLogTest, AWarningIsToldOncePerPlaceAndKindAndItsMessageIsMadeOnlyThen)
{
    // The running tag is inside a macro: its use is part of the place.
    CCaret caller;
    caller.m_usedMacro = "speaker";
    caller.m_usedMacroAt = "story.iet(10)";
    m_callStack.push_back(caller);
    const CScriptBlock block("font", "size", "big", 3);
    const CEngineLog::CRunningTag running(*m_log, block);

    struct Case
    {
        const char *usedAt;
        CPlace place;
        const char *kind;
        const char *told; // nullptr: held back
    };
    const CPlace tag = m_log->TagPlaceOf(block, {{"size", "big"}});
    const CPlace elsewhere{"other.iet", 5, "[layer]"};
    const Case cases[] = {
        {"story.iet(10)", tag, "number",
         "main.iet(3): [font size=\"big\"] size (in the macro \"speaker\" used at story.iet(10))"},
        {"story.iet(10)", tag, "number", nullptr},
        {"story.iet(10)", tag, "expression",
         "main.iet(3): [font size=\"big\"] size (in the macro \"speaker\" used at story.iet(10))"},
        {"story.iet(20)", tag, "number",
         "main.iet(3): [font size=\"big\"] size (in the macro \"speaker\" used at story.iet(20))"},
        {"story.iet(20)", elsewhere, "number", "other.iet(5): [layer] size"},
        {"story.iet(20)", elsewhere, "number", nullptr},
    };
    int made = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.usedAt) + " " + c.place.Text() + " " + c.kind);
        m_callStack.back().m_usedMacroAt = c.usedAt;
        const std::vector<std::string> told = StandardErrorOf([&] {
            m_log->WarnAtPlace(c.place, "size", c.kind, [&made] {
                ++made;
                return std::string("size");
            });
        });
        if (c.told == nullptr)
        {
            EXPECT_THAT(told, IsEmpty());
        }
        else
        {
            EXPECT_THAT(told, ElementsAre(c.told));
        }
    }
    EXPECT_EQ(made, 4);
    EXPECT_TRUE(m_log->HasReportedMistakes());
}

TEST_F(EngineLogTest, AFilesErrorsPastTheLimitAreCountedAndSaidAtTheEnd)
{
    EXPECT_FALSE(m_log->HasReportedMistakes());
    const size_t total = CMistakeLimits::ERROR_LIMIT + 5;
    std::vector<bool> willWrite;
    const std::vector<std::string> told = StandardErrorOf([&] {
        for (size_t i = 1; i <= total; ++i)
        {
            const CScriptBlock block("image", static_cast<int32_t>(i));
            const CEngineLog::CRunningTag running(*m_log, block);
            willWrite.push_back(m_log->WillWriteError());
            m_log->LogAt(ERROR, m_log->TagPlaceOf(block), "not found");
        }
        // The first place again: a repeat, counted as such.
        m_log->LogAt(ERROR, CPlace{"main.iet", 1, "[image]"}, "not found");
    });
    ASSERT_EQ(told.size(), CMistakeLimits::ERROR_LIMIT + 1);
    EXPECT_EQ(told.front(), "main.iet(1): [image] not found");
    EXPECT_EQ(told[CMistakeLimits::ERROR_LIMIT - 1], "main.iet(100): [image] not found");
    EXPECT_EQ(told.back(), "main.iet: more than 100 errors of this file: the rest are counted, not written");
    // A costly part of the line (where a missing file was looked for) is made only while the line is written.
    EXPECT_EQ(std::count(willWrite.begin(), willWrite.end(), true), static_cast<long>(CMistakeLimits::ERROR_LIMIT));
    EXPECT_FALSE(willWrite.back());
    EXPECT_TRUE(m_log->HasReportedMistakes());

    // The text for the debugger keeps every line: there the line is written whatever the limits say.
    m_log->SetDebugMode(2);
    m_log->SetDebugLevel(ERROR);
    EXPECT_TRUE(m_log->WillWriteError());
    EXPECT_THAT(StandardErrorOf([&] { m_log->LogAt(ERROR, CPlace{"main.iet", 200, ""}, "late"); }), IsEmpty());
    EXPECT_EQ(m_log->GetDebuggerText(), "main.iet(200): late\n");

    EXPECT_THAT(StandardErrorOf([&] { m_log->SayWithheldLines(); }),
                ElementsAre("repeated 1 more time: main.iet(1): [image] not found",
                            "main.iet: 6 more errors of this file were not written"));
}

TEST_F(EngineLogTest, TheDebuggerTextIsUtf8IndentedByTheCallDepthAndKeptWholeWhileADebuggerTakesIt)
{
    m_host->charset = CHARSET::SJIS;
    m_callStack.resize(2);
    m_log->SetDebugMode(2);
    m_log->SetDebugLevel(WARNING);
    // Shift_JIS "テスト".
    m_log->Log(ALWAYS, "%s", "\x83\x65\x83\x58\x83\x67");
    m_log->Log(TRACE, "%s", "past the level");
    EXPECT_EQ(m_log->GetDebuggerText(), "    テスト\n");
    EXPECT_EQ(m_log->GameText("テスト"), "\x83\x65\x83\x58\x83\x67");

    // Standard output in debug mode 1: the debugger's text stays as it was.
    m_log->SetDebugMode(1);
    ::testing::internal::CaptureStdout();
    m_log->Log(ALWAYS, "to the terminal");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "    to the terminal\n");
    EXPECT_EQ(m_log->GetDebuggerText(), "    テスト\n");

    // A debugger channel takes the text away each frame: nothing is cut before it does.
    m_host->charset = CHARSET::UTF8;
    m_host->debugger = true;
    m_log->SetDebugMode(2);
    m_log->GetDebuggerText().clear();
    const std::string filler(9000, 'y');
    const size_t lines = DEBUGGER_TEXT_LIMIT / filler.size() + 10;
    for (size_t i = 0; i < lines; ++i)
    {
        m_log->Log(ALWAYS, "%s", filler.c_str());
    }
    EXPECT_EQ(m_log->GetDebuggerText().size(), lines * (4 + filler.size() + 1));
}

TEST_F(EngineLogTest, TheRunningTagNamesTheLinesAboutItAndTheOuterOneComesBack)
{
    m_log->SetDebugMode(2);
    m_log->SetDebugLevel(TRACE);
    const CScriptBlock outer("jump", 2);
    const CScriptBlock other("text", 9);
    {
        const CEngineLog::CRunningTag running(*m_log, outer);
        // The handler jumps: its own tag is still of the file it was read from.
        m_caret.m_fileName = "next.iet";
        EXPECT_EQ(m_log->PlaceOf(outer).Text(), "main.iet(2)");
        EXPECT_EQ(m_log->PlaceOf(other).Text(), "next.iet(9)");
        {
            // A tag that Lua code made, running inside the outer one: named by the Lua code's place.
            const CScriptBlock fromLua("video", -1);
            const CEngineLog::CRunningTag inner(*m_log, fromLua);
            m_host->luaPlace = "script.lua(7)";
            EXPECT_THAT(StandardErrorOf([&] {
                            m_log->LogSubsystemLine(ERROR, "the movie cannot be played");
                            m_log->LogAt(ERROR, m_log->TagPlaceOf(fromLua), "no such file");
                        }),
                        ElementsAre("script.lua(7): a tag from Lua: the movie cannot be played",
                                    "script.lua(7): a tag from Lua: [video] no such file"));
            m_host->luaPlace.clear();
        }
        EXPECT_EQ(m_log->RunningPlace().Text(), "main.iet(2)");
        EXPECT_EQ(m_log->GetRunningBlock(), &outer);
        // A subsystem's line is named by the running tag on standard error only.
        m_log->GetDebuggerText().clear();
        EXPECT_THAT(StandardErrorOf([&] { m_log->LogSubsystemLine(ERROR, "the sound device is gone"); }),
                    ElementsAre("main.iet(2): the sound device is gone"));
        EXPECT_EQ(m_log->GetDebuggerText(), "the sound device is gone\n");
    }
    EXPECT_EQ(m_log->GetRunningBlock(), nullptr);
    EXPECT_EQ(m_log->RunningPlace().Text(), "next.iet");
    EXPECT_EQ(m_log->PlaceOf(outer).Text(), "next.iet(2)");
}

} // namespace
