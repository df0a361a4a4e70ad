// Command lines of any bytes: the parser must stay inside the text, and no entry name may hold a blank.
#include "win32/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::map<std::string, std::string> arguments;
    tavmere::ParseCommandLine(text.c_str(), arguments);
    for (const auto &entry : arguments)
    {
        if (entry.first.find(' ') != std::string::npos)
        {
            std::abort();
        }
    }
    return 0;
}
