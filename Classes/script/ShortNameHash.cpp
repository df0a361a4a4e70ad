// The hash of the short names the scenario's stores look up (tags, parameters, labels).
#include "script/ShortNameHash.h"

#include <cstring>

namespace tavmere
{

uint64_t NamePrefix(std::string_view name)
{
    // Loads of the exact sizes: nothing past the name is read.
    const char *at = name.data();
    uint64_t prefix = 0;
    uint32_t four = 0;
    uint16_t two = 0;
    switch (name.size() < 8 ? name.size() : 8)
    {
    case 0:
        return 0;
    case 1:
        return static_cast<unsigned char>(at[0]);
    case 2:
        std::memcpy(&two, at, 2);
        return two;
    case 3:
        std::memcpy(&two, at, 2);
        return two | static_cast<uint64_t>(static_cast<unsigned char>(at[2])) << 16;
    case 4:
        std::memcpy(&four, at, 4);
        return four;
    case 5:
        std::memcpy(&four, at, 4);
        return four | static_cast<uint64_t>(static_cast<unsigned char>(at[4])) << 32;
    case 6:
        std::memcpy(&four, at, 4);
        std::memcpy(&two, at + 4, 2);
        return four | static_cast<uint64_t>(two) << 32;
    case 7:
        std::memcpy(&four, at, 4);
        std::memcpy(&two, at + 4, 2);
        return four | static_cast<uint64_t>(two) << 32 | static_cast<uint64_t>(static_cast<unsigned char>(at[6])) << 48;
    default:
        std::memcpy(&prefix, at, 8);
        return prefix;
    }
}

uint64_t HashShortName(std::string_view name, uint64_t prefix)
{
    // Names are a few bytes long: the prefix, and any further bytes eight at a step, mixed by multiplication.
    uint64_t hash = (prefix ^ (0x9E3779B97F4A7C15ull * (name.size() + 1))) * 0xFF51AFD7ED558CCDull;
    for (size_t at = 8; at < name.size(); at += 8)
        hash = (hash ^ NamePrefix(name.substr(at))) * 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 29);
}

} // namespace tavmere
