// The process's character type: a UTF-8 LC_CTYPE chosen once, and the environment that names it while a message box
// shows.
#include "platform/TextLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

namespace tavmere
{
namespace platform
{
namespace
{

bool CharacterTypeIsUtf8()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// LC_CTYPE set to the named locale when it exists and is UTF-8; otherwise it is put back as it was.
bool TryCharacterType(const char *name, const std::string &before)
{
    if (std::setlocale(LC_CTYPE, name) != nullptr && CharacterTypeIsUtf8())
    {
        return true;
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return false;
}

std::string ChooseCharacterType()
{
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = current != nullptr ? current : "C";
    // "" is the environment's own locale (LC_ALL, LC_CTYPE, LANG), taken only when it is UTF-8.
    for (const char *name : {"C.UTF-8", "C.utf8", "", "en_US.UTF-8", "en_US.utf8"})
    {
        if (TryCharacterType(name, before))
        {
            const char *chosen = std::setlocale(LC_CTYPE, nullptr);
            return chosen != nullptr ? chosen : "";
        }
    }
    return "";
}

} // namespace

const std::string &UseUtf8CharacterType()
{
    static const std::string chosen = ChooseCharacterType();
    return chosen;
}

CUtf8Environment::CUtf8Environment()
{
    const std::string &name = UseUtf8CharacterType();
    if (name.empty())
    {
        return;
    }
    const char *old = std::getenv("LC_ALL");
    m_hadValue = old != nullptr;
    m_oldValue = old != nullptr ? old : "";
    m_changed = setenv("LC_ALL", name.c_str(), 1) == 0;
}

CUtf8Environment::~CUtf8Environment()
{
    if (!m_changed)
    {
        return;
    }
    if (m_hadValue)
    {
        setenv("LC_ALL", m_oldValue.c_str(), 1);
    }
    else
    {
        unsetenv("LC_ALL");
    }
}

} // namespace platform
} // namespace tavmere
