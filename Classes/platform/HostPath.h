// Maps game file names onto the host file system: game names use '\', the game's character set and
// Windows' case-insensitive lookup; host names use '/', UTF-8 and exact bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavmere
{

// The character set (a CHARSET value) game names are written in; Shift_JIS until the engine sets it.
void SetHostPathCharset(int charset);
int GetHostPathCharset();

// The host path for a game name: '\' becomes '/' except where the byte is the trail byte of a multibyte
// character, the name is converted to UTF-8, and when the exact name is missing each component is
// matched case-insensitively (ASCII letters) against its directory, from the first component on.
// Components that match nothing are kept as they are, so the result also serves to create files.
std::string ToHostPath(const std::string &gameName);

// Opens a game name for reading ("rb") through ToHostPath. Directories are refused (null), as are
// names that do not open. size, when given, receives the file's size at opening (-1 when it has none).
std::FILE *OpenHostFileForReading(const std::string &gameName, int64_t *size = nullptr);

// The size of an open regular file from its status; -1 for anything else (the caller then measures).
int64_t HostFileSize(std::FILE *handle);

// Forgets the directory listings kept for case-insensitive matching.
void ClearHostPathCache();

} // namespace tavmere
