// Feeds arbitrary bytes to the expression evaluator; the first byte picks the character set. Each text is
// evaluated twice: the second time from the form the evaluator kept, which must give the same value (the names
// the first evaluation created read as 0 both times).
#include "script/CTavmereVariables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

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
    const std::string first = vars.Compute(text.get());
    if (vars.Compute(text.get()) != first)
        std::abort();
    return 0;
}
