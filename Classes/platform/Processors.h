// How many processors the process may use: those its affinity lets it run on, fewer where its control group holds
// it to a share of their time (a container or service given a CPU quota). A machine's processor count alone would
// have threads wait for a share that never comes.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

// The processors the process may use, at least 1; asked of the system once and kept.
int GetUsableProcessors();

// The processors the CPU quotas of the process's control groups leave it (their time over their period, rounded
// up; the least along each group's path up to its hierarchy's root), or 0 where no quota holds it. cgroups is the
// text of /proc/self/cgroup and root the folder the hierarchies are mounted under ("/sys/fs/cgroup"). A group's
// folder that is not found (a container sees its own group as the root) is passed over for the ones above it.
int GetQuotaProcessors(const std::string &cgroups, const std::string &root);

} // namespace platform
} // namespace tavmere
