// Byte-string helpers for the game's character sets.
#include "foundation/StringUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavmere
{

size_t CharLength(const char *text, size_t pos, int charset)
{
    int trail = 0;
    if (!IsLeadByte(static_cast<unsigned char>(text[pos]), &trail, charset))
        return 1;
    size_t length = 1;
    while (trail-- > 0 && text[pos + length] != '\0')
        ++length;
    return length;
}

size_t CharLength(const std::string &text, size_t pos, int charset)
{
    int trail = 0;
    if (!IsLeadByte(static_cast<unsigned char>(text[pos]), &trail, charset))
        return 1;
    return std::min(static_cast<size_t>(trail) + 1, text.size() - pos);
}

size_t WholeCharacterPrefix(const std::string &text, size_t limit, int charset)
{
    if (text.size() <= limit)
    {
        return text.size();
    }
    // Trail bytes of Shift_JIS look like single-byte characters: the boundaries are found from the start.
    size_t pos = 0;
    while (pos < limit)
    {
        const size_t length = CharLength(text, pos, charset);
        if (pos + length > limit)
        {
            break;
        }
        pos += length;
    }
    return pos;
}

namespace
{

std::string ChangeCase(const std::string &text, bool upper)
{
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t length = CharLength(text, pos, CHARSET::SJIS);
        if (IsLeadByte(static_cast<unsigned char>(text[pos]), nullptr, CHARSET::SJIS))
        {
            result.append(text, pos, length);
        }
        else
        {
            char c = text[pos];
            if (upper && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!upper && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            result.push_back(c);
        }
        pos += length;
    }
    return result;
}

std::string HexString(uint32_t value, bool prefix, bool upperCase)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, upperCase ? "%s%X" : "%s%x", prefix ? "0x" : "", value);
    return buffer;
}

} // namespace

bool IsLeadByte(unsigned char byte, int *trailCount, int charset)
{
    int trail = 0;
    switch (charset)
    {
    case CHARSET::SJIS:
        if (!((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)))
            return false;
        trail = 1;
        break;
    case CHARSET::EUC:
        if (!((byte >= 0xA1 && byte <= 0xF4) || byte == 0x8E))
            return false;
        trail = 1;
        break;
    case CHARSET::UTF8:
        if (byte < 0x80)
            return false;
        // Leading 1 bits minus one: 0x80-0xBF give 0, 0xFF gives 7.
        for (unsigned mask = 0x40; mask != 0 && (byte & mask); mask >>= 1)
            ++trail;
        break;
    default:
        return false;
    }
    if (trailCount)
        *trailCount = trail;
    return true;
}

int GetMultibytePosition(const char *text, int index, int charset)
{
    if (index < 0)
        return -1;
    const size_t target = static_cast<size_t>(index);
    size_t pos = 0;
    while (text[pos] != '\0')
    {
        int trail = 0;
        if (!IsLeadByte(static_cast<unsigned char>(text[pos]), &trail, charset))
        {
            if (pos == target)
                return 0;
            ++pos;
            continue;
        }
        if (pos == target)
            return 1;
        for (int k = 1; k <= trail; ++k)
        {
            if (text[pos + k] == '\0')
                return -1;
            if (pos + k == target)
                return k + 1;
        }
        pos += static_cast<size_t>(trail) + 1;
    }
    return -1;
}

namespace
{

// White space as the C library's isspace sees it in the "C" locale.
bool IsCSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

thread_local NotANumberListener g_notANumberListener = nullptr;
thread_local void *g_notANumberContext = nullptr;

// A text that holds something, yet no number where the reader looked for one.
void TellOfNotANumber(const char *text, bool hexadecimal)
{
    if (g_notANumberListener == nullptr)
        return;
    for (const char *p = text; *p != 0; ++p)
    {
        if (!IsCSpace(static_cast<unsigned char>(*p)))
        {
            g_notANumberListener(g_notANumberContext, text, hexadecimal);
            return;
        }
    }
}

// Whether only white space is left of the text.
bool OnlyBlanksFrom(const char *text)
{
    for (; *text != 0; ++text)
    {
        if (!IsCSpace(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

// Whether digits, an optional fraction and an exponent ("1e26", "2.5E+12") starting at text make a number past
// the int range. No exponent, or a malformed one, says no: the integer digits alone are then the whole story.
bool ExponentFormIsOutOfRange(const char *text, bool negative)
{
    // Digits past the first eighteen only move the scale, so that no run of them overflows the mantissa.
    constexpr double PRECISE = 1e18;
    double mantissa = 0.0;
    int scale = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (mantissa < PRECISE)
            mantissa = mantissa * 10.0 + (*p - '0');
        else
            scale = std::min(scale + 1, 100000);
    }
    if (*p == '.')
    {
        for (++p; *p >= '0' && *p <= '9'; ++p)
        {
            if (mantissa < PRECISE)
            {
                mantissa = mantissa * 10.0 + (*p - '0');
                --scale;
            }
        }
    }
    if (*p != 'e' && *p != 'E')
        return false;
    ++p;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    int exponent = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        exponent = std::min(exponent * 10 + (*p - '0'), 100000);
    if (mantissa == 0.0)
        return false;
    const double magnitude = mantissa * std::pow(10.0, (negativeExponent ? -exponent : exponent) + scale);
    return magnitude > (negative ? 2147483648.0 : 2147483647.0);
}

} // namespace

NotANumberListener SetNotANumberListener(NotANumberListener listener, void *context, void **previousContext)
{
    const NotANumberListener previous = g_notANumberListener;
    if (previousContext != nullptr)
        *previousContext = g_notANumberContext;
    g_notANumberListener = listener;
    g_notANumberContext = context;
    return previous;
}

int DecimalToInt(const std::string &text)
{
    size_t pos = 0;
    while (pos < text.size() && IsCSpace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    // Held at one past INT_MAX, which is still INT_MIN once negated.
    int64_t value = 0;
    const size_t first = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        value = value * 10 + (text[pos] - '0');
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
        ++pos;
    }
    if (pos == first)
    {
        TellOfNotANumber(text.c_str(), false);
    }
    else if (!OnlyBlanksFrom(text.c_str() + pos))
    {
        // What follows the digits is dropped, as atoi drops it; but "1e26" read as 1 is far from a number past
        // the range, which reads as the end of the range like a long run of digits.
        if (ExponentFormIsOutOfRange(text.c_str() + first, negative))
            value = static_cast<int64_t>(INT_MAX) + 1;
        TellOfNotANumber(text.c_str(), false);
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

bool ReadPlainDecimal(const std::string &text, int &value)
{
    size_t pos = 0;
    while (pos < text.size() && IsCSpace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        ++pos;
    const size_t first = pos;
    int64_t magnitude = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > static_cast<int64_t>(INT_MAX) + 1)
            return false;
        ++pos;
    }
    size_t end = pos;
    while (end < text.size() && IsCSpace(static_cast<unsigned char>(text[end])))
        ++end;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (pos == first || end != text.size() || signedValue > INT_MAX)
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int DigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

uint32_t ReadUnsigned32(const char *text, int base)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (IsCSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
    {
        negative = *s == '-';
        ++s;
    }
    if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < 16)
        s += 2;
    uint64_t value = 0;
    bool overflow = false;
    const unsigned char *digits = s;
    if (DigitValue(*s) >= base)
        TellOfNotANumber(text, base == 16);
    for (; DigitValue(*s) < base; ++s)
    {
        if (!overflow)
        {
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*s));
            if (value > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    if (s != digits && !OnlyBlanksFrom(reinterpret_cast<const char *>(s)))
        TellOfNotANumber(text, base == 16);
    if (overflow)
        return 0xFFFFFFFFu;
    auto result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

std::string IntToHexString(int value, bool prefix, bool upperCase)
{
    return HexString(static_cast<uint32_t>(value), prefix, upperCase);
}

std::string LongToHexString(long value, bool prefix, bool upperCase)
{
    return HexString(static_cast<uint32_t>(static_cast<unsigned long>(value)), prefix, upperCase);
}

namespace
{

// The first byte of the text (up to its NUL) that begins no UTF-8 character, or null when there is none;
// multibyte says whether a character of two or more bytes was met before it.
// With a length (SIZE_MAX: none), runs of plain ASCII inside it are taken eight bytes at a time.
const char *ScanUtf8(const char *text, bool &multibyte, size_t length = SIZE_MAX)
{
    multibyte = false;
    const unsigned char *end = length == SIZE_MAX ? nullptr : reinterpret_cast<const unsigned char *>(text) + length;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0;)
    {
        if (*p < 0x80)
        {
            ++p;
            // A word with a byte of 0x80 or more, or a NUL, has a high bit set here (the borrow of a NUL can set
            // more, past it only).
            while (end != nullptr && end - p >= 8)
            {
                uint64_t word = 0;
                std::memcpy(&word, p, 8);
                if (((word - 0x0101010101010101ull) | word) & 0x8080808080808080ull)
                    break;
                p += 8;
            }
            continue;
        }
        // Three bytes carry the kana and kanji of Japanese text: their checks take one look at the first two bytes
        // (no overlong form after 0xE0, no surrogate after 0xED).
        if ((*p & 0xF0u) == 0xE0u && (p[1] & 0xC0u) == 0x80u && (p[2] & 0xC0u) == 0x80u &&
            (*p != 0xE0u || p[1] >= 0xA0u) && (*p != 0xEDu || p[1] < 0xA0u))
        {
            p += 3;
            multibyte = true;
            continue;
        }
        const unsigned char *start = p;
        int trail = 0;
        uint32_t minimum = 0;
        uint32_t code = 0;
        if (*p >= 0xC2 && *p <= 0xDF)
        {
            trail = 1;
            minimum = 0x80;
            code = *p & 0x1Fu;
        }
        else if (*p >= 0xE0 && *p <= 0xEF)
        {
            trail = 2;
            minimum = 0x800;
            code = *p & 0x0Fu;
        }
        else if (*p >= 0xF0 && *p <= 0xF4)
        {
            trail = 3;
            minimum = 0x10000;
            code = *p & 0x07u;
        }
        else
        {
            return reinterpret_cast<const char *>(start);
        }
        ++p;
        for (int i = 0; i < trail; ++i, ++p)
        {
            if ((*p & 0xC0u) != 0x80u)
            {
                return reinterpret_cast<const char *>(start);
            }
            code = (code << 6) | (*p & 0x3Fu);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            return reinterpret_cast<const char *>(start);
        }
        multibyte = true;
    }
    return nullptr;
}

} // namespace

bool IsMultibyteUtf8(const char *text)
{
    bool multibyte = false;
    return ScanUtf8(text, multibyte) == nullptr && multibyte;
}

bool IsMultibyteUtf8(const char *text, size_t length)
{
    bool multibyte = false;
    return ScanUtf8(text, multibyte, length) == nullptr && multibyte;
}

bool IsUtf8(const std::string &text)
{
    return FindInvalidUtf8(text) == std::string::npos;
}

size_t FindInvalidUtf8(const std::string &text)
{
    return FindInvalidUtf8(text.c_str(), text.size());
}

size_t FindInvalidUtf8(const char *text, size_t length)
{
    bool multibyte = false;
    const char *invalid = ScanUtf8(text, multibyte, length);
    return invalid == nullptr ? std::string::npos : static_cast<size_t>(invalid - text);
}

std::string Joined(std::initializer_list<const char *> parts)
{
    std::string line;
    for (const char *part : parts)
    {
        line += part;
    }
    return line;
}

std::string ToLower(const std::string &text)
{
    return ChangeCase(text, false);
}

std::string ToUpper(const std::string &text)
{
    return ChangeCase(text, true);
}

std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to)
{
    return ReplaceAll(text, from, to, CHARSET::SJIS);
}

std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to, int charset)
{
    if (from.empty())
        return text;
    // The result is built as it goes; the multibyte scan state runs over what the working text would be
    // (the output so far, then the rest of the input), so occurrences starting on a trail byte are found
    // exactly as a rescan from the start would find them. Like every scan, it ends at a NUL byte.
    std::string result;
    result.reserve(text.size());
    int pendingTrail = 0;
    bool ended = false;
    auto feed = [&](const char *bytes, size_t count) {
        for (size_t k = 0; k < count && !ended; ++k)
        {
            unsigned char c = static_cast<unsigned char>(bytes[k]);
            if (c == 0)
                ended = true;
            else if (pendingTrail > 0)
                --pendingTrail;
            else
                IsLeadByte(c, &pendingTrail, charset);
        }
    };
    size_t copied = 0;
    size_t search = 0;
    for (;;)
    {
        size_t found = text.find(from, search);
        if (found == std::string::npos)
            break;
        feed(text.data() + copied, found - copied);
        result.append(text, copied, found - copied);
        copied = found;
        const bool onTrailByte = !ended && pendingTrail > 0 && text[found] != '\0';
        if (onTrailByte)
        {
            search = found + 1;
            continue;
        }
        result += to;
        feed(to.data(), to.size());
        copied = found + from.size();
        search = copied;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

std::string SubstringByChars(const std::string &text, int start, int count, int charset)
{
    if (start < 0)
        return std::string();
    size_t pos = 0;
    for (int skipped = 0; skipped < start && pos < text.size(); ++skipped)
        pos += CharLength(text, pos, charset);
    if (count < 0)
        return text.substr(pos);
    size_t end = pos;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += CharLength(text, end, charset);
    return text.substr(pos, end - pos);
}

void SplitTokens(const char *text, std::vector<std::string> &out, const std::string &delimiter)
{
    SplitTokens(text, out, delimiter, std::string());
}

namespace
{

// wholeDelimiter: the delimiter matches only where all of its bytes occur, not as a prefix cut off by the end
// of the text. Characters are stepped over by the rules of the character set.
void Tokenize(const char *text, std::vector<std::string> &out, const std::string &delimiter, const std::string &escapes,
              int charset, bool wholeDelimiter, size_t maxItems = SIZE_MAX)
{
    out.emplace_back();
    const char *segment = nullptr;
    const char *p = text;
    auto closeSegment = [&](const char *end) {
        if (segment)
            out.back().append(segment, static_cast<size_t>(end - segment));
        segment = nullptr;
    };
    while (*p != '\0')
    {
        if (escapes.find(*p) != std::string::npos)
        {
            closeSegment(p);
            ++p;
            if (*p == '\0' || *p == '\n')
                continue;
            // The escaped character is taken whole, so an escaped double-byte character keeps its trail
            // byte even when that byte equals the delimiter or an escape.
            segment = p;
            p += CharLength(p, 0, charset);
            continue;
        }
        size_t matched = 0;
        bool match = !delimiter.empty();
        for (; match && matched < delimiter.size() && p[matched] != '\0'; ++matched)
            match = p[matched] == delimiter[matched];
        if (match && wholeDelimiter && matched < delimiter.size())
            match = false;
        if (match)
        {
            closeSegment(p);
            if (out.size() >= maxItems)
                return;
            out.emplace_back();
            p += matched;
            continue;
        }
        if (!segment)
            segment = p;
        p += CharLength(p, 0, charset);
    }
    closeSegment(p);
}

} // namespace

void SplitTokens(const char *text, std::vector<std::string> &out, const std::string &delimiter,
                 const std::string &escapes)
{
    Tokenize(text, out, delimiter, escapes, CHARSET::SJIS, false);
}

void SplitTokensExact(const char *text, std::vector<std::string> &out, const std::string &delimiter,
                      const std::string &escapes, int charset, size_t maxItems)
{
    Tokenize(text, out, delimiter, escapes, charset, true, maxItems);
}

const char *ScanToDelimiter(const char *text, char delimiter, int charset, std::string *prefix)
{
    const char *p = text;
    while (*p != '\0')
    {
        if (IsLeadByte(static_cast<unsigned char>(*p), nullptr, charset))
        {
            p += CharLength(p, 0, charset);
            continue;
        }
        if (*p == delimiter)
            break;
        ++p;
    }
    if (prefix)
        prefix->assign(text, static_cast<size_t>(p - text));
    return p;
}

} // namespace tavmere
