#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace tavmere;

TEST(MessageBox, HeadlessTheTextGoesToStandardError)
{
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || (std::string(driver) != "dummy" && std::string(driver) != "offscreen"))
    {
        GTEST_SKIP() << "a real display would show a modal box";
    }
    ::testing::internal::CaptureStderr();
    platform::ShowMessageBox("Tavmere", "The desktop resolution is too small.", platform::MESSAGE_BOX_KIND::ERROR);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tavmere: The desktop resolution is too small.\n");
}
