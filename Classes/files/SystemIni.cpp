// The engine settings of "system.ini".
#include "files/SystemIni.h"

#include "files/CTavmerePackFile.h"
#include "files/SettingsFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CIni.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"

#include <string>

namespace tavmere
{

namespace
{

enum class SETTING_KIND
{
    INT,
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
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", SETTING_KIND::INT, true, 0, nullptr},
    {"SCENARIO_CACHE_SIZE", "ini.ScenarioCacheSize", SETTING_KIND::INT, true, 33554432, nullptr},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", SETTING_KIND::INT, false, 0, nullptr},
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

} // namespace

void SystemIniParse(CDynamicVariables &board, const std::shared_ptr<CIni> &ini, const char *section)
{
    if (!ini)
    {
        return;
    }
    for (const CSetting &setting : kSettings)
    {
        switch (setting.kind)
        {
        case SETTING_KIND::INT:
            board.SetInt(setting.boardKey, ini->GetInt(section, setting.iniKey, board.GetInt(setting.boardKey)));
            break;
        case SETTING_KIND::BOOL:
            board.SetBool(setting.boardKey, ini->GetBool(section, setting.iniKey, board.GetBool(setting.boardKey)));
            break;
        case SETTING_KIND::STRING:
            board.SetString(setting.boardKey,
                            ini->GetString(section, setting.iniKey, board.GetString(setting.boardKey)));
            break;
        }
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
