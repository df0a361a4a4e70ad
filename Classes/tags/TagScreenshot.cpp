// Screenshots: "takess" keeps the frame shown now, "savess" writes that capture scaled to a thumbnail as a PNG
// file below the save directory (for save slots, for instance). Neither is recorded for a restored game.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "graphics/CPng.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/ISurface.h"
#include "platform/ConfinedPath.h"
#include "platform/Directory.h"
#include "platform/Paths.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tavmere
{

namespace
{

const char *const MSG_BAD_PARAMETER = "不正なパラメータです。";

// The encoder starts with room for a typical thumbnail, so that it seldom has to grow.
constexpr size_t INITIAL_PNG_CAPACITY = 102400;

// True when the last component of a name ('/' or '\' between folders) has no "." to start an extension.
bool HasNoExtension(const std::string &name)
{
    const size_t separator = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || (separator != std::string::npos && dot < separator);
}

// Writes the bytes to a temporary file beside the target and renames it over the target, so that a failure
// never leaves half a picture. The bytes are not forced to the disk: a thumbnail lost at a power cut costs
// nothing, and waiting for the disk would cost the frame. Returns "" on success, else what went wrong.
std::string WriteWhole(const std::string &path, const uint8_t *data, size_t size)
{
    platform::CConfinedFolder folder;
    std::string name;
    if (CSaveData::OpenSaveFolder(path, folder, name))
    {
        return platform::DescribeOpenFailure(errno);
    }
    const std::string target = folder.PathOf(name);
    std::string temporary;
    std::FILE *out = platform::CreateTemporaryBeside(target, temporary);
    if (out == nullptr)
    {
        return std::strerror(errno);
    }
    const bool written = std::fwrite(data, 1, size, out) == size && std::fflush(out) == 0;
    int error = 0;
    return platform::CommitTemporary(out, written, temporary, target, error) ? "" : std::strerror(error);
}

} // namespace

void CTavmere::TagTakess(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (m_stage && m_stage->HasRenderer())
    {
        m_stage->TakeScreenshot();
    }
}

void CTavmere::TagSavess(CScriptBlock &block, bool /*replay*/)
{
    if (!m_stage || !m_stage->HasRenderer())
    {
        return;
    }
    const std::string &file = block.GetAttribute("file");
    const CPlace place = PlaceOf(block);
    const auto named = [&](const std::string &shown) { return place.WithTag(TagText("savess", {{"file", shown}})); };
    if (file.empty())
    {
        // Without a name the picture would become a hidden ".png" in the save folder.
        LogAt(ERROR, TagPlaceOf(block), "%s", GameText(MSG_MISSING_PARAMETERS).c_str());
        return;
    }
    const int width =
        block.HasAttribute("width") ? DecimalToInt(block.GetAttribute("width")) : m_stage->GetScreenWidth();
    const int height =
        block.HasAttribute("height") ? DecimalToInt(block.GetAttribute("height")) : m_stage->GetScreenHeight();
    if (width < 1 || height < 1)
    {
        LogAt(ERROR, place, "%s", GameText(MSG_BAD_PARAMETER).c_str());
        return;
    }
    const std::shared_ptr<ISurface> image = m_stage->CaptureScreen(width, height);
    if (!image)
    {
        // Nothing was captured yet: an empty or stale thumbnail would pass for a real one.
        LogAt(ERROR, named(file), "no screenshot was taken before (takess)");
        return;
    }
    CPng::COutputBuffer buffer;
    buffer.data.reset(new uint8_t[INITIAL_PNG_CAPACITY]);
    buffer.capacity = INITIAL_PNG_CAPACITY;
    if (CPng().Encode(image, buffer, -1))
    {
        LogAt(ERROR, named(file), "the screenshot of %d x %d could not be encoded", width, height);
        return;
    }
    const std::string name = HasNoExtension(file) ? file + ".png" : file;
    const std::string path = CSaveData::SaveFileHostPath(name);
    if (path.empty() && errno == ENAMETOOLONG)
    {
        const int error = errno;
        LogAt(ERROR, named(ShortenedForLine(file, SHOWN_NAME_CHARS, m_charset)),
              "the screenshot could not be written (%s)", platform::DescribeOpenFailure(error).c_str());
        return;
    }
    if (path.empty())
    {
        LogAt(ERROR, named(file), "the file must stay inside the save directory");
        return;
    }
    const std::string failure = WriteWhole(path, buffer.data.get(), buffer.size);
    if (!failure.empty())
    {
        LogAt(ERROR, named(file), "the screenshot could not be written (%s)", failure.c_str());
        return;
    }
    // A layer made from this name later reads the new picture, not the cached old one.
    m_stage->GetSurfaceManager()->Purge(file);
}

} // namespace tavmere
