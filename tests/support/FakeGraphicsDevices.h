// A graphics-device probe that sees the given folder listings and environment instead of the machine's.
#pragma once

#include "platform/GraphicsDevices.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

inline platform::GraphicsDeviceProbe FakeGraphicsDeviceProbe(std::map<std::string, std::vector<std::string>> folders,
                                                             std::map<std::string, std::string> environment = {})
{
    platform::GraphicsDeviceProbe probe;
    probe.listFolder = [folders](const std::string &folder) {
        const auto found = folders.find(folder);
        return found != folders.end() ? found->second : std::vector<std::string>();
    };
    // The map lives in the probe, so the values stay valid as long as it does.
    auto values = std::make_shared<std::map<std::string, std::string>>(std::move(environment));
    probe.getEnvironment = [values](const char *name) -> const char * {
        const auto found = values->find(name);
        return found != values->end() ? found->second.c_str() : nullptr;
    };
    return probe;
}

} // namespace test
} // namespace tavmere
