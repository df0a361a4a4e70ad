// Directories: making them and asking what a path is.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

// Creates one directory (its parent must exist). True when it exists afterwards as a directory.
bool MakeDirectory(const std::string &path);
// Creates every missing directory of the path ('/' separates). True when it exists afterwards as a directory.
bool MakeDirectories(const std::string &path);
// As MakeDirectories for an absolute path; when it fails, why, in words for a log line: the part of the path that is
// a file and not a folder, or the folder that could not be made and the system's reason.
bool MakeDirectories(const std::string &path, std::string &reason);
// Removes one file (a folder is left alone). True when it was removed.
bool RemoveFile(const std::string &path);
bool IsDirectory(const std::string &path);
bool IsRegularFile(const std::string &path);
// The path with symbolic links and "." and ".." resolved; "" when it does not exist.
std::string CanonicalPath(const std::string &path);

} // namespace platform
} // namespace tavmere
