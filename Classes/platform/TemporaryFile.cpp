// Temporary files beside their targets, over POSIX.
#include "platform/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tavmere
{
namespace platform
{

std::FILE *CreateTemporaryBeside(const std::string &targetPath, std::string &temporaryPath)
{
    temporaryPath.clear();
    if (targetPath.empty() || targetPath.back() == '/')
    {
        return nullptr;
    }
    std::string pattern = targetPath + ".part-XXXXXX";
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
        close(fd);
        unlink(name.data());
        return nullptr;
    }
    temporaryPath = name.data();
    return file;
}

bool ReplaceWithTemporary(const std::string &temporaryPath, const std::string &targetPath)
{
    return std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0;
}

bool FlushToDisk(std::FILE *file)
{
    if (std::fflush(file) != 0)
    {
        return false;
    }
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
