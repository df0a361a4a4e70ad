// Converts arbitrary bytes between every pair of character sets, with replacement and strictly.
#include "platform/Charset.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte picks both encodings and the remaining bytes are the text; whenever the strict
// conversion succeeds, its output must equal the replacing conversion's, or the run traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte to read.
    if (size == 0)
        return 0;
    // Bits 0-1 pick the source and bits 2-3 the target; for example, 0x06 gives source 2 and
    // target 1.
    const auto from = static_cast<tavmere::TEXT_ENCODING>(data[0] % 4);
    const auto to = static_cast<tavmere::TEXT_ENCODING>((data[0] >> 2) % 4);
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::string replaced = tavmere::ConvertText(text, from, to);
    std::string strict;
    if (tavmere::TryConvertText(text, from, to, strict) && strict != replaced)
        __builtin_trap();
    return 0;
}
