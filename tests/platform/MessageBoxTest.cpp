// Message boxes: the text on standard error, and the child process that draws a box, which a quit ends with
// whatever it started, and which cannot write on the parent's descriptors.
#include "platform/MessageBox.h"

#include "../foundation/TempDirectory.h"
#include "platform/QuitRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tavmere;

namespace
{

// Whether the process is gone, or only waits to be reaped by whoever adopted it.
bool HasEnded(pid_t pid)
{
    // A stat file that cannot be read means the process no longer exists.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state letter sits two characters past the last ')', found with rfind because the name in
    // parentheses may itself hold one; Z counts as ended.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class ChildBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::SetQuitRequested(false); }
    // InstallQuitSignalHandlers keeps SIGTERM from ending the process, as the quit test needs;
    // restoring the defaults keeps that out of later tests.
    void TearDown() override
    {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        platform::SetQuitRequested(false);
    }
};

} // namespace

TEST(MessageBox, HeadlessTheTextGoesToStandardError)
{
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    // Runs only with the dummy or offscreen video driver.
    if (driver == nullptr || (std::string(driver) != "dummy" && std::string(driver) != "offscreen"))
    {
        GTEST_SKIP() << "a real display would show a modal box";
    }
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(
        platform::ShowMessageBox("Tavmere", "The desktop resolution is too small.", platform::MESSAGE_BOX_KIND::ERROR));
    // The title, a colon and the text, ending with a newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tavmere: The desktop resolution is too small.\n");
}

TEST_F(ChildBoxTest, WorkThatReturnsEndsTheWaitAndWritesNothingOnTheParentsDescriptors)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Non-blocking, so the read below returns at once rather than waiting on a write end held
    // elsewhere.
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    const int writeEnd = ends[1];
    EXPECT_EQ(platform::RunInChildUntilQuit([writeEnd] { (void)!write(writeEnd, "x", 1); }),
              platform::CHILD_OUTCOME::FINISHED);
    close(ends[1]);
    char byte = 0;
    // 0 means end of file: nothing was written and no write end is still open, the child's copy
    // included; a byte read would give 1, an open end -1.
    EXPECT_EQ(read(ends[0], &byte, 1), 0) << "the child wrote on a descriptor it inherited";
    close(ends[0]);
}

TEST_F(ChildBoxTest, AQuitSignalEndsAChildThatNeverReturnsAndWhatItStarted)
{
    platform::InstallQuitSignalHandlers();
    tavmere::testing::TempDirectory folder;
    const std::string marker = folder.Path() + "/started";
    // The signal comes once the child and its own child run, as a player's quit comes while a box shows.
    std::thread player([&marker] {
        // Waits up to two minutes for a non-empty marker, which the work writes only once its
        // helper runs, then signals its own process.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        struct stat info
        {};
        while (std::chrono::steady_clock::now() < deadline && (stat(marker.c_str(), &info) != 0 || info.st_size == 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(getpid(), SIGTERM);
    });
    const platform::CHILD_OUTCOME outcome = platform::RunInChildUntilQuit([&marker] {
        const pid_t helper = fork();
        if (helper == 0)
        {
            for (;;)
                pause();
        }
        // The helper's pid goes to a side file first and is renamed in whole, so the player never
        // reads a half-written marker.
        const std::string text = std::to_string(helper) + "\n";
        const std::string partial = marker + ".part";
        const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        (void)!write(fd, text.data(), text.size());
        close(fd);
        rename(partial.c_str(), marker.c_str());
        for (;;)
            pause();
    });
    player.join();
    EXPECT_EQ(outcome, platform::CHILD_OUTCOME::QUIT);
    EXPECT_TRUE(platform::IsQuitRequested());
    pid_t helper = 0;
    std::ifstream(marker) >> helper;
    // The pid proves the marker was written and gives the helper to watch.
    ASSERT_GT(helper, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!HasEnded(helper) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(HasEnded(helper)) << "the process the child started still runs";
}

TEST_F(ChildBoxTest, AQuitAskedBeforeEndsTheChildAtOnce)
{
    platform::SetQuitRequested(true);
    // With the quit already asked, RunInChildUntilQuit returns QUIT without waiting on work that
    // never returns.
    EXPECT_EQ(platform::RunInChildUntilQuit([] {
                  for (;;)
                      pause();
              }),
              platform::CHILD_OUTCOME::QUIT);
}
