// Text codings of bytes for the network: Base64, HMAC-SHA1 in Base64, and URL percent coding.
#include "foundation/StringUtil.h"

#include <boost/uuid/detail/sha1.hpp>

#include <cstdint>
#include <cstring>
#include <string>

namespace tavmere
{

// Packs each three bytes into a 24-bit group and emits four 6-bit indices into the alphabet, high
// bits first. A tail of one or two bytes is zero-filled and padded with "=", so the output length
// is always a multiple of four.
std::string Base64Encode(const unsigned char *data, unsigned length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    // Four characters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    result.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    unsigned i = 0;
    for (; i + 3 <= length; i += 3)
    {
        uint32_t group = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        result.push_back(alphabet[(group >> 18) & 63]);
        result.push_back(alphabet[(group >> 12) & 63]);
        result.push_back(alphabet[(group >> 6) & 63]);
        result.push_back(alphabet[group & 63]);
    }
    const unsigned rest = length - i;
    if (rest > 0)
    {
        uint32_t group = uint32_t(data[i]) << 16;
        // Example: a tail of "Ma" gives the group 0x4D6100, whose indices 19, 22 and 4 yield
        // "TWE", followed by one "=".
        if (rest == 2)
            group |= uint32_t(data[i + 1]) << 8;
        result.push_back(alphabet[(group >> 18) & 63]);
        result.push_back(alphabet[(group >> 12) & 63]);
        result.push_back(rest == 2 ? alphabet[(group >> 6) & 63] : '=');
        result.push_back('=');
    }
    return result;
}

std::string Base64Encode(const std::string &data)
{
    return Base64Encode(reinterpret_cast<const unsigned char *>(data.data()), static_cast<unsigned>(data.size()));
}

// HMAC over SHA-1: the key fills one 64-byte block and is XORed with the inner pad to hash the
// message, then with the outer pad to hash that inner digest. The 20-byte result goes out as 28
// Base64 characters.
std::string HmacSha1Base64(const std::string &key, const std::string &message)
{
    constexpr size_t kBlock = 64;
    constexpr size_t kDigest = 20;
    // A key shorter than the 20-byte digest gives an empty string instead of a signature.
    if (key.size() < kDigest)
        return std::string();

    auto sha1 = [](const unsigned char *first, size_t firstLength, const unsigned char *second, size_t secondLength,
                   unsigned char out[kDigest]) {
        boost::uuids::detail::sha1 hash;
        hash.process_bytes(first, firstLength);
        if (secondLength)
            hash.process_bytes(second, secondLength);
        boost::uuids::detail::sha1::digest_type words;
        hash.get_digest(words);
        // The digest comes as five 32-bit words, and each is written most significant byte first
        // to form the 20 digest bytes.
        for (size_t w = 0; w < 5; ++w)
        {
            out[w * 4] = static_cast<unsigned char>(words[w] >> 24);
            out[w * 4 + 1] = static_cast<unsigned char>(words[w] >> 16);
            out[w * 4 + 2] = static_cast<unsigned char>(words[w] >> 8);
            out[w * 4 + 3] = static_cast<unsigned char>(words[w]);
        }
    };

    unsigned char block[kBlock] = {};
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.data());
    // A key longer than a block is replaced by its digest; a shorter one is zero-filled by the
    // block's initializer.
    if (key.size() > kBlock)
        sha1(keyBytes, key.size(), nullptr, 0, block);
    else
        std::memcpy(block, keyBytes, key.size());

    unsigned char innerPad[kBlock];
    unsigned char outerPad[kBlock];
    for (size_t i = 0; i < kBlock; ++i)
    {
        innerPad[i] = static_cast<unsigned char>(block[i] ^ 0x36);
        outerPad[i] = static_cast<unsigned char>(block[i] ^ 0x5C);
    }
    unsigned char inner[kDigest];
    sha1(innerPad, kBlock, reinterpret_cast<const unsigned char *>(message.data()), message.size(), inner);
    unsigned char digest[kDigest];
    sha1(outerPad, kBlock, inner, kDigest, digest);
    return Base64Encode(digest, kDigest);
}

namespace
{

// The URL codings take their source as a C string: a zero byte ends it.
std::string UpToZeroByte(const std::string &text)
{
    // With no zero byte, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

} // namespace

// Only letters, digits and "-._~" pass unchanged; every other byte becomes "%" and two upper-case
// hex digits. So a space gives "%20", "/" gives "%2F", and a text can at most triple in length.
std::string UrlEncode(const std::string &source)
{
    static const char digits[] = "0123456789ABCDEF";
    const std::string text = UpToZeroByte(source);
    std::string result;
    result.reserve(text.size() * 3);
    for (char ch : text)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
        {
            result.push_back(ch);
        }
        else
        {
            result.push_back('%');
            result.push_back(digits[c >> 4]);
            result.push_back(digits[c & 15]);
        }
    }
    return result;
}

std::string UrlDecode(const std::string &source)
{
    const std::string text = UpToZeroByte(source);
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        // A "+" decodes to a space, so a literal plus has to arrive as "%2B".
        if (c == '+')
        {
            result.push_back(' ');
            ++i;
        }
        else if (c == '%' && i + 2 < text.size())
        {
            // strtol over exactly the two bytes, with its leniency: a sign, leading blanks, a "0x" start.
            const char pair[3] = {text[i + 1], text[i + 2], '\0'};
            // Parsing stops at the first non-hex byte, so "%4z" gives byte 4 and "%zz" gives a
            // zero byte; either way three bytes are consumed.
            const long value = std::strtol(pair, nullptr, 16);
            result.push_back(static_cast<char>(static_cast<unsigned long>(value) & 0xFF));
            i += 3;
        }
        else
        {
            // Ordinary bytes, and a "%" cut off by the end of the text, are copied as they are.
            result.push_back(c);
            ++i;
        }
    }
    return result;
}

} // namespace tavmere
