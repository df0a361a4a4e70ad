// File times through stat and the C library's local-time conversions.
#include "platform/FileTime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace tavmere
{
namespace platform
{

// stat follows links, so a link to a regular file gives the target's time. A folder or device is
// refused.
bool GetFileWriteTime(const std::string &path, int64_t &seconds)
{
    struct stat info
    {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        return false;
    }
    // The file must be readable, as opening it for reading would need.
    if (access(path.c_str(), R_OK) != 0)
    {
        // access checks with the real, not the effective, user and group IDs.
        return false;
    }
    // Whole seconds only: the nanoseconds of st_mtim are dropped here, unlike in GetFileStamp.
    seconds = static_cast<int64_t>(info.st_mtime);
    return true;
}

bool GetFileStamp(const std::string &path, FileStamp &stamp)
{
    // Reset first, so every failure leaves the stamp of no file (size -1, all else 0).
    stamp = FileStamp();
    struct stat info
    {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        return false;
    }
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    // Seconds and nanoseconds folded into one count, e.g. tv_sec 2 and tv_nsec 500 give
    // 2000000500.
    stamp.writeTimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

BrokenDownTime ToLocalTime(int64_t seconds)
{
    const time_t value = static_cast<time_t>(seconds);
    tm local{};
    // localtime_r writes only into local and not into shared storage. If it fails, local stays
    // zeroed.
    localtime_r(&value, &local);
    // Copied field by field in struct tm's order, so the month still counts from 0 and the year
    // from 1900.
    return BrokenDownTime{local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                          local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
}

} // namespace platform
} // namespace tavmere
