// Modification times of files.
#pragma once

#include <cstdint>
#include <string>

namespace tavmere
{
namespace platform
{

// The last-write time of a regular file in seconds since 1970 (UTC). False when the path is missing,
// is not a regular file or cannot be read.
bool GetFileWriteTime(const std::string &path, int64_t &seconds);

// What tells one version of a file from another without reading it: a file replaced by a rename or by another
// program has another inode, size or write time.
struct FileStamp
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t writeTimeNs = 0;
    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size && writeTimeNs == other.writeTimeNs;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};
// The stamp of a regular file; false (and the stamp of no file) when the path is missing or not a regular file.
bool GetFileStamp(const std::string &path, FileStamp &stamp);

// Broken-down local time of a calendar time, as the C library's struct tm holds it.
struct BrokenDownTime
{
    int second;
    int minute;
    int hour;
    int dayOfMonth;
    int monthFromZero;
    int yearFrom1900;
    int dayOfWeek;
    int dayOfYear;
    int daylightSaving;
};
BrokenDownTime ToLocalTime(int64_t seconds);

} // namespace platform
} // namespace tavmere
