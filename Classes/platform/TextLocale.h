// The character type the process converts text under. Window titles go to the X server through the C library's
// multibyte conversions, and message boxes are drawn by code that takes its locale from the environment: under the
// "C" locale both turn Japanese into mojibake. The engine's own text handling (its scenarios, file names, iconv
// conversions and number formatting) depends on neither: only LC_CTYPE is set, LC_NUMERIC stays "C".
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

// Sets LC_CTYPE, and nothing else, to a UTF-8 locale: C.UTF-8 where the system has it (the "C" rules with UTF-8
// characters), else the environment's own locale when that is UTF-8, else en_US.UTF-8. Done once; later calls
// return the first one's result. Returns the locale's name, or "" when the system has no UTF-8 locale (LC_CTYPE
// then stays as it was). Call it before other threads start: the C library's locale is process-wide.
const std::string &UseUtf8CharacterType();

// While one lives, the environment's LC_ALL names the UTF-8 locale of UseUtf8CharacterType (when there is one), so
// that code which sets its locale from the environment for a while (setlocale(LC_ALL, "") in SDL's message boxes)
// converts UTF-8 text as UTF-8 and formats numbers as "C" does, whatever the player's environment says. The old
// value comes back when it goes. Changing the environment is safe only where no other thread reads it: the engine
// makes one in the child process that draws a message box, which runs no other thread (in the engine itself only
// when no process could be made for the box).
class CUtf8Environment
{
public:
    CUtf8Environment();
    ~CUtf8Environment();
    CUtf8Environment(const CUtf8Environment &) = delete;
    CUtf8Environment &operator=(const CUtf8Environment &) = delete;

private:
    bool m_changed = false;
    bool m_hadValue = false;
    std::string m_oldValue;
};

} // namespace platform
} // namespace tavmere
