// Byte-string helpers shared by the whole engine: multibyte-character scanning for the game's character
// sets, case conversion, replacement, character-counted substrings, tokenizing, hex, Base64, HMAC-SHA1
// and URL coding. Texts stay in the game's character set; nothing here converts between sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavmere
{

// The multibyte encoding of a text, passed around as an int. Any other value has no lead bytes.
enum CHARSET : int
{
    SJIS = 0, // lead bytes 0x81-0x9F and 0xE0-0xFC, one trail byte
    EUC = 1,  // lead bytes 0xA1-0xF4 and 0x8E, one trail byte
    UTF8 = 2, // every byte 0x80-0xFF; trail count = leading 1 bits - 1 (a stray 0x80-0xBF stands alone)
};

// True when the byte starts a multibyte character of the set; then *trailCount (when given) receives the
// number of trail bytes. Left untouched when false.
bool IsLeadByte(unsigned char byte, int *trailCount, int charset);

// Bytes of the character that starts at text[pos]: 1 for a single-byte character, else the lead byte and its
// trail bytes, cut short by a NUL or, for a std::string, by the end of the string.
size_t CharLength(const char *text, size_t pos, int charset);
size_t CharLength(const std::string &text, size_t pos, int charset);
// The bytes of the longest start of the text that holds at most limit bytes and ends after a whole character of
// the set: a cut there never leaves half a character behind. The text's size when it fits.
size_t WholeCharacterPrefix(const std::string &text, size_t limit, int charset);

// Where byte index lies, scanning from the start of the NUL-terminated text: 0 a single-byte character,
// 1 a lead byte, 2 its first trail byte, 3 the second, ...; -1 when the index is negative or not reached
// before the end.
int GetMultibytePosition(const char *text, int index, int charset);

// A decimal number read as atoi reads it: leading white space and a sign accepted, reading stops at the first
// other character, no digits give 0 ("12px" is 12, "0x10" is 0). Values beyond the int range are clamped to
// it, where atoi's result is undefined; so is a number written with an exponent whose value lies beyond it
// ("1e26" is INT_MAX, where "1e3" stays 1).
int DecimalToInt(const std::string &text);
// Whether the text is a plain decimal number that fits an int: white space around it, one sign, and digits alone
// ("+7", " 042 ", "-5"; not "12px", "0x10", "1e3", "1 000" or "99999999999"); value is set only then.
bool ReadPlainDecimal(const std::string &text, int &value);

// Told, on the thread that reads, of each text that DecimalToInt or ReadUnsigned32 finds no number in although
// it holds more than white space (it reads as 0), and of each whose number is followed by more than white space
// (only the number is read): the engine listens while a tag runs, to tell the author which parameter was
// mistyped. hexadecimal is true for a base-16 read.
using NotANumberListener = void (*)(void *context, const char *text, bool hexadecimal);
// Sets the listener of this thread (null for none); returns the one before, and its context through
// previousContext when given.
NotANumberListener SetNotANumberListener(NotANumberListener listener, void *context, void **previousContext);

// A space, tab, carriage return or line feed: the blanks between words of settings files and expressions.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// 'A' to 'Z' and 'a' to 'z', whatever the locale says.
inline bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of a digit or letter as a digit of bases up to 36 ('7' 7, 'b' and 'B' 11); 99 for any other byte.
int DigitValue(unsigned char c);

// strtoul as the 32-bit runtime did it: white space, one sign, digits of the base (after an optional "0x" for
// base 16); a magnitude past 32 bits saturates at 0xFFFFFFFF; a minus sign negates modulo 2^32; no digits give 0.
uint32_t ReadUnsigned32(const char *text, int base);

// printf "%X"/"%x" with an optional lower-case "0x"; negative values print as 32-bit two's complement.
std::string IntToHexString(int value, bool prefix, bool upperCase);
// The same for a long. Only the low 32 bits are printed, so the output always equals IntToHexString's
// (game scripts were written where a long had 32 bits).
std::string LongToHexString(long value, bool prefix, bool upperCase);

// Whether the text (up to its NUL) holds UTF-8 characters of two or more bytes and nothing that is not UTF-8:
// Japanese text in Shift_JIS almost never passes, so a true says the text was written as UTF-8.
bool IsMultibyteUtf8(const char *text);
// Whether the text (up to its NUL) is UTF-8 throughout; plain ASCII is.
bool IsUtf8(const std::string &text);
// The offset of the first byte (up to the text's NUL) that begins no UTF-8 character: a byte that cannot lead
// one, or the lead byte of a character cut short, too long or out of range; npos when the text is UTF-8.
size_t FindInvalidUtf8(const std::string &text);
// The same for a text of the given length (bytes that may be read, the NUL after them), read faster.
size_t FindInvalidUtf8(const char *text, size_t length);
bool IsMultibyteUtf8(const char *text, size_t length);

// ASCII letters only; Shift_JIS double-byte characters are copied unchanged (their trail byte may be a letter).
// The parts one after the other, each up to its first NUL (as "%s" writes it): a line made of texts without a
// format.
std::string Joined(std::initializer_list<const char *> parts);

std::string ToLower(const std::string &text);
std::string ToUpper(const std::string &text);

// Replaces every occurrence left to right; an occurrence starting on a Shift_JIS trail byte is skipped and
// inserted text is never searched again. An empty search string leaves the text unchanged.
std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to);
// The same with the characters of the given character set: an occurrence starting on one of their trail bytes is
// skipped.
std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to, int charset);

// Skips start characters, then takes count characters; both stop at the end of the text. A negative start
// skips the whole text, a negative count takes everything to the end.
std::string SubstringByChars(const std::string &text, int start, int count, int charset);

// Appends the tokens of the text to out (elements already there stay in front). The delimiter is one or
// more bytes; a proper prefix of it at the very end of the text also matches, so 'a<>b<' split on '<>'
// gives 'a', 'b', ''. Each byte of escapes is an escape character: it is dropped and the character after
// it is taken literally (an escape before a line feed only drops itself). Shift_JIS trail bytes are never
// taken for a delimiter or an escape. An empty delimiter never matches: the text stays one token.
void SplitTokens(const char *text, std::vector<std::string> &out, const std::string &delimiter);
void SplitTokens(const char *text, std::vector<std::string> &out, const std::string &delimiter,
                 const std::string &escapes);
// The same, except that the delimiter matches only where all of its bytes occur ('a<' split on '<>' stays one
// token), and characters are stepped over by the rules of the given character set, so that in UTF-8 text no
// byte after a multibyte character is taken for part of it. The split stops once out holds maxItems tokens
// (the last then holds only the start of what follows): a caller that bounds the tokens asks for one more than
// its bound and refuses when it gets it.
void SplitTokensExact(const char *text, std::vector<std::string> &out, const std::string &delimiter,
                      const std::string &escapes, int charset, size_t maxItems = SIZE_MAX);

// The first byte equal to the delimiter outside multibyte characters, or the terminating NUL. prefix
// (when given) receives the text before it. Under UTF8 a delimiter byte of 0x80 or more is never found.
const char *ScanToDelimiter(const char *text, char delimiter, int charset, std::string *prefix);

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string Base64Encode(const unsigned char *data, unsigned length);
std::string Base64Encode(const std::string &data);

// HMAC-SHA1 (RFC 2104) of the message, Base64-encoded. Keys shorter than 20 bytes give the empty string.
std::string HmacSha1Base64(const std::string &key, const std::string &message);

// Both URL codings read their text up to its first zero byte.
// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX (upper-case digits).
std::string UrlEncode(const std::string &text);
// "+" becomes a space and "%" with the two bytes after it becomes one byte, the two read as hexadecimal
// the way strtol reads them (0 when they hold no digit). A "%" with fewer than two bytes after it is
// copied as it is, together with what follows.
std::string UrlDecode(const std::string &text);

} // namespace tavmere
