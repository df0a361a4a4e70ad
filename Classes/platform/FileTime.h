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
