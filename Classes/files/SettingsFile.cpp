// Capped whole-file reads of settings files.
#include "files/SettingsFile.h"

#include "files/CFile.h"
#include "foundation/Log.h"

namespace tavmere
{

bool ReadSettingsFile(CFile &file, const std::string &name, std::string &text)
{
    // Cleared first, so both refusals below return with text empty.
    text.clear();
    const int32_t size = file.GetSize();
    if (size < 0)
    {
        Log(LOG_WARNING, "%s: its size cannot be read; it is not used", name.c_str());
        return true;
    }
    if (size > kMaxSettingsFileSize)
    {
        Log(LOG_WARNING, "%s has %d bytes, more than a settings file can have (%d); it is not used", name.c_str(), size,
            kMaxSettingsFileSize);
        return true;
    }
    text.resize(static_cast<std::size_t>(size));
    // An empty file skips Read altogether and ends with text empty.
    const int32_t read = size > 0 ? file.Read(&text[0], static_cast<uint32_t>(size)) : 0;
    // Shrinks to what Read returned: a short read keeps its bytes, a negative result keeps none,
    // and both still return false.
    text.resize(read > 0 ? static_cast<std::size_t>(read) : 0u);
    return false;
}

} // namespace tavmere
