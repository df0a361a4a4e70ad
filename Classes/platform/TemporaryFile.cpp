// Temporary files beside their targets, over POSIX.
#include "platform/TemporaryFile.h"

#include "platform/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace
{

// A temporary file is named after its target, this mark and mkostemp's unique part.
constexpr char TEMPORARY_MARK[] = ".part-";
constexpr size_t UNIQUE_LENGTH = 6;

// True only for a name ending in ".part-" and six letters or digits with at least one character
// before them; for example "save.dat.part-a1B2c3" matches, while a bare ".part-a1B2c3" does not.
bool IsTemporaryName(const char *name)
{
    const size_t length = std::strlen(name);
    const size_t mark = sizeof(TEMPORARY_MARK) - 1;
    if (length <= mark + UNIQUE_LENGTH || std::strncmp(name + length - UNIQUE_LENGTH - mark, TEMPORARY_MARK, mark) != 0)
    {
        return false;
    }
    for (size_t i = length - UNIQUE_LENGTH; i < length; ++i)
    {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
        {
            return false;
        }
    }
    return true;
}

} // namespace

std::FILE *CreateTemporaryBeside(const std::string &targetPath, std::string &temporaryPath)
{
    temporaryPath.clear();
    // An empty path or one ending in '/' names no file, so this fails with temporaryPath left
    // empty.
    if (targetPath.empty() || targetPath.back() == '/')
    {
        return nullptr;
    }
    const std::string pattern = targetPath + TEMPORARY_MARK + std::string(UNIQUE_LENGTH, 'X');
    // mkostemp rewrites the X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
    {
        return nullptr;
    }
    // mkostemp makes the file private to the user; a download should end up like any file the user creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE *file = fdopen(fd, "wb");
    if (file == nullptr)
    {
        // Without a stream the caller could never close or remove the file, so it is removed here.
        close(fd);
        unlink(name.data());
        return nullptr;
    }
    temporaryPath = name.data();
    return file;
}

int RemoveStaleTemporaries(const std::string &directory)
{
    DIR *folder = opendir(directory.c_str());
    if (folder == nullptr)
    {
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = readdir(folder))
    {
        struct stat info;
        // AT_SYMLINK_NOFOLLOW with S_ISREG skips links and folders that carry a temporary's name.
        if (IsTemporaryName(entry->d_name) && fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && unlinkat(dirfd(folder), entry->d_name, 0) == 0)
        {
            ++removed;
        }
    }
    closedir(folder);
    return removed;
}

bool ReplaceWithTemporary(const std::string &temporaryPath, const std::string &targetPath)
{
    return std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0;
}

bool CommitTemporary(std::FILE *file, bool written, const std::string &temporaryPath, const std::string &targetPath,
                     int &error)
{
    // errno is taken on entry, before fclose can change it, so a failed write keeps its own error.
    error = written ? 0 : errno;
    // The file is closed in every case, but a close failure replaces the error only when the
    // writes succeeded.
    if (std::fclose(file) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (written && !ReplaceWithTemporary(temporaryPath, targetPath))
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        RemoveFile(temporaryPath);
    }
    return written;
}

bool FlushToDisk(std::FILE *file)
{
    if (std::fflush(file) != 0)
    {
        return false;
    }
    // fflush comes first so that bytes still in the stdio buffer reach the kernel before fsync.
    return fsync(fileno(file)) == 0;
}

bool SyncDirectory(const std::string &directory)
{
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace platform
} // namespace tavmere
