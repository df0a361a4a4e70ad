// The engine settings of "system.ini".
#include "files/SystemIni.h"

#include "files/CTavmerePackFile.h"
#include "files/SettingsFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CIni.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"

#include <cctype>
#include <string>
#include <vector>

namespace tavmere
{

namespace
{

enum class SETTING_KIND
{
    INT,
    // A count of bytes: an int of 0 or more.
    BYTES,
    BOOL,
    STRING,
};

struct CSetting
{
    const char *iniKey;
    const char *boardKey;
    SETTING_KIND kind;
    bool hasDefault;
    int intDefault;
    const char *stringDefault;
};

// In the order they are applied. "ini.FontCacheSize" has no default of its own (it reads as 0).
const CSetting kSettings[] = {
    {"WIDTH", "ini.Width", SETTING_KIND::INT, true, 800, nullptr},
    {"HEIGHT", "ini.Height", SETTING_KIND::INT, true, 600, nullptr},
    {"SIDECUT", "ini.SideCut", SETTING_KIND::BOOL, true, 0, nullptr},
    {"SIDE_PICTURE", "ini.SidePicture", SETTING_KIND::STRING, true, 0, ""},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", SETTING_KIND::BYTES, true, 0, nullptr},
    {"SCENARIO_CACHE_SIZE", "ini.ScenarioCacheSize", SETTING_KIND::BYTES, true, 33554432, nullptr},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", SETTING_KIND::BYTES, false, 0, nullptr},
    {"BOOT", "ini.Boot", SETTING_KIND::STRING, true, 0, "main.iet"},
    {"CHARSET", "ini.Charset", SETTING_KIND::STRING, true, 0, "Shift_JIS"},
    {"DEBUG_MODE", "ini.DebugMode", SETTING_KIND::INT, true, 0, nullptr},
    {"DEBUG_LEVEL", "ini.DebugLevel", SETTING_KIND::INT, true, 0, nullptr},
    {"DEBUG_SERVER", "ini.DebugServer", SETTING_KIND::INT, true, 0, nullptr},
    {"SCREEN_SAVER", "ini.ScreenSaver", SETTING_KIND::BOOL, true, 0, nullptr},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", SETTING_KIND::STRING, true, 0, ""},
    {"SAVEPATH", "ini.SavePath", SETTING_KIND::STRING, true, 0, ""},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", SETTING_KIND::INT, true, -1, nullptr},
    {"FRAMELESS", "ini.Frameless", SETTING_KIND::BOOL, true, 0, nullptr},
    {"RESIZABLE", "ini.Resizable", SETTING_KIND::BOOL, true, 0, nullptr},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", SETTING_KIND::BOOL, true, 0, nullptr},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", SETTING_KIND::BOOL, true, 0, nullptr},
    // Keeps OpenGL even where a software rasteriser draws it (the engine's own software renderer is chosen
    // there otherwise).
    {"FORCE_GPU_RENDER", "ini.ForceGpuRender", SETTING_KIND::BOOL, true, 0, nullptr},
};

void StoreDefaults(CDynamicVariables &board)
{
    for (const CSetting &setting : kSettings)
    {
        if (!setting.hasDefault)
        {
            continue;
        }
        switch (setting.kind)
        {
        case SETTING_KIND::INT:
        case SETTING_KIND::BYTES:
            board.SetInt(setting.boardKey, setting.intDefault);
            break;
        case SETTING_KIND::BOOL:
            board.SetBool(setting.boardKey, setting.intDefault != 0);
            break;
        case SETTING_KIND::STRING:
            board.SetString(setting.boardKey, setting.stringDefault);
            break;
        }
    }
}

// A value of a numeric setting that is not a plain number it takes, and the value the setting keeps instead.
struct CSettingMistake
{
    const CSetting *setting;
    std::string text;
    int used;
};

// The number a value that is not plain starts with, as the original reader took it ("1280x" is 1280); false when it
// starts with no digit (a word), or with a number past the int range, which had no defined reading.
bool ReadLeadingDecimal(const std::string &text, int &value)
{
    size_t end = 0;
    while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) != 0)
        ++end;
    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;
    const size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end != digits && ReadPlainDecimal(text.substr(0, end), value);
}

// The one reader of the numeric settings (numbers, byte counts and flags): the value when the key holds a plain
// decimal number the setting takes. Any other value is noted to be told. A number or flag takes the number the value
// starts with ("1280x" is 1280) and a flag written as a word is off, as games written for the original reader
// expect; a byte count, where "32MB" read that way would be 32 bytes, keeps current, and so do a number written as a
// word and a number past the int range. A missing key or an empty value keeps current without a word.
int ReadNumberSetting(const CIni &ini, const char *section, const CSetting &setting, int current,
                      std::vector<CSettingMistake> &mistakes)
{
    const std::string text = ini.GetString(section, setting.iniKey);
    int value = 0;
    if (text.empty())
    {
        return current;
    }
    if (ReadPlainDecimal(text, value) && (setting.kind != SETTING_KIND::BYTES || value >= 0))
    {
        return value;
    }
    if (setting.kind == SETTING_KIND::BYTES || !ReadLeadingDecimal(text, value))
    {
        // A flag that starts with no digit (a word) is off; a number so written keeps current.
        const size_t first = text.find_first_not_of(" \t\r\n+-");
        const bool word = first == std::string::npos || std::isdigit(static_cast<unsigned char>(text[first])) == 0;
        value = setting.kind == SETTING_KIND::BOOL && word ? 0 : current;
    }
    mistakes.push_back({&setting, text, value});
    return value;
}

// The line that tells the mistake (UTF-8), the value shown as written in the game's character set.
std::string MistakeLine(const CSettingMistake &mistake, int charset)
{
    // A value is shown up to this many bytes: the line stays a line whatever the file holds.
    constexpr size_t SHOWN_VALUE_BYTES = 64;
    const std::string &text = mistake.text;
    std::string shown = text.substr(0, WholeCharacterPrefix(text, SHOWN_VALUE_BYTES, charset));
    shown = CharsetToUtf8(shown, charset) + (shown.size() < text.size() ? "..." : "");
    std::string line = "tavmere: system.ini: " + std::string(mistake.setting->iniKey) + "=" + shown + " is not ";
    switch (mistake.setting->kind)
    {
    case SETTING_KIND::BYTES:
        line += "a number of bytes (digits alone, without a unit, from 0 to 2147483647); ";
        break;
    case SETTING_KIND::BOOL:
        line += "a number (0 is off, 1 is on); ";
        break;
    default:
        line += "a decimal number (digits alone, from -2147483648 to 2147483647); ";
        break;
    }
    if (mistake.setting->kind == SETTING_KIND::BOOL)
    {
        line += mistake.used != 0 ? "on" : "off";
    }
    else
    {
        line += std::to_string(mistake.used);
    }
    return line + " is used instead";
}

} // namespace

void SystemIniParse(CDynamicVariables &board, const std::shared_ptr<CIni> &ini, const char *section)
{
    if (!ini)
    {
        return;
    }
    std::vector<CSettingMistake> mistakes;
    for (const CSetting &setting : kSettings)
    {
        switch (setting.kind)
        {
        case SETTING_KIND::INT:
        case SETTING_KIND::BYTES:
            board.SetInt(setting.boardKey,
                         ReadNumberSetting(*ini, section, setting, board.GetInt(setting.boardKey), mistakes));
            break;
        case SETTING_KIND::BOOL:
            board.SetBool(setting.boardKey, ReadNumberSetting(*ini, section, setting,
                                                              board.GetBool(setting.boardKey) ? 1 : 0, mistakes) != 0);
            break;
        case SETTING_KIND::STRING:
            board.SetString(setting.boardKey,
                            ini->GetString(section, setting.iniKey, board.GetString(setting.boardKey)));
            break;
        }
    }
    // Told once the character set the values are written in is known; standard error hears them whatever the
    // debug settings say, as the game starts.
    const int charset = ToLower(board.GetString("ini.Charset")) == "utf-8" ? CHARSET::UTF8 : CHARSET::SJIS;
    for (const CSettingMistake &mistake : mistakes)
    {
        Log(LOG_ERROR, "%s", MistakeLine(mistake, charset).c_str());
    }
}

int GetGameCharset()
{
    return ToLower(CDynamicVariables::GetInstance()->GetString("ini.Charset")) == "utf-8" ? CHARSET::UTF8
                                                                                          : CHARSET::SJIS;
}

void SystemIniLoad()
{
    auto ini = std::make_shared<CIni>();
    CTavmerePackFile file;
    std::string text;
    if (!file.Open("system.ini") && !ReadSettingsFile(file, "system.ini", text))
    {
        ini->Parse(text.c_str());
    }
    else if (!file.GetRefusal().empty())
    {
        // Something is there under the name that is no file to read (a FIFO, a folder, a device): the game would
        // start in another size and character set than its author meant, with nothing said.
        Log(LOG_ERROR,
            "tavmere: system.ini: %s; the game starts with the built-in settings (800 x 600, Shift_JIS, "
            "BOOT=main.iet)",
            file.GetRefusal().c_str());
    }
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    StoreDefaults(board);
    SystemIniParse(board, ini, "WINDOWS");
    file.Close();
}

} // namespace tavmere
