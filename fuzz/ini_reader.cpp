// Feeds arbitrary bytes to the ini reader under each character set and looks up what it found.
#include "foundation/CIni.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    tavmere::CIni ini;
    ini.SetCharset(data[0] % 4);
    ini.Parse(text.c_str());
    for (const auto &section : ini.GetSections())
        for (const auto &pair : section.second)
        {
            ini.GetInt(section.first, pair.first, 1);
            ini.GetBool(section.first, pair.first);
            ini.Trim(pair.second);
        }
    return 0;
}
