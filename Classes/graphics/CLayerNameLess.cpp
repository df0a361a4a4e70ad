// Order of sibling layer names.
#include "graphics/CLayerNameLess.h"

#include <cstring>

namespace tavmere
{

bool IsIntegerString(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char ch = text[i];
        if (ch >= '0' && ch <= '9')
            continue;
        if (ch == '-' && i == 0)
            continue;
        return false;
    }
    return true;
}

namespace
{

int Band(const std::string &name, bool isInteger)
{
    if (isInteger)
        return 1;
    return static_cast<unsigned char>(name[0]) < static_cast<unsigned char>('-') ? 0 : 2;
}

// Compares two integer names by value without converting them, so names of any length work.
// Result < 0, 0 or > 0.
int CompareIntegerNames(const std::string &a, const std::string &b)
{
    auto split = [](const std::string &s, bool &negative, const char *&digits, size_t &count) {
        size_t pos = 0;
        negative = !s.empty() && s[0] == '-';
        if (negative)
            pos = 1;
        while (pos < s.size() && s[pos] == '0')
            ++pos;
        digits = s.data() + pos;
        count = s.size() - pos;
        if (count == 0)
            negative = false; // -0, "-" and "" are all zero
    };
    bool negA, negB;
    const char *digA, *digB;
    size_t lenA, lenB;
    split(a, negA, digA, lenA);
    split(b, negB, digB, lenB);
    if (negA != negB)
        return negA ? -1 : 1;
    int magnitude;
    if (lenA != lenB)
        magnitude = lenA < lenB ? -1 : 1;
    else
        magnitude = lenA == 0 ? 0 : std::memcmp(digA, digB, lenA);
    return negA ? -magnitude : magnitude;
}

} // namespace

bool CLayerNameLess::operator()(const std::string &a, const std::string &b) const
{
    const bool intA = IsIntegerString(a);
    const bool intB = IsIntegerString(b);
    const int bandA = Band(a, intA);
    const int bandB = Band(b, intB);
    if (bandA != bandB)
        return bandA < bandB;
    if (bandA == 1)
        return CompareIntegerNames(a, b) < 0;
    // std::string compares through char_traits<char>, which orders bytes as unsigned values.
    return a < b;
}

} // namespace tavmere
