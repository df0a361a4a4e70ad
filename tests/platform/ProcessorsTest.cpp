// The processors a control group's CPU quota leaves the process, read from made-up group folders of both versions:
// a quota's time over its period rounded up, the least along the group's path, none where no quota is set.
#include "platform/Processors.h"

#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace tavmere;
using tavmere::testing::TempDirectory;

// Each case writes its files under a fresh scratch root and hands the group lines in as text. For
// example, 150000 over 100000 is 1.5, rounded up to 2. Along /box/game, quotas of 4 and 3 give the
// least, 3. A quota of "max" or -1 counts as none, and the result is 0.
TEST(Processors, AQuotaLeavesItsTimeOverItsPeriodRoundedUp)
{
    struct Case
    {
        const char *machine;
        const char *cgroups;
        // Paths relative to the scratch root. Version 2 files sit under the group's path; version
        // 1 files sit under a folder named by the controller list, such as "cpu,cpuacct".
        std::vector<std::pair<std::string, std::string>> files;
        // Expected count; 0 where no quota applies or nothing could be read.
        int processors;
    };
    // A group path missing under the root falls back to the root's own cpu.max. A hierarchy with
    // cpuacct but no cpu is ignored. Unreadable numbers, a period of 0 and malformed lines all
    // give 0.
    const Case cases[] = {
        {"version 2, no quota", "0::/user.slice/game.scope\n", {{"user.slice/game.scope/cpu.max", "max 100000\n"}}, 0},
        {"version 2, one processor's time",
         "0::/user.slice/game.scope\n",
         {{"user.slice/game.scope/cpu.max", "100000 100000\n"}},
         1},
        {"version 2, one and a half", "0::/game\n", {{"game/cpu.max", "150000 100000\n"}}, 2},
        {"version 2, a quota on a group above",
         "0::/box/game\n",
         {{"box/game/cpu.max", "max 100000\n"}, {"box/cpu.max", "50000 100000\n"}},
         1},
        {"version 2, the least along the path",
         "0::/box/game\n",
         {{"box/game/cpu.max", "400000 100000\n"}, {"box/cpu.max", "300000 100000\n"}},
         3},
        {"version 2, a container that sees its group as the root", "0::/\n", {{"cpu.max", "200000 100000\n"}}, 2},
        {"version 2, a path the container does not see: the root's quota",
         "0::/system.slice/docker-1234.scope\n",
         {{"cpu.max", "100000 100000\n"}},
         1},
        {"version 1, cpu and cpuacct mounted together",
         "5:memory:/box\n3:cpu,cpuacct:/box\n1:name=systemd:/box\n",
         {{"cpu,cpuacct/box/cpu.cfs_quota_us", "200000\n"}, {"cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}},
         2},
        {"version 1, no quota",
         "3:cpu:/\n",
         {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         0},
        {"version 1, cpuacct alone holds no quota",
         "3:cpuacct:/box\n",
         {{"cpuacct/box/cpu.cfs_quota_us", "100000\n"}, {"cpuacct/box/cpu.cfs_period_us", "100000\n"}},
         0},
        {"no group files at all", "0::/game\n", {}, 0},
        {"files that are not numbers", "0::/game\n", {{"game/cpu.max", "lots often\n"}}, 0},
        {"a period of 0", "0::/game\n", {{"game/cpu.max", "100000 0\n"}}, 0},
        {"lines that are not groups", "nonsense\n\n0:cpu\n", {}, 0},
    };
    for (const Case &c : cases)
    {
        // A new root for each case, so one case's files cannot change another's result.
        TempDirectory root;
        for (const auto &file : c.files)
            root.Write(file.first, file.second);
        EXPECT_EQ(platform::GetQuotaProcessors(c.cgroups, root.Path()), c.processors) << c.machine;
    }
}

// This machine's own: at least one, and no more than it has.
TEST(Processors, TheProcessMayUseAtLeastOneAndNoMoreThanTheMachineHas)
{
    EXPECT_GE(platform::GetUsableProcessors(), 1);
    // hardware_concurrency may return 0 when unknown, so the upper bound is held to at least 1.
    EXPECT_LE(platform::GetUsableProcessors(), int(std::max(std::thread::hardware_concurrency(), 1u)));
}
