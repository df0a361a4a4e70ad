// The graphics-device check through POSIX.
#include "platform/GraphicsDevices.h"

#include <dirent.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace tavmere
{
namespace platform
{

namespace
{

// Lists a folder's entry names without "." and ".."; a folder that cannot be opened yields an
// empty list, which FindNoGpuReason treats like a folder with no device.
std::vector<std::string> ListFolder(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *directory = opendir(folder.c_str());
    if (directory == nullptr)
    {
        return names;
    }
    while (const dirent *entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(directory);
    return names;
}

bool StartsWith(const std::string &name, const char *prefix)
{
    // Compares only the prefix's length from the start, so "renderD128" matches "renderD" while a
    // name shorter than the prefix does not.
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// Mesa's own reading of a yes in its switches.
bool IsYes(const char *value)
{
    return value != nullptr && (std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0 ||
                                strcasecmp(value, "y") == 0 || strcasecmp(value, "yes") == 0);
}

} // namespace

GraphicsDeviceProbe GetSystemGraphicsDeviceProbe()
{
    GraphicsDeviceProbe probe;
    probe.listFolder = ListFolder;
    // Null for an unset variable, which IsYes and the GALLIUM_DRIVER check both read as no.
    probe.getEnvironment = [](const char *name) -> const char * { return std::getenv(name); };
    return probe;
}

std::string FindNoGpuReason(const GraphicsDeviceProbe &probe)
{
    // The environment switches are checked before any device file, so a request for software
    // drawing wins even on a machine with a GPU.
    if (probe.getEnvironment)
    {
        const char *software = probe.getEnvironment("LIBGL_ALWAYS_SOFTWARE");
        if (IsYes(software))
        {
            return std::string("LIBGL_ALWAYS_SOFTWARE=") + software;
        }
        const char *driver = probe.getEnvironment("GALLIUM_DRIVER");
        if (driver != nullptr && (strcasecmp(driver, "llvmpipe") == 0 || strcasecmp(driver, "softpipe") == 0))
        {
            return std::string("GALLIUM_DRIVER=") + driver;
        }
    }
    // Without a folder lister no device can be shown missing, so a GPU is taken as possible.
    if (!probe.listFolder)
    {
        return "";
    }
    // One DRI card or render node is enough; "renderD128" alone returns "".
    for (const std::string &name : probe.listFolder("/dev/dri"))
    {
        if (StartsWith(name, "card") || StartsWith(name, "renderD"))
        {
            return "";
        }
    }
    for (const std::string &name : probe.listFolder("/dev"))
    {
        if (StartsWith(name, "nvidia") || name == "dxg")
        {
            return "";
        }
    }
    // Reached also when neither folder can be listed at all.
    return "no graphics device in /dev";
}

} // namespace platform
} // namespace tavmere
