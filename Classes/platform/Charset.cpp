// Character-set conversion through glibc iconv.
#include "platform/Charset.h"

#include "foundation/ByteOrder.h"
#include "foundation/Log.h"

#include <cerrno>
#include <iconv.h>

namespace tavmere
{

namespace
{

// Must equal the number of TEXT_ENCODING values, since each encoding's enum value indexes the
// descriptor table directly.
constexpr int kEncodingCount = 5;
// This is the value iconv_open returns on failure. It also marks a table slot that has not been
// opened yet.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

int Index(TEXT_ENCODING encoding)
{
    return static_cast<int>(encoding);
}

// iconv_open loads conversion modules, so descriptors are opened once per thread and pair and reused.
struct Converters
{
    // The table is indexed [from][to]. Each slot holds one direction of one pair, so converting A
    // to B and B to A use two separate descriptors.
    iconv_t descriptors[kEncodingCount][kEncodingCount];

    Converters()
    {
        for (auto &row : descriptors)
            for (auto &cd : row)
                cd = kNoConverter;
    }
    ~Converters()
    {
        for (auto &row : descriptors)
            for (auto &cd : row)
                if (cd != kNoConverter)
                    iconv_close(cd);
    }
    Converters(const Converters &) = delete;
    Converters &operator=(const Converters &) = delete;

    iconv_t Get(TEXT_ENCODING from, TEXT_ENCODING to)
    {
        iconv_t &cd = descriptors[Index(from)][Index(to)];
        // A failed iconv_open leaves the slot at kNoConverter, so the next call for that pair
        // tries to open it again.
        if (cd == kNoConverter)
            cd = iconv_open(GetEncodingName(to), GetEncodingName(from));
        return cd;
    }
};

// Each thread gets its own table, so no two threads share a descriptor or its shift state. The
// destructor closes the thread's descriptors when the thread exits.
thread_local Converters t_converters;

bool InRange(unsigned char c, unsigned low, unsigned high)
{
    return c >= low && c <= high;
}

// Length of the source character at p that iconv refused: a well-formed sequence (one with no equivalent in
// the target) is skipped whole; a malformed one byte (UTF-16LE: one unit) at a time.
size_t RefusedLength(const char *text, size_t left, TEXT_ENCODING from)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    switch (from)
    {
    case TEXT_ENCODING::SHIFT_JIS:
        // A Shift_JIS lead byte followed by a valid trail byte counts as one two-byte character.
        // Anything else, including a lead byte at the very end, is one byte.
        if ((InRange(p[0], 0x81, 0x9F) || InRange(p[0], 0xE0, 0xFC)) && left >= 2 &&
            (InRange(p[1], 0x40, 0x7E) || InRange(p[1], 0x80, 0xFC)))
            return 2;
        return 1;
    case TEXT_ENCODING::EUC_JP:
        if (p[0] == 0x8F && left >= 3 && InRange(p[1], 0xA1, 0xFE) && InRange(p[2], 0xA1, 0xFE))
            return 3;
        if ((p[0] == 0x8E || InRange(p[0], 0xA1, 0xFE)) && left >= 2 && InRange(p[1], 0xA1, 0xFE))
            return 2;
        return 1;
    case TEXT_ENCODING::UTF8:
    {
        // A lead byte outside the multibyte ranges counts as one byte, as does a continuation byte
        // on its own. Example: 0xE3 followed by two bytes in 0x80..0xBF gives 3.
        size_t length = InRange(p[0], 0xC2, 0xDF)   ? 2
                        : InRange(p[0], 0xE0, 0xEF) ? 3
                        : InRange(p[0], 0xF0, 0xF4) ? 4
                                                    : 1;
        // A sequence cut off by the end of the text is dropped one byte at a time.
        if (length > left)
            return 1;
        for (size_t k = 1; k < length; ++k)
            if (!InRange(p[k], 0x80, 0xBF))
                return 1;
        return length;
    }
    case TEXT_ENCODING::UTF16LE:
    {
        // A single odd byte left at the end is taken as the whole remainder.
        if (left < 2)
            return left;
        const unsigned unit = ReadLe16(p);
        // A high surrogate followed by a low surrogate is skipped as one four-byte character. A
        // lone surrogate is skipped as one two-byte unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4)
        {
            const unsigned next = ReadLe16(p + 2);
            if (next >= 0xDC00 && next <= 0xDFFF)
                return 4;
        }
        return 2;
    }
    case TEXT_ENCODING::ISO_2022_JP:
        // Stateful: a refused byte is dropped alone and the shift state stays as it was.
        return 1;
    }
    return 1;
}

const char *Replacement(TEXT_ENCODING to, size_t &length)
{
    switch (to)
    {
    case TEXT_ENCODING::UTF8:
        length = 3;
        return "\xEF\xBF\xBD";
    case TEXT_ENCODING::UTF16LE:
        length = 2;
        return "\xFD\xFF";
    default:
        length = 1;
        return "?";
    }
}

bool Convert(const std::string &text, TEXT_ENCODING from, TEXT_ENCODING to, bool replace, std::string &out)
{
    out.clear();
    if (text.empty())
        return true;
    iconv_t cd = t_converters.Get(from, to);
    if (cd == kNoConverter)
    {
        Log(LOG_ERROR, "iconv has no conversion from %s to %s", GetEncodingName(from), GetEncodingName(to));
        return false;
    }
    // Resets the descriptor's shift state, because an earlier conversion that stopped partway
    // could have left it in a non-initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    size_t used = 0;
    // Starts with room for twice the input plus slack (a 10-byte text gets 36 bytes). E2BIG then
    // doubles the space until the output fits.
    out.resize(text.size() * 2 + 16);
    bool clean = true;
    while (inLeft > 0)
    {
        char *o = &out[used];
        size_t outLeft = out.size() - used;
        const size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
        // errno is saved at once, before the resizes below can change it.
        const int error = errno;
        // Recomputed even on failure, because iconv moves o past everything it wrote before it
        // stopped.
        used = out.size() - outLeft;
        // Success means iconv used all the input.
        if (result != static_cast<size_t>(-1))
            break;
        if (error == E2BIG)
        {
            out.resize(out.size() * 2);
            continue;
        }
        clean = false;
        if (!replace || (error != EILSEQ && error != EINVAL))
            break;
        // EINVAL: the text ends inside a character; the rest counts as one refused character.
        const size_t skip = error == EINVAL ? inLeft : RefusedLength(in, inLeft, from);
        in += skip;
        // The refused source bytes are stepped over so that iconv can resume after them.
        inLeft -= skip;
        size_t length = 0;
        const char *replacement = Replacement(to, length);
        if (out.size() - used < length)
            out.resize(out.size() * 2 + length);
        // Writes the replacement inside the string's existing size, which the check above
        // guarantees is large enough, then moves used past it.
        out.replace(used, length, replacement, length);
        used += length;
    }
    // A stateful target (ISO-2022-JP) shifts back to ASCII at the end.
    for (;;)
    {
        char *o = &out[used];
        size_t outLeft = out.size() - used;
        // A call with no input asks iconv to write whatever shift sequence returns to the initial
        // state. If the space is too small, the buffer grows and the call repeats.
        const size_t result = iconv(cd, nullptr, nullptr, &o, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<size_t>(-1) || errno != E2BIG)
            break;
        out.resize(out.size() * 2 + 8);
    }
    // Cuts the spare capacity down to the bytes actually written.
    out.resize(used);
    if (!clean && !replace)
        out.clear();
    return clean;
}

} // namespace

const char *GetEncodingName(TEXT_ENCODING encoding)
{
    switch (encoding)
    {
    case TEXT_ENCODING::SHIFT_JIS:
        return "CP932";
    case TEXT_ENCODING::EUC_JP:
        return "EUC-JP";
    case TEXT_ENCODING::UTF8:
        return "UTF-8";
    case TEXT_ENCODING::UTF16LE:
        return "UTF-16LE";
    case TEXT_ENCODING::ISO_2022_JP:
        return "ISO-2022-JP";
    }
    // An out-of-range enum value falls back to the Shift_JIS name.
    return "CP932";
}

TEXT_ENCODING GetCharsetEncoding(int charset)
{
    switch (charset)
    {
    case 1:
        return TEXT_ENCODING::EUC_JP;
    case 2:
        return TEXT_ENCODING::UTF8;
    default:
        return TEXT_ENCODING::SHIFT_JIS;
    }
}

std::string ConvertText(const std::string &text, TEXT_ENCODING from, TEXT_ENCODING to)
{
    std::string out;
    // The result flag is ignored: in replace mode out holds the replaced text even when the
    // conversion was not clean.
    Convert(text, from, to, true, out);
    return out;
}

bool TryConvertText(const std::string &text, TEXT_ENCODING from, TEXT_ENCODING to, std::string &out)
{
    return Convert(text, from, to, false, out);
}

std::string CharsetToUtf8(const std::string &text, int charset)
{
    return ConvertText(text, GetCharsetEncoding(charset), TEXT_ENCODING::UTF8);
}

std::string Utf8ToCharset(const std::string &text, int charset)
{
    return ConvertText(text, TEXT_ENCODING::UTF8, GetCharsetEncoding(charset));
}

std::vector<char32_t> DecodeUtf8(const std::string &text)
{
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the byte count is an upper bound on the result's
    // length.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t trail = 0;
        char32_t value = lead;
        char32_t smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            trail = 1;
            value = lead & 0x1Fu;
            smallest = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            trail = 2;
            value = lead & 0x0Fu;
            smallest = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            trail = 3;
            value = lead & 0x07u;
            smallest = 0x10000;
        }
        else if (lead >= 0x80)
        {
            ++i;
            continue;
        }
        // All trail bytes must lie inside the text. Example: "\xE3\x81" at the end gives i=0 and
        // trail=2, and 2 < 2 fails, so one byte is skipped.
        bool wellFormed = i + trail < text.size() || trail == 0;
        for (size_t k = 1; wellFormed && k <= trail; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            wellFormed = (next & 0xC0u) == 0x80u;
            // Example: E3 81 82 gives 3, then (3<<6)|1 = 193, then (193<<6)|2 = 0x3042.
            value = (value << 6) | (next & 0x3Fu);
        }
        // Overlong forms such as E0 80 80 give 0, which is below 0x800. F4 90 80 80 exceeds
        // 0x10FFFF. ED A0 80 is a surrogate. Each case drops only its lead byte, and the scan goes
        // on with the next byte.
        if (!wellFormed || value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        {
            ++i;
            continue;
        }
        out.push_back(value);
        i += trail + 1;
    }
    return out;
}

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // Surrogates all fall in the three-byte range, so only this branch needs the check.
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            return;
        }
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c <= 0x10FFFF)
    {
        // Example: 0x1F600 becomes F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace tavmere
