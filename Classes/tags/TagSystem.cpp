// The system tags: file copies and deletions, the mouse cursor, a web page in the browser, the window title, log
// lines and the debug mode, native library calls, the "lua" block (its chunk ran at load), the tags kept for scenarios
// from other platforms. None of them records for replay.
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"

#include "engine/CStage.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "foundation/WrappingInt.h"
#include "graphics/CSurfaceManager.h"
#include "platform/Charset.h"
#include "platform/ConfinedPath.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/QuitRequest.h"
#include "platform/TemporaryFile.h"
#include "platform/Window.h"
#include "script/CTavmereVariables.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"
#include "win32/SystemUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_SOURCE_NOT_FOUND = "ファイルが見つかりません。";
const char *const MSG_DESTINATION_NOT_CREATED = "書き込み先ファイルが作成できません。";
const char *const MSG_COPY_FAILED = "ファイルのコピーに失敗しました。";

// One read and one write of a copy move at most this many bytes.
constexpr uint32_t COPY_CHUNK = 1048576;

// " (name: reason)" after a failure's message, when there is a reason to tell.
std::string Because(const std::string &name, const std::string &reason)
{
    return reason.empty() ? std::string() : " (" + name + ": " + reason + ")";
}

bool IsAllZero(const char *data, uint32_t length)
{
    return length != 0 && data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0;
}

} // namespace

void CTavmere::TagFile(CScriptBlock &block, bool /*replay*/)
{
    const std::string &command = block.GetAttribute("command");
    if (command == "copy")
    {
        // Loose files first, then the mounted archives.
        CTavmerePackFile source;
        const std::string &sourceName = block.GetAttribute("src");
        if (OpenConfinedFile(source, sourceName))
        {
            LogAt(ERROR, PlaceOf(block), "%s%s", GameText(MSG_SOURCE_NOT_FOUND).c_str(),
                  source.GetRefusal().empty() ? MissingFileNote(*this, sourceName, {}).c_str()
                                              : Because(sourceName, source.GetRefusal()).c_str());
            return;
        }
        const std::string &destination = block.GetAttribute("dst");
        // The copy is written beside the destination and renamed over it when complete, so a failed copy
        // leaves no partial file and an old destination as it was.
        // Written in its folder held open, so a folder swapped for a link meanwhile leads nowhere else.
        platform::CConfinedFolder folder;
        const std::string pinned = HoldGameFileFolder(destination, folder);
        std::string temporary;
        std::FILE *out = pinned.empty() ? nullptr : platform::CreateTemporaryBeside(pinned, temporary);
        if (out == nullptr)
        {
            LogAt(ERROR, PlaceOf(block), "%s%s", GameText(MSG_DESTINATION_NOT_CREATED).c_str(),
                  Because(destination, platform::DescribeOpenFailure(errno)).c_str());
            return;
        }
        // Streamed in chunks, so a file of any size copies; a player who quits meanwhile is let out between two
        // chunks (a copy of many gigabytes takes many seconds), leaving no copy.
        const int64_t size = source.GetSize64();
        bool failed = size < 0;
        bool quit = false;
        std::vector<char> buffer(failed || size == 0 ? 0 : COPY_CHUNK);
        int64_t remaining = failed ? 0 : size;
        while (remaining > 0 && !failed)
        {
            if (platform::IsQuitRequested())
            {
                quit = true;
                failed = true;
                break;
            }
            const uint32_t chunk = remaining < COPY_CHUNK ? static_cast<uint32_t>(remaining) : COPY_CHUNK;
            remaining -= chunk;
            // A short read (the file changed or an archive was cut) and a short write (a full disk) both fail.
            failed = source.Read(buffer.data(), chunk) != static_cast<int32_t>(chunk);
            // A chunk of zeros before the last is skipped over: the copy keeps the holes of a sparse file.
            if (!failed && remaining > 0 && IsAllZero(buffer.data(), chunk))
            {
                failed = std::fseek(out, static_cast<long>(chunk), SEEK_CUR) != 0;
            }
            else if (!failed)
            {
                failed = std::fwrite(buffer.data(), 1, chunk, out) != chunk;
            }
        }
        failed = std::fflush(out) != 0 || failed;
        failed = std::fclose(out) != 0 || failed;
        if (failed || !platform::ReplaceWithTemporary(temporary, pinned))
        {
            platform::RemoveFile(temporary);
            LogAt(ERROR, PlaceOf(block), "%s %s%s", destination.c_str(), GameText(MSG_COPY_FAILED).c_str(),
                  quit ? " (stopped: the player quit)" : "");
        }
    }
    else if (command == "delete")
    {
        // A missing file is no error; a refused name is a warning.
        DeleteGameFile(block.GetAttribute("target"));
    }
    else if (command == "clear_cache")
    {
        // Files written meanwhile (copies, downloads) are found again, also under another letter case, and a picture
        // no layer shows is read again from its file the next time a tag names it.
        CPackFile::ClearCache();
        ClearHostPathCache();
        if (m_stage && m_stage->GetSurfaceManager())
        {
            m_stage->GetSurfaceManager()->PurgeAll();
        }
    }
}

void CTavmere::TagMouse(CScriptBlock &block, bool /*replay*/)
{
    if (m_input == nullptr || !block.HasAttribute("left") || !block.HasAttribute("top"))
    {
        return;
    }
    m_input->SetMousePosition(DecimalToInt(block.GetAttribute("left")), DecimalToInt(block.GetAttribute("top")));
}

void CTavmere::TagOpenbrowser(CScriptBlock &block, bool /*replay*/)
{
    // Only http and https addresses go out, and never through a shell; a refusal is a warning in the log.
    OpenUrl(block.GetAttribute("url"));
}

void CTavmere::TagCaption(CScriptBlock &block, bool /*replay*/)
{
    if (m_window == nullptr)
    {
        return;
    }
    const std::string &title = block.GetAttribute("data");
    const size_t kept = WholeCharacterPrefix(title, platform::MAX_WINDOW_TITLE_BYTES, m_charset);
    if (kept < title.size())
    {
        WarnAtPlace(TagPlaceOf(block), "data", "caption", "the title of %zu bytes is cut to its first %zu bytes",
                    title.size(), kept);
    }
    platform::SetWindowText(m_window->GetHwnd(), CharsetToUtf8(title.substr(0, kept), m_charset));
}

void CTavmere::TagDebugprint(CScriptBlock &block, bool /*replay*/)
{
    const int level = block.HasAttribute("level") ? DecimalToInt(block.GetAttribute("level")) : ALWAYS;
    LogAt(level, PlaceOf(block), "%s %s", block.GetTagName().c_str(), block.GetAttribute("data").c_str());
}

void CTavmere::TagDebug(CScriptBlock &block, bool /*replay*/)
{
    if (block.HasAttribute("mode"))
    {
        m_debugMode = DecimalToInt(block.GetAttribute("mode"));
    }
    if (block.HasAttribute("level"))
    {
        m_debugLevel = DecimalToInt(block.GetAttribute("level"));
    }
    // Mode 2 opens the debugger channel once; it stays for the rest of the run.
    OpenDebugger();
}

void CTavmere::TagCallnative(CScriptBlock &block, bool /*replay*/)
{
    // Libraries load only from the game's directory; every failure gives "".
    const std::string text =
        CallNativeFunction(block.GetAttribute("module"), block.GetAttribute("method"), block.GetAttribute("param"));
    m_variables->SetString(block.GetAttribute("result"), text);
}

// Tags of other platforms (vibration, screen direction, status bar): accepted so that their scenarios run
// unchanged; this machine has none of these, so nothing happens.
void CTavmere::TagVibrate(CScriptBlock & /*block*/, bool /*replay*/) {}

void CTavmere::TagDirection(CScriptBlock & /*block*/, bool /*replay*/) {}

void CTavmere::TagStatusbar(CScriptBlock & /*block*/, bool /*replay*/) {}

} // namespace tavmere
