// Reading settings files ("system.ini", "tag.ini") whole, with a cap: such a file is a few kilobytes, and
// one of many megabytes would only cost start-up time and memory.
#pragma once

#include <cstdint>
#include <string>

namespace tavmere
{

class CFile;

// No real settings file comes near this size.
constexpr int32_t kMaxSettingsFileSize = 1024 * 1024;

// Reads the open file whole into text. True (text empty, and a log line naming the file) when the file
// is larger than kMaxSettingsFileSize or its size cannot be read; a short read keeps what was read.
bool ReadSettingsFile(CFile &file, const std::string &name, std::string &text);

} // namespace tavmere
