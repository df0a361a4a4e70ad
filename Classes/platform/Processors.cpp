// The processors the process may use: its affinity, and the CPU quotas of its control groups (version 2's
// "cpu.max", version 1's "cpu.cfs_quota_us" over "cpu.cfs_period_us").
#include "platform/Processors.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tavmere
{
namespace platform
{

namespace
{

std::string ReadSmallFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::string text;
    std::getline(in, text);
    return text;
}

// A number written whole, or -1.
long long ParseCount(const std::string &text)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(text);
}

// The lesser of two counts of processors, where 0 stands for no bound.
int Least(int a, int b)
{
    return a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
}

// Processors a quota of time over period leaves, rounded up; 0 for none.
int QuotaToProcessors(long long time, long long period)
{
    if (time <= 0 || period <= 0)
        return 0;
    return int(std::min<long long>((time + period - 1) / period, INT_MAX));
}

// The quota written in a group's folder: version 2's "cpu.max" ("max 100000" or "<time> <period>"), or version 1's
// pair of files.
int FolderQuota(const std::string &folder, bool version2)
{
    if (version2)
    {
        std::istringstream fields(ReadSmallFile(folder + "/cpu.max"));
        std::string time, period;
        fields >> time >> period;
        return QuotaToProcessors(ParseCount(time), ParseCount(period));
    }
    return QuotaToProcessors(ParseCount(ReadSmallFile(folder + "/cpu.cfs_quota_us")),
                             ParseCount(ReadSmallFile(folder + "/cpu.cfs_period_us")));
}

// The least quota along path, from its folder under mount up to mount itself; 0 for none.
int PathQuota(const std::string &mount, std::string path, bool version2)
{
    int least = 0;
    while (true)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        least = Least(least, FolderQuota(path == "/" ? mount : mount + path, version2));
        if (path.empty() || path == "/")
            return least;
        const size_t slash = path.rfind('/');
        path.erase(slash == std::string::npos || slash == 0 ? 1 : slash);
    }
}

bool NamesController(const std::string &controllers, const std::string &name)
{
    std::istringstream list(controllers);
    for (std::string each; std::getline(list, each, ',');)
        if (each == name)
            return true;
    return false;
}

} // namespace

int GetQuotaProcessors(const std::string &cgroups, const std::string &root)
{
    int least = 0;
    std::istringstream lines(cgroups);
    for (std::string line; std::getline(lines, line);)
    {
        // "<id>:<controllers>:<path>"; version 2's one line has id 0 and no controllers.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/')
            continue;
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            least = Least(least, PathQuota(root, path, true));
        else if (NamesController(controllers, "cpu"))
        {
            // Mounted under the controllers' joined names, or under "cpu" alone (often a link to the same).
            int quota = PathQuota(root + "/" + controllers, path, false);
            if (quota == 0 && controllers != "cpu")
                quota = PathQuota(root + "/cpu", path, false);
            least = Least(least, quota);
        }
    }
    return least;
}

int GetUsableProcessors()
{
    static const int usable = [] {
        int processors = int(std::thread::hardware_concurrency());
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
            processors = Least(processors, CPU_COUNT(&allowed));
        std::ifstream in("/proc/self/cgroup", std::ios::binary);
        const std::string cgroups((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::max(Least(processors, GetQuotaProcessors(cgroups, "/sys/fs/cgroup")), 1);
    }();
    return usable;
}

} // namespace platform
} // namespace tavmere
