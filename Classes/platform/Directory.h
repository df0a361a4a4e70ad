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
// Removes one file (a folder is left alone). True when it was removed.
bool RemoveFile(const std::string &path);
bool IsDirectory(const std::string &path);
bool IsRegularFile(const std::string &path);
// The path with symbolic links and "." and ".." resolved; "" when it does not exist.
std::string CanonicalPath(const std::string &path);

} // namespace platform
} // namespace tavmere
