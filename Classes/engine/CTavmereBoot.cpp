// Boot (the state in which a game starts, also after "reset" and before a saved game is restored), the tag
// "reset" with its one-second fade, the engine's side of closing the window, the calls into the save data
// that boot, reset and closing make, the file hooks the save data calls back, and the engine information variables.
#include "engine/CTavmere.h"

#include "engine/CEngineSound.h"
#include "engine/CEngineSystem.h"
#include "engine/CSaveData.h"
#include "engine/CTavmereHttp.h"
#include "engine/IEngineStage.h"
#include "engine/Usage.h"
#include "files/CGameFolders.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CTweenQueue.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "script/CTavmereVariables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavmere
{

namespace
{

// The debug server takes ports of the registered range only.
constexpr int DEBUG_SERVER_FIRST_PORT = 1024;
constexpr int DEBUG_SERVER_LAST_PORT = 49151;
constexpr int RESET_FADE_MILLISECONDS = 1000;

const int MINIMUM_SUPPORT_VERSION = 1103;
const int SAVE_DATA_VERSION = 1000;

const char *const COPYRIGHT_NOTICE =
    "Tavmere visual novel engine\n"
    "\n"
    "This engine uses the following libraries, each under its own licence:\n"
    "Lua 5.1 - Copyright (C) 1994-2012 Lua.org, PUC-Rio. MIT licence.\n"
    "Boost - Boost Software License 1.0.\n"
    "SDL 2 - Copyright (C) 1997-2023 Sam Lantinga. zlib licence.\n"
    "FreeType - Copyright (C) The FreeType Project. FreeType License.\n"
    "libpng - PNG Reference Library License.\n"
    "libjpeg-turbo - Copyright (C) the libjpeg-turbo project and the Independent JPEG Group. IJG and BSD "
    "licences.\n"
    "zlib - Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler. zlib licence.\n"
    "libogg and libvorbis - Copyright (C) Xiph.Org Foundation. BSD licence.\n"
    "FFmpeg - LGPL 2.1 or later.\n"
    "fontconfig - Copyright (C) Keith Packard and others. MIT licence.\n";

// The build time in the asctime layout: "Www Mmm dd hh:mm:ss yyyy" (24 characters, the day padded with a
// space).
std::string BuildDate()
{
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static const char *const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char *date = __DATE__; // "Mmm dd yyyy"
    const char *time = __TIME__; // "hh:mm:ss"
    int month = 0;
    for (int i = 0; i < 12; ++i)
    {
        if (std::strncmp(months + i * 3, date, 3) == 0)
        {
            month = i + 1;
        }
    }
    const int day = std::atoi(date + 4);
    int year = std::atoi(date + 7);
    // Day of the week of a Gregorian date (Sakamoto's method).
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = month < 3 ? year - 1 : year;
    const int weekday = (y + y / 4 - y / 100 + y / 400 + offsets[(month + 11) % 12] + day) % 7;
    char text[32];
    std::snprintf(text, sizeof(text), "%s %.6s %s %.4s", weekdays[weekday], date, time, date + 7);
    return text;
}

} // namespace

bool CTavmere::Boot()
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    const std::string bootFile = board.GetString("ini.Boot");

    const int cacheBytes = board.GetInt("ini.ScenarioCacheSize");
    m_scenarioStore.SetCacheBytes(cacheBytes > 0 ? static_cast<size_t>(cacheBytes)
                                                 : CScenarioStore::DEFAULT_CACHE_BYTES);

    if (ToLower(board.GetString("ini.Charset")) == "utf-8")
    {
        m_charset = CHARSET::UTF8;
        m_variables->SetCharset(CHARSET::UTF8);
    }
    else
    {
        // The variables keep the character set they had.
        m_charset = CHARSET::SJIS;
    }

    HideClickGlyph();
    // Command and control skip keep their state.
    m_modeSwitches.SetAutoModeAllowed(false);
    m_modeSwitches.SetSkipAllowed(true);
    m_modes.ResetRules();

    // The global and system values that the store holds as their files hold them are kept: reading the files
    // again would set every one of them to what it is (a load's boot, a reset). Any other variable goes.
    const bool keepGlobal = m_saveData && m_saveData->HoldsCurrentFile(true);
    const bool keepSystem = m_saveData && m_saveData->HoldsCurrentFile(false);
    m_variables->EraseAllBut(keepGlobal, keepSystem);
    // The local frames belong to the calls that the emptied call stack below forgets.
    while (m_variables->GetLocalFrameCount() != 0)
    {
        m_variables->PopLocalFrame();
    }
    m_deferredActions.clear();
    m_scenarioStore.GetMacroFiles() = {"macro.iet"};
    m_alreadyReadCurrent = false;
    // Whatever still calls back (a dialog, a tween, a request) finds its wait gone.
    m_callbackWaits.CancelCallbackWaits();
    // A pending request belongs to the game that is gone: its answer must not reach the one that starts.
    m_system->GetHttp().Release();
    m_caret.Reset(bootFile, 0);
    m_callStack.clear();
    m_layerEvents.Clear();

    m_rclickRun.Restore(false, 0);
    m_log.SetDebugMode(board.GetInt("ini.DebugMode"));
    m_log.SetDebugLevel(board.GetInt("ini.DebugLevel"));
    m_playerWaits.Reset(board.GetInt("TellWaits") != 0);
    // What was said before the game's log existed (the renderer and sound device chosen at start) is routed by
    // the game's own debug settings, as if logged now.
    for (const auto &pending : TakePendingLogLines())
    {
        m_log.LogSubsystemLine(pending.first, pending.second);
    }
    m_messageText.m_messageLayer.clear();
    m_messageText.m_messageLayerStack.clear();
    m_stageCalls->ResetTextSettings();
    m_messageText.m_inRuby = false;
    m_messageText.m_rubyBase.clear();
    m_messageText.m_rubyText.clear();
    m_messageText.m_linkBlocks.clear();
    m_backlogSettings.Reset();
    m_messageText.m_glyphs.clear();

    // A running transition ends now, its completion included, before its layers go.
    if (m_layerTweens.GetTransitionTween() != 0)
    {
        const int tween = m_layerTweens.GetTransitionTween();
        m_layerTweens.SetTransitionTween(0);
        TweenRegistryFinish(tween);
    }
    m_layerTweens.DropChain();
    m_eventHandlers.Reset();
    m_sound->Reset();
    m_luaHooks.Reset();

    // A reboot from inside a debug-server request (a Lua function it runs) must not delete the server under its
    // own call: the old server is closed and the new one opened at the start of the next frame.
    const int port = static_cast<uint16_t>(board.GetInt("ini.DebugServer"));
    const int wanted = port >= DEBUG_SERVER_FIRST_PORT && port <= DEBUG_SERVER_LAST_PORT ? port : 0;
    if (!m_debugChannels.IsServingRequest())
    {
        m_debugChannels.ReplaceServer(0);
    }

    m_stageCalls->ResetStage(m_charset);

    // The defaults of a game whose system file is missing, or does not set them; kept values are the file's.
    for (const char *name : {"s.bgmvol", "s.sevol", "s.automodewait"})
    {
        if (!keepSystem || m_variables->Find(name) == nullptr)
        {
            m_variables->SetInt(name, 1000);
        }
    }
    LoadSystemData();
    SetSystemVariables();
    // Command and control skip survive the boot: their variables keep saying so.
    m_variables->SetInt("s.status.commandskip", m_modes.m_commandSkip ? 1 : 0);
    m_variables->SetInt("s.status.controlskip", m_modes.m_controlSkip ? 1 : 0);
    // The first message layer, whose name is empty, is current: not what the last game left in "system.dat".
    m_variables->SetString("s.current_message_layer", "");
    m_stageCalls->SyncVolumes();
    ClearReplayRecords();

    if (m_debugChannels.IsServingRequest())
    {
        m_deferredActions.push_back([this, wanted]() { m_debugChannels.ReplaceServer(wanted); });
    }
    else
    {
        m_debugChannels.ReplaceServer(wanted);
    }

    std::string loaded = bootFile;
    if (m_scenarioStore.Load(loaded))
    {
        return true;
    }
    // Loaded under the name with ".iet": the first frame runs that file.
    m_caret.m_fileName = loaded;
    return false;
}

void CTavmere::ResetGame()
{
    // The global and system variables survive the reboot through their files.
    SaveSystemData(true);
    Boot();
    m_stageCalls->StartTransitionLayer();
    auto *fade = new TTween<int>([this](int alpha) { m_stageCalls->SetTransitionAlpha(alpha); }, 0, 255,
                                 RESET_FADE_MILLISECONDS, 0);
    fade->SetEaseType(EASE_TYPE::NONE);
    fade->SetOnComplete([this]() { OnTransitionEnd(); });
    m_layerTweens.SetTransitionTween(TweenRegistryAdd(fade));
    m_stageCalls->SetTransitionAlpha(0);
    SetStatus(STATUS::TRANSITION);
}

void CTavmere::SaveAutosaveOnClose()
{
    if (m_modes.m_autosaveMode != 0)
    {
        SaveAutosave(true);
    }
    SaveSystemData(true);
}

void CTavmere::SaveSystemData(bool force)
{
    m_saveData->SaveSystemData(force);
}

void CTavmere::SaveAutosave(bool withBacklog)
{
    m_saveData->SaveGame(CSaveData::AUTOSAVE_FILE, withBacklog);
}

void CTavmere::LoadSystemData()
{
    // Missing or unreadable files leave the values the boot set.
    CSaveData::RemoveStaleTemporaries();
    m_saveData->Load(CSaveData::GLOBAL_FILE);
    m_saveData->Load(CSaveData::SYSTEM_FILE);
}

void CTavmere::ClearReplayRecords()
{
    m_saveData->Clear();
}

void CTavmere::CallFileHook(const char *hookTitle, std::string &hookName, const std::string &file)
{
    m_frameActive |= m_luaCalls.CallHook(hookTitle, hookName, m_luaHooks, CScriptBlock::AttributeMap{{"file", file}});
}

void CTavmere::SetSystemVariables()
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    CTavmereVariables &variables = *m_variables;
    variables.SetInt("s.opengles2capable", board.GetBool("OpenGLES2Capable") ? 1 : 0);
    variables.SetInt("s.engineversion", ENGINE_VERSION);
    variables.SetInt("s.minimumsupportversion", MINIMUM_SUPPORT_VERSION);
    variables.SetInt("s.savedataversion", SAVE_DATA_VERSION);
    const CGameFolders folders = CGameFolders::OfProcess();
    variables.SetString("s.datapath", folders.GetGame());
    variables.SetString("s.savepath", folders.GetSave());
    variables.SetString("s.copyright", m_log.GameText(COPYRIGHT_NOTICE));
    variables.SetInt("s.status.automode", 0);
    variables.SetInt("s.status.commandskip", 0);
    variables.SetInt("s.status.controlskip", 0);
    variables.SetInt("s.status.alreadyread", 0);
    variables.SetString("s.builddate", BuildDate());
}

} // namespace tavmere
