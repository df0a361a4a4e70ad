// Feeds arbitrary bytes to the expression evaluator; the first byte picks the character set.
#include "script/CTavmereVariables.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tavmere;
    if (size == 0)
        return 0;
    std::unique_ptr<char[]> text(new char[size]);
    for (size_t i = 1; i < size; ++i)
        text[i - 1] = static_cast<char>(data[i]);
    text[size - 1] = 0;

    CTavmereVariables vars;
    vars.AddQuoteCharacter('\'');
    vars.AddQuoteCharacter('"');
    vars.SetCharset(static_cast<CHARSET>(data[0] % 3));
    vars.SetInt("a", 5);
    vars.SetString("s", "0x10");
    vars.SetInt("min", -2147483647 - 1);
    vars.PushLocalFrame()->CVariables::SetInt("l", 2);
    (void)vars.Compute(text.get());
    return 0;
}
