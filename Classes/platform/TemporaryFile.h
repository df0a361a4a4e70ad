// Files written whole before they replace an old one: downloads and save files go to a temporary file beside
// their target and are renamed over it once complete, so a failure never leaves half a file.
#pragma once

#include <cstdio>
#include <string>

namespace tavmere
{
namespace platform
{

// Creates a new, empty temporary file in the directory of the target (host paths), named after the target
// with a unique suffix, and opens it for binary writing. The name is new (never an existing file, link or
// FIFO) and gets the permissions an ordinary new file gets. Null on failure; temporaryPath receives the name.
std::FILE *CreateTemporaryBeside(const std::string &targetPath, std::string &temporaryPath);

// Removes the temporary files that CreateTemporaryBeside made directly in the directory and that were never
// renamed (a process killed while writing): regular files named "<name>.part-" and six letters or digits.
// Nothing else is touched, and no folder below is looked into. Returns how many were removed.
int RemoveStaleTemporaries(const std::string &directory);

// Renames the temporary file over the target in one step; false on failure (both files stay as they are).
bool ReplaceWithTemporary(const std::string &temporaryPath, const std::string &targetPath);

// Ends the writing of a temporary file: closes it and, when everything was written, renames it over the target;
// otherwise (or when closing or renaming fails) removes it and leaves the target as it was. written says whether
// every write succeeded; error holds the errno of the first failure on return. True when the target is replaced.
bool CommitTemporary(std::FILE *file, bool written, const std::string &temporaryPath, const std::string &targetPath,
                     int &error);

// Writes what the stream buffers and waits until the file's bytes are on the disk; false when either step
// fails (a full disk shows here at the latest).
bool FlushToDisk(std::FILE *file);

// Waits until the directory's entries (a rename into it) are on the disk; false on failure.
bool SyncDirectory(const std::string &directory);

} // namespace platform
} // namespace tavmere
