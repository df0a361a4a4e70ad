// The system tags: file copies and deletions, the mouse cursor, a web page in the browser, the window title, log
// lines and the debug mode, native library calls, the tags kept for scenarios from other platforms; and the rows of
// the whole family (CSystemTags.h). None of the system tags records for replay.
#include "tags/CSystemTags.h"

#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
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

// A row's handler: a handler object on the family's context for the one tag.
template <void (CSystemTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CSystemTags, ISystemTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CSystemTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"video"}, "TagVideo", Run<&CSystemTags::TagVideo>, "file id skip loop"},
        {{"dialog"}, "TagDialog", Run<&CSystemTags::TagDialog>, "message title varname textfield textfieldsize"},
        {{"ime"}, "TagIme", Run<&CSystemTags::TagIme>, "type left top width height default varname"},
        {{"callnative"}, "TagCallnative", Run<&CSystemTags::TagCallnative>, "module method param result"},
        {{"debug"}, "TagDebug", Run<&CSystemTags::TagDebug>, "mode level"},
        {{"debugprint"}, "TagDebugprint", Run<&CSystemTags::TagDebugprint>, "data level"},
        {{"caption"}, "TagCaption", Run<&CSystemTags::TagCaption>, "data"},
        {{"statusbar"}, "TagStatusbar", Run<&CSystemTags::TagStatusbar>, "*"},
        {{"direction"}, "TagDirection", Run<&CSystemTags::TagDirection>, "*"},
        {{"openbrowser"}, "TagOpenbrowser", Run<&CSystemTags::TagOpenbrowser>, "url"},
        {{"mouse"}, "TagMouse", Run<&CSystemTags::TagMouse>, "left top"},
        {{"vibrate"}, "TagVibrate", Run<&CSystemTags::TagVibrate>, "*"},
        {{"file"}, "TagFile", Run<&CSystemTags::TagFile>, "command src dst target"},
        {{"save"}, "TagSave", Run<&CSystemTags::TagSave>, "file"},
        {{"load"}, "TagLoad", Run<&CSystemTags::TagLoad>, "file =trans"},
        {{"unison"}, "TagUnison", Run<&CSystemTags::TagUnison>, "file server appname id pass"},
        {{"httpget", "httppost"},
         "TagHttpget",
         Run<&CSystemTags::TagHttpget>,
         "url timeout header_key# header_value# filename key# value# file# varname_code varname_data <event>"},
    };
    return rows;
}

void CSystemTags::TagFile(CScriptBlock &block, bool /*replay*/)
{
    ITagMistakes &mistakes = m_context.GetMistakes();
    const std::string &command = block.GetAttribute("command");
    if (command == "copy")
    {
        // Loose files first, then the mounted archives.
        CTavmerePackFile source;
        const std::string &sourceName = block.GetAttribute("src");
        if (OpenConfinedFile(source, sourceName))
        {
            mistakes.ReportError(m_context.PlaceOf(block),
                                 mistakes.GameText(MSG_SOURCE_NOT_FOUND) +
                                     (source.GetRefusal().empty() ? mistakes.MissingFileNote(sourceName, {})
                                                                  : Because(sourceName, source.GetRefusal())));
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
            mistakes.ReportError(m_context.PlaceOf(block),
                                 mistakes.GameText(MSG_DESTINATION_NOT_CREATED) +
                                     Because(destination, platform::DescribeOpenFailure(errno)));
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
            mistakes.ReportError(m_context.PlaceOf(block), destination + " " + mistakes.GameText(MSG_COPY_FAILED) +
                                                               (quit ? " (stopped: the player quit)" : ""));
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
        CStage *stage = m_context.GetStage();
        if (stage != nullptr && stage->GetSurfaceManager())
        {
            stage->GetSurfaceManager()->PurgeAll();
        }
    }
}

void CSystemTags::TagMouse(CScriptBlock &block, bool /*replay*/)
{
    CInput *input = m_context.GetInput();
    if (input == nullptr || !block.HasAttribute("left") || !block.HasAttribute("top"))
    {
        return;
    }
    input->SetMousePosition(DecimalToInt(block.GetAttribute("left")), DecimalToInt(block.GetAttribute("top")));
}

void CSystemTags::TagOpenbrowser(CScriptBlock &block, bool /*replay*/)
{
    // Only http and https addresses go out, and never through a shell; a refusal is a warning in the log.
    OpenUrl(block.GetAttribute("url"));
}

void CSystemTags::TagCaption(CScriptBlock &block, bool /*replay*/)
{
    CGameWindow *window = m_context.GetWindow();
    if (window == nullptr)
    {
        return;
    }
    ITagMistakes &mistakes = m_context.GetMistakes();
    const int charset = mistakes.GetCharset();
    const std::string &title = block.GetAttribute("data");
    const size_t kept = WholeCharacterPrefix(title, platform::MAX_WINDOW_TITLE_BYTES, charset);
    if (kept < title.size())
    {
        mistakes.WarnOnce(mistakes.TagPlaceOf(block), "data", "caption", [&title, kept] {
            return "the title of " + std::to_string(title.size()) + " bytes is cut to its first " +
                   std::to_string(kept) + " bytes";
        });
    }
    platform::SetWindowText(window->GetHwnd(), CharsetToUtf8(title.substr(0, kept), charset));
}

void CSystemTags::TagDebugprint(CScriptBlock &block, bool /*replay*/)
{
    const int level = block.HasAttribute("level") ? DecimalToInt(block.GetAttribute("level")) : ALWAYS;
    m_context.LogAt(level, m_context.PlaceOf(block), block.GetTagName(), block.GetAttribute("data"));
}

void CSystemTags::TagDebug(CScriptBlock &block, bool /*replay*/)
{
    if (block.HasAttribute("mode"))
    {
        m_context.SetDebugMode(DecimalToInt(block.GetAttribute("mode")));
    }
    if (block.HasAttribute("level"))
    {
        m_context.SetDebugLevel(DecimalToInt(block.GetAttribute("level")));
    }
    // Mode 2 opens the debugger channel once; it stays for the rest of the run.
    m_context.OpenDebugger();
}

void CSystemTags::TagCallnative(CScriptBlock &block, bool /*replay*/)
{
    // Libraries load only from the game's directory; every failure gives "".
    const std::string text =
        CallNativeFunction(block.GetAttribute("module"), block.GetAttribute("method"), block.GetAttribute("param"));
    m_context.GetVariables().SetString(block.GetAttribute("result"), text);
}

// Tags of other platforms (vibration, screen direction, status bar): accepted so that their scenarios run
// unchanged; this machine has none of these, so nothing happens.
void CSystemTags::TagVibrate(CScriptBlock & /*block*/, bool /*replay*/) {}

void CSystemTags::TagDirection(CScriptBlock & /*block*/, bool /*replay*/) {}

void CSystemTags::TagStatusbar(CScriptBlock & /*block*/, bool /*replay*/) {}

} // namespace tavmere
