// The graphics-device check made before any OpenGL context: which device files and Mesa switches show that only a
// software rasteriser could draw OpenGL here.
#include "platform/GraphicsDevices.h"

#include "support/FakeGraphicsDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace tavmere;

// Each case fakes the listings of /dev/dri and /dev plus the environment, and expects the reason
// that only a software rasteriser could draw, or "" when a GPU may draw.
TEST(GraphicsDevices, OpenGLIsSoftwareOnlyWithoutADeviceFileOrWhenMesaIsToldSo)
{
    // Holds no GPU device: neither a folder named dri nor the framebuffer fb0 counts as a graphics
    // device.
    const std::vector<std::string> plainDev = {"null", "zero", "tty0", "dri", "fb0", "shm"};
    // In the cases, "by-path" alone in /dev/dri gives no device, while a card or renderD entry
    // does. "dxg" counts but "dxgkrnl" does not, so names match exactly. LIBGL_ALWAYS_SOFTWARE set
    // to 1, true or Yes overrides renderD128, but 0 or empty does not. GALLIUM_DRIVER llvmpipe or
    // softpipe also overrides, zink does not. The reason quotes the variable with its value as
    // given.
    const struct
    {
        std::vector<std::string> dri;
        std::vector<std::string> dev;
        std::map<std::string, std::string> environment;
        const char *reason; // "" when a GPU may draw
    } cases[] = {
        {{}, plainDev, {}, "no graphics device in /dev"},
        {{"by-path"}, plainDev, {}, "no graphics device in /dev"},
        {{"by-path", "card0", "renderD128"}, plainDev, {}, ""},
        {{"renderD128"}, plainDev, {}, ""},
        {{"card1"}, plainDev, {}, ""},
        {{}, {"null", "nvidia0", "nvidiactl"}, {}, ""},
        {{}, {"nvidiactl"}, {}, ""},
        {{}, {"null", "dxg"}, {}, ""}, // WSL's GPU
        {{}, {"dxgkrnl"}, {}, "no graphics device in /dev"},
        {{"renderD128"}, plainDev, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, "LIBGL_ALWAYS_SOFTWARE=1"},
        {{"renderD128"}, plainDev, {{"LIBGL_ALWAYS_SOFTWARE", "true"}}, "LIBGL_ALWAYS_SOFTWARE=true"},
        {{"renderD128"}, plainDev, {{"LIBGL_ALWAYS_SOFTWARE", "Yes"}}, "LIBGL_ALWAYS_SOFTWARE=Yes"},
        {{"renderD128"}, plainDev, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, ""},
        {{"renderD128"}, plainDev, {{"LIBGL_ALWAYS_SOFTWARE", ""}}, ""},
        {{"renderD128"}, plainDev, {{"GALLIUM_DRIVER", "llvmpipe"}}, "GALLIUM_DRIVER=llvmpipe"},
        {{"renderD128"}, plainDev, {{"GALLIUM_DRIVER", "softpipe"}}, "GALLIUM_DRIVER=softpipe"},
        {{"renderD128"}, plainDev, {{"GALLIUM_DRIVER", "zink"}}, ""},
    };
    for (const auto &c : cases)
    {
        const std::string reason = platform::FindNoGpuReason(
            test::FakeGraphicsDeviceProbe({{"/dev/dri", c.dri}, {"/dev", c.dev}}, c.environment));
        // Cases carry no name, so the message prints the last /dev/dri entry ("-" when empty), the
        // last /dev entry and the first environment value to show which one failed.
        EXPECT_EQ(reason, c.reason) << (c.dri.empty() ? "-" : c.dri.back()) << " " << c.dev.back() << " "
                                    << (c.environment.empty() ? "" : c.environment.begin()->second);
    }
}

// The real probe must list /dev with "null" and no "." entry, give an empty list for a missing
// folder, and give nullptr for an unset variable.
TEST(GraphicsDevices, TheMachinesProbeReadsItsDeviceFolder)
{
    const platform::GraphicsDeviceProbe probe = platform::GetSystemGraphicsDeviceProbe();
    // The assertion stops the test before an unset callable could be called.
    ASSERT_TRUE(probe.listFolder);
    const std::vector<std::string> names = probe.listFolder("/dev");
    EXPECT_NE(std::find(names.begin(), names.end(), "null"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "."), names.end());
    EXPECT_TRUE(probe.listFolder("/no/such/folder").empty());
    ASSERT_TRUE(probe.getEnvironment);
    EXPECT_EQ(probe.getEnvironment("TAVMERE_NO_SUCH_VARIABLE"), nullptr);
}
