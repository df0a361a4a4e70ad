// The waits for the player on a fake host: the deadline on a clock that wraps, the commands a tag may request, which
// waits are told on standard output and how often, and the line for a game that ends without ever waiting.
#include "engine/CPlayerWaits.h"
#include "engine/CMessageTextState.h"
#include "engine/EngineMessages.h"
#include "engine/IEngineStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using STATUS = CCaret::STATUS;
using REQUEST = CPlayerWaits::REQUEST;

// Stands in for the host that the waits service calls back. The clock is set by the test, each
// status set is recorded as a line, and the mistakes flag is set by the test. It keeps the caret
// so that each status line can show the deadline at that moment.
class CFakeHost : public IPlayerWaitsHost
{
public:
    // The fixture declares its caret before the service that owns this host, so the caret is
    // destroyed after the host and the reference stays valid.
    explicit CFakeHost(const CCaret &caret) : m_caret(caret) {}

    // Nothing advances the clock, so every deadline is computed from the value the test last
    // stored in now.
    uint32_t GetTime() override { return now; }
    // With the caret's deadline at the time, to show what was set before the status and what after.
    void SetStatus(CCaret::STATUS status) override
    {
        // Comparing calls checks both the order of the status changes and the deadline that stood
        // when each one was entered.
        calls.push_back("status " + std::to_string(static_cast<int>(status)) + " at deadline " +
                        std::to_string(m_caret.m_deadline));
    }
    // Only picks which of the two end-without-wait lines is printed; it does not decide whether
    // one is printed.
    bool HasReportedMistakes() const override { return mistakes; }

    uint32_t now = 0;
    bool mistakes = false;
    // Holds one line per SetStatus call, in call order.
    std::vector<std::string> calls;

private:
    // Not owned; it reads the same caret the service writes.
    const CCaret &m_caret;
};

// A service over a caret of its own, with no stage calls (nothing here plays text).
struct CWaitsFixture
{
    // The fake is made first so the fixture can keep a raw pointer to it before ownership moves
    // into the service. The pointer stays valid for as long as waits lives.
    CWaitsFixture()
    {
        auto fake = std::make_unique<CFakeHost>(caret);
        host = fake.get();
        waits = std::make_unique<CPlayerWaits>(std::move(fake), caret, stageCalls, messageText);
    }

    CCaret caret;
    std::unique_ptr<IEngineStage> stageCalls;
    CMessageTextState messageText;
    // Not owning; the service owns the host.
    CFakeHost *host = nullptr;
    std::unique_ptr<CPlayerWaits> waits;
};

TEST(PlayerWaitsTest, TheDeadlineIsTheClockPlusTheDelayAndNeverZero)
{
    struct CDeadlineCase
    {
        const char *name;
        uint32_t now;
        uint32_t delay;
        uint32_t deadline;
    };
    // The expected deadlines are unsigned 32-bit sums, with 0 replaced by 1. For example,
    // 0xFFFFFF00 + 0x200 wraps to 0x100. Both 0xFFFFFFFF + 1 and 1 + 0xFFFFFFFF wrap to 0, so each
    // stands as 1.
    const std::vector<CDeadlineCase> cases = {
        {"a plain sum", 1000, 500, 1500},
        {"no delay is due now", 1000, 0, 1000},
        {"a sum past 2^32 wraps", 0xFFFFFF00u, 0x200, 0x100},
        {"a sum that wraps to 0 stands as 1", 0xFFFFFFFFu, 1, 1},
        {"the clock at 0 without a delay", 0, 0, 1},
        {"the largest delay from 1", 1, 0xFFFFFFFFu, 1},
    };
    for (const CDeadlineCase &c : cases)
    {
        CWaitsFixture f;
        f.host->now = c.now;
        // No case expects 77, so a stale deadline left in place would fail every case.
        f.caret.m_deadline = 77;
        f.waits->SetWaitDeadline(c.delay);
        EXPECT_EQ(f.caret.m_deadline, c.deadline) << c.name;
    }
}

TEST(PlayerWaitsTest, AWaitOfOneFrameEntersTheWaitThenSetsADeadlineDueNow)
{
    CWaitsFixture f;
    f.host->now = 5000;
    f.waits->WaitOneFrame();
    const std::string wait = std::to_string(static_cast<int>(STATUS::WAIT));
    // Entering a status may clear the deadline (running does): it is set after.
    EXPECT_EQ(f.host->calls, std::vector<std::string>{"status " + wait + " at deadline 0"});
    // A one-frame wait is a delay of 0, so the deadline is the clock itself.
    EXPECT_EQ(f.caret.m_deadline, 5000u);

    f.host->now = 0;
    f.waits->WaitOneFrame();
    EXPECT_EQ(f.caret.m_deadline, 1u) << "a clock at 0 still leaves a deadline";
}

TEST(PlayerWaitsTest, OnlyTheThreeCommandsAreRequestedEachOnItsOwn)
{
    struct CCommandCase
    {
        std::string command;
        bool accepted;
        REQUEST which;
    };
    // A rejected case never matches its which, since the loop expects accepted && which ==
    // c.which. The string built with length 5 keeps its trailing NUL, so "hide" followed by a NUL
    // must fail as well.
    const std::vector<CCommandCase> cases = {
        {"rclick", true, REQUEST::RCLICK},    {"hide", true, REQUEST::HIDE},
        {"backlog", true, REQUEST::BACKLOG},  {"Hide", false, REQUEST::HIDE},
        {"BACKLOG", false, REQUEST::BACKLOG}, {"hide ", false, REQUEST::HIDE},
        {" rclick", false, REQUEST::RCLICK},  {std::string("hide\0", 5), false, REQUEST::HIDE},
        {"", false, REQUEST::HIDE},           {"skip", false, REQUEST::HIDE},
        {"auto", false, REQUEST::HIDE},
    };
    // Every flag is checked, so an accepted command that set a second flag would also fail.
    const REQUEST all[] = {REQUEST::RCLICK, REQUEST::HIDE, REQUEST::BACKLOG};
    for (const CCommandCase &c : cases)
    {
        // Each case gets a fresh fixture so that no request carries over from the previous one.
        CWaitsFixture f;
        EXPECT_EQ(f.waits->RequestCommand(c.command), c.accepted) << '"' << c.command << '"';
        EXPECT_EQ(f.waits->HasAnyRequest(), c.accepted) << '"' << c.command << '"';
        for (REQUEST which : all)
        {
            EXPECT_EQ(f.waits->HasRequest(which), c.accepted && which == c.which)
                << '"' << c.command << "\" request " << static_cast<size_t>(which);
        }
    }
}

TEST(PlayerWaitsTest, RequestsStandUntilClearedOneByOneOrAllAtTheBoot)
{
    CWaitsFixture f;
    ASSERT_TRUE(f.waits->RequestCommand("rclick"));
    ASSERT_TRUE(f.waits->RequestCommand("backlog"));
    ASSERT_TRUE(f.waits->RequestCommand("backlog"));
    // Requests are flags, not counts: two asks for BACKLOG are undone by one clear.
    f.waits->ClearRequest(REQUEST::BACKLOG);
    EXPECT_FALSE(f.waits->HasRequest(REQUEST::BACKLOG)) << "a request asked twice is cleared once";
    EXPECT_TRUE(f.waits->HasRequest(REQUEST::RCLICK));
    EXPECT_TRUE(f.waits->HasAnyRequest());
    f.waits->ClearRequest(REQUEST::RCLICK);
    EXPECT_FALSE(f.waits->HasAnyRequest());

    ASSERT_TRUE(f.waits->RequestCommand("hide"));
    ASSERT_TRUE(f.waits->RequestCommand("rclick"));
    // Reset(false) clears every pending request at once.
    f.waits->Reset(false);
    EXPECT_FALSE(f.waits->HasAnyRequest()) << "a request belongs to the game the boot ends";
}

// The steps of a told-waits case: a status entered, a click wait ready for a click, the setting switched, a boot.
struct CTellCase
{
    const char *name;
    std::vector<std::function<void(CPlayerWaits &)>> steps;
    // The expected standard output for the whole case, compared as one string, so both the count
    // and the order of lines matter.
    std::string told;
};

std::function<void(CPlayerWaits &)> Enter(STATUS status)
{
    // The status is captured by value so that the step can run later on each case's own fixture.
    return [status](CPlayerWaits &w) { w.OnStatusEntered(status); };
}

TEST(PlayerWaitsTest, EachClickWaitIsToldOnceWhenReadyAndEachStopAsItComes)
{
    const auto ready = [](CPlayerWaits &w) { w.TellClickWaitReady(); };
    const auto tellOff = [](CPlayerWaits &w) { w.SetTellWaits(false); };
    const auto tellOn = [](CPlayerWaits &w) { w.SetTellWaits(true); };
    const auto boot = [](CPlayerWaits &w) { w.Reset(true); };
    const std::string click = "tavmere: waiting for a click\n";
    const std::string stopped = "tavmere: stopped\n";
    // A RUN between two click waits makes the second one new, so "each new click wait" prints
    // twice. HIDE and BACKLOG in between keep it the same wait, so it prints once. A wait marked
    // told while the setting is off stays told after the setting is switched back on.
    const std::vector<CTellCase> cases = {
        {"a click wait not yet ready", {Enter(STATUS::CLICK_WAIT)}, ""},
        {"ready in frame after frame", {Enter(STATUS::CLICK_WAIT), ready, ready, ready}, click},
        {"each new click wait",
         {Enter(STATUS::CLICK_WAIT), ready, Enter(STATUS::RUN), Enter(STATUS::CLICK_WAIT), ready},
         click + click},
        {"hiding and the backlog between are the same wait",
         {Enter(STATUS::CLICK_WAIT), ready, Enter(STATUS::HIDE), Enter(STATUS::BACKLOG), ready},
         click},
        {"other waits are not told", {Enter(STATUS::WAIT), Enter(STATUS::TRANSITION), Enter(STATUS::DIALOG)}, ""},
        {"each stop", {Enter(STATUS::STOP), Enter(STATUS::RUN), Enter(STATUS::STOP)}, stopped + stopped},
        {"a stop marks the wait told", {Enter(STATUS::STOP), ready}, stopped},
        {"a link from a stop to a click wait",
         {Enter(STATUS::STOP), Enter(STATUS::CLICK_WAIT), ready},
         stopped + click},
        {"told while the setting is off counts as told",
         {tellOff, Enter(STATUS::CLICK_WAIT), ready, tellOn, ready},
         ""},
        {"nothing while the setting is off", {tellOff, Enter(STATUS::STOP), Enter(STATUS::CLICK_WAIT), ready}, ""},
        {"the boot forgets that the wait was told", {Enter(STATUS::CLICK_WAIT), ready, boot, ready}, click + click},
    };
    for (const CTellCase &c : cases)
    {
        CWaitsFixture f;
        // The boot runs before capture starts, so only the steps' output is compared.
        f.waits->Reset(true);
        ::testing::internal::CaptureStdout();
        for (const auto &step : c.steps)
        {
            step(*f.waits);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.told) << c.name;
    }
}

TEST(PlayerWaitsTest, AGameThatEndsBeforeItEverWaitedSaysSoOnStandardError)
{
    // Both expected lines are the message with a newline appended, on standard error.
    const std::string never = std::string(MSG_ENDED_WITHOUT_WAIT) + "\n";
    const std::string afterErrors = std::string(MSG_ENDED_WITHOUT_WAIT_AFTER_ERRORS) + "\n";
    // The end cases reset with false, unlike the told-waits cases. "a wait before a reset stays"
    // shows that this reset keeps the fact that the game waited.
    const auto boot = [](CPlayerWaits &w) { w.Reset(false); };
    struct CEndCase
    {
        // Reuses CTellCase for the name, steps and expected text; here the text is compared with
        // standard error.
        CTellCase steps;
        bool mistakes;
    };
    // "a timed wait" sets mistakes but expects nothing, because any wait at all silences the line.
    // Two ENDs print the line twice, because an END never counts as a wait.
    const std::vector<CEndCase> cases = {
        {{"ended at once", {Enter(STATUS::END)}, never}, false},
        {{"ran and ended", {Enter(STATUS::RUN), Enter(STATUS::RUN), Enter(STATUS::END)}, never}, false},
        {{"after reported mistakes", {Enter(STATUS::END)}, afterErrors}, true},
        {{"a click wait", {Enter(STATUS::CLICK_WAIT), Enter(STATUS::RUN), Enter(STATUS::END)}, ""}, false},
        {{"a timed wait", {Enter(STATUS::WAIT), Enter(STATUS::END)}, ""}, true},
        {{"a transition", {Enter(STATUS::TRANSITION), Enter(STATUS::END)}, ""}, false},
        {{"a stop", {Enter(STATUS::STOP), Enter(STATUS::END)}, ""}, false},
        {{"a wait before a reset stays", {Enter(STATUS::CLICK_WAIT), boot, Enter(STATUS::END)}, ""}, false},
        {{"an end is not a wait", {Enter(STATUS::END), Enter(STATUS::END)}, never + never}, false},
    };
    for (const CEndCase &c : cases)
    {
        CWaitsFixture f;
        // Set before any step, because the choice of line is made when END is entered.
        f.host->mistakes = c.mistakes;
        ::testing::internal::CaptureStderr();
        for (const auto &step : c.steps.steps)
        {
            step(*f.waits);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.steps.told) << c.steps.name;
    }
}

} // namespace
} // namespace test
} // namespace tavmere
