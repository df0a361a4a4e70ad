// Functions of the "var" tag that ask the world outside the story: the local date and time, the calendar time,
// the operating system, the screen, whether a game file exists, when it was last written, its CRC-32, and the
// installed Japanese fonts.
#include "files/CFile.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "platform/CTimer.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"
#include "script/CTavmereVariables.h"
#include "tags/TagVar.h"

#include <boost/crc.hpp>

#include <cstdint>
#include <ctime>
#include <vector>

namespace tavmere
{

namespace
{

// Files are read for their CRC in pieces of this size.
constexpr uint32_t CRC_BUFFER_SIZE = 1u << 20;

} // namespace

void VarDate(CVarCall &call)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    CTimer::GetInstance()->GetLocalDateTime(year, month, day, hour, minute, second);
    call.SetFieldInt("year", year);
    call.SetFieldInt("month", month);
    call.SetFieldInt("day", day);
    call.SetFieldInt("hour", hour);
    call.SetFieldInt("minute", minute);
    call.SetFieldInt("second", second);
}

// Signed 32 bits, as games stored it; the value wraps in 2038.
void VarUnixtime(CVarCall &call)
{
    call.SetInt(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::time(nullptr)))));
}

// Games branch on this text; they were all written for one system.
void VarOs(CVarCall &call)
{
    call.SetString("windows");
}

void VarScreenWidth(CVarCall &call)
{
    if (call.GetSources().hasStage)
    {
        call.SetInt(call.GetSources().screenWidth);
    }
}

void VarScreenHeight(CVarCall &call)
{
    if (call.GetSources().hasStage)
    {
        call.SetInt(call.GetSources().screenHeight);
    }
}

void VarFullscreen(CVarCall &call)
{
    call.SetInt(call.GetSources().fullscreen ? 1 : 0);
}

// A loose file first, then an entry of the mounted archives.
void VarFileExist(CVarCall &call)
{
    const std::string &file = call.Get("file");
    const CGameFolders folders = CGameFolders::OfProcess();
    // With "save" a loose file counts from the save folder; the archives are looked in by the name either way.
    CTavmerePackFile opened;
    const bool found = !OpenConfinedFile(opened, file, call.IsOn("save") ? folders.InSaveFolder() : folders);
    call.SetInt(found ? 1 : 0);
}

// Only loose files of the save directory have a time; on success the store writes the text itself.
void VarFileUpdateTime(CVarCall &call)
{
    const std::string host = ConfinedGamePath(call.Get("file"), CGameFolders::OfProcess().InSaveFolder());
    if (host.empty() || call.GetVariables().FormatFileUpdateTime(call.GetName(), host, call.Get("format")))
    {
        call.SetString(call.Get("noexist"));
    }
}

// The CRC-32 of zlib, PNG and ZIP over a loose file of the working directory; "" when it does not open.
void VarFileCrc(CVarCall &call)
{
    const std::string &file = call.Get("file");
    CFile opened;
    if (OpenConfinedFile(opened, file))
    {
        call.SetString("");
        return;
    }
    boost::crc_32_type crc;
    std::vector<char> buffer(CRC_BUFFER_SIZE);
    for (;;)
    {
        const int32_t got = opened.Read(buffer.data(), CRC_BUFFER_SIZE);
        if (got <= 0)
        {
            break;
        }
        crc.process_bytes(buffer.data(), static_cast<size_t>(got));
    }
    call.SetString(IntToHexString(static_cast<int>(crc.checksum()), call.IsOn("zerox"), call.IsOn("caps")));
}

// Vertical faces (names beginning with "@") when "vertical" is on, the others when it is off.
void VarGetFont(CVarCall &call)
{
    std::vector<std::string> faces;
    if (call.GetSources().fontFaces)
    {
        call.GetSources().fontFaces(faces, call.IsOn("monospace"));
    }
    const bool vertical = call.IsOn("vertical");
    std::vector<std::string> kept;
    for (const std::string &face : faces)
    {
        if ((!face.empty() && face[0] == '@') == vertical)
        {
            kept.push_back(face);
        }
    }
    call.SetList(kept);
}

} // namespace tavmere
