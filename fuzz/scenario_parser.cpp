// Feeds arbitrary bytes to the scenario parser in each character set; the first byte picks the set and
// whether letter line commands are on, the rest is the scenario.
#include "foundation/CIni.h"
#include "script/CTavmereParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tavmere;
    if (size == 0)
        return 0;
    static const std::shared_ptr<CIni> settings = [] {
        auto ini = std::make_shared<CIni>();
        ini->Parse("[msg]\n0=name\n1=text\n[x]\n0=a\n");
        return ini;
    }();
    const int kind = data[0] % 3;
    // An exact-size buffer (NUL included), so that any read past the end is caught.
    std::unique_ptr<char[]> text(new char[size]);
    for (size_t i = 1; i < size; ++i)
        text[i - 1] = static_cast<char>(data[i]);
    text[size - 1] = 0;

    CTavmereParser parser((data[0] & 4) ? nullptr : settings);
    parser.SetLetterLineCommands((data[0] & 8) != 0);
    parser.SetText(text.get(), static_cast<CHARSET>(kind));
    parser.Parse();
    for (const auto &block : parser.GetBlocks())
    {
        // The text forms walk every attribute.
        (void)block.ToCommaList();
        (void)block.FormatMessage("f", "m");
    }
    return 0;
}
