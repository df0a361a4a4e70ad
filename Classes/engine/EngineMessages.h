// Fixed texts of the engine's log lines that several engine files write (UTF-8; converted to the game's
// character set where they enter a line), and the English lines that tell an author of a common mistake.
#pragma once

#include "foundation/StringUtil.h"
#include "script/CCompute.h"

#include <string>

namespace tavmere
{

// The title of the boxes that tell why the game could not start.
inline constexpr const char *TITLE_STARTUP_ERROR = "起動エラー";
inline constexpr const char *MSG_PLACE_NOT_FOUND = "指定された場所は見つかりません。";
// A jump or call whose scenario file could not be read.
inline constexpr const char *MSG_SCENARIO_NOT_FOUND = "指定されたファイルは見つかりません。";
// A tag lacks a parameter it cannot do without (or was given one it cannot use).
inline constexpr const char *MSG_MISSING_PARAMETERS = "パラメータが不足しているか、間違っています。";
// The characters of a file's name a line quotes at most (ShortenedForLine): a name may be far longer than a line.
inline constexpr int SHOWN_NAME_CHARS = 200;
// The characters of an expression shown in a line about it.
inline constexpr int SHOWN_EXPRESSION_CHARS = 200;

// Names made by the parser for its own use begin with this byte, which no scenario text produces.
inline constexpr char INTERNAL_NAME_MARK = '\x0b';

inline bool IsInternalName(const std::string &name)
{
    return !name.empty() && name[0] == INTERNAL_NAME_MARK;
}

// A name to quote in a log line: whole when it has at most maxChars characters, else its first maxChars characters
// followed by "... (N bytes)", so that a name far longer than a line should be leaves room for what follows it.
inline std::string ShortenedForLine(const std::string &text, int maxChars, int charset)
{
    const std::string shown = SubstringByChars(text, 0, maxChars, charset);
    return shown.size() == text.size() ? text : shown + "... (" + std::to_string(text.size()) + " bytes)";
}

// Each follows "file(line): " (the place of the mistake) on the log and on standard error.
inline constexpr const char *MSG_TAG_NOT_CLOSED = "the tag opened here has no \"]\" before the next \"[\"";
// Follows "file(line): [tag name="$expression"] ".
inline constexpr const char *MSG_BAD_EXPRESSION =
    "the expression has no value (an operand or an operator is missing, or it divides by 0): it reads as empty, "
    "0 as a number";
inline constexpr const char *MSG_EXPRESSION_TOO_LONG =
    "refused: the expression joins a text longer than the 8388608 bytes (8 MiB) a value may take: it reads as empty, "
    "0 as a number";
inline constexpr const char *MSG_EXPRESSION_NO_MEMORY =
    "refused: the memory for the expression's value could not be had: it reads as empty, 0 as a number";

// What to say of an expression without a value, by why it has none; null when nothing is said (the player quits).
inline const char *BadExpressionMessage(CCompute::FAILURE failure)
{
    switch (failure)
    {
    case CCompute::FAILURE::TOO_LONG:
        return MSG_EXPRESSION_TOO_LONG;
    case CCompute::FAILURE::NO_MEMORY:
        return MSG_EXPRESSION_NO_MEMORY;
    case CCompute::FAILURE::STOPPED:
        return nullptr;
    default:
        return MSG_BAD_EXPRESSION;
    }
}

// Follows "file(line): [tag name="value"] ".
inline constexpr const char *MSG_NOT_A_NUMBER = "the value is not a number: it reads as 0";
inline constexpr const char *MSG_NOT_A_HEX_NUMBER =
    "the value is not a hexadecimal number (write a colour as ff0000): it reads as 0";
// A number followed by more than blanks ("12px", "1e26"); the value read follows.
inline constexpr const char *MSG_NOT_A_PLAIN_NUMBER = "the value is not a plain number: it reads as ";
inline constexpr const char *MSG_NOT_A_PLAIN_HEX_NUMBER = "the value is not a plain hexadecimal number: it reads as ";

// Each follows "file: " (the scenario file).
inline constexpr const char *MSG_UTF8_IN_SHIFT_JIS_GAME =
    "the file is written in UTF-8 but the game reads Shift_JIS: add CHARSET=utf-8 to the [WINDOWS] section of "
    "system.ini";
inline constexpr const char *MSG_NOT_UTF8_IN_UTF8_GAME =
    "the file is not written in UTF-8 but the game reads UTF-8 (CHARSET=utf-8 in system.ini): save the file as "
    "UTF-8";

// Said on standard error when the game ends without having waited for the player once.
inline constexpr const char *MSG_ENDED_WITHOUT_WAIT =
    "tavmere: the game ended before it waited for the player once: nothing stayed on screen (\"@\" at the end of "
    "a text line waits for a click)";
inline constexpr const char *MSG_ENDED_WITHOUT_WAIT_AFTER_ERRORS =
    "tavmere: the game ended before it waited for the player once: mend the errors reported above first";

} // namespace tavmere
