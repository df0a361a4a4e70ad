// Runs the string scanners, the tokenizer and the URL decoder over arbitrary bytes.
#include "foundation/StringUtil.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // First byte: character set; second: how many of the next bytes form the delimiter / search text.
    const int charset = data[0] % 4;
    const size_t split = data[1] % 4;
    const std::string rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    const std::string pattern = rest.substr(0, split);
    const std::string text = rest.substr(std::min(split, rest.size()));

    for (int i = -1; i <= static_cast<int>(text.size()); ++i)
        tavmere::GetMultibytePosition(text.c_str(), i, charset);
    std::vector<std::string> tokens;
    tavmere::SplitTokens(text.c_str(), tokens, pattern, "\\");
    tavmere::ReplaceAll(text, pattern, "<>");
    tavmere::SubstringByChars(text, static_cast<int>(split), static_cast<int>(split) - 1, charset);
    std::string prefix;
    tavmere::ScanToDelimiter(text.c_str(), pattern.empty() ? ',' : pattern[0], charset, &prefix);
    tavmere::ToUpper(text);
    tavmere::UrlDecode(text);
    tavmere::UrlEncode(text);
    tavmere::HmacSha1Base64(text, pattern);
    return 0;
}
