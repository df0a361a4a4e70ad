// Screenshots: "takess" keeps the frame shown now, "savess" writes that capture scaled to a thumbnail as a PNG
// file below the save directory (for save slots, for instance). Neither is recorded for a restored game.
#include "tags/CLayerTags.h"

#include "engine/CSaveFolder.h"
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
    if (CSaveFolder::OpenSaveFolder(path, folder, name))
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

void CLayerTags::TagTakess(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (CStage *const stage = RenderingStage())
    {
        stage->TakeScreenshot();
    }
}

void CLayerTags::TagSavess(CScriptBlock &block, bool /*replay*/)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    ITagMistakes &mistakes = m_context.GetMistakes();
    const std::string &file = block.GetAttribute("file");
    // The place alone, and the place with the file name as the tag's line shows it.
    const CPlace place = mistakes.TagPlaceOf(block).WithTag(std::string());
    const auto named = [&](const std::string &shown) { return place.WithTag(TagText("savess", {{"file", shown}})); };
    if (file.empty())
    {
        // Without a name the picture would become a hidden ".png" in the save folder.
        mistakes.ReportError(mistakes.TagPlaceOf(block), mistakes.GameText(MSG_MISSING_PARAMETERS));
        return;
    }
    const int width = block.HasAttribute("width") ? DecimalToInt(block.GetAttribute("width")) : stage->GetScreenWidth();
    const int height =
        block.HasAttribute("height") ? DecimalToInt(block.GetAttribute("height")) : stage->GetScreenHeight();
    if (width < 1 || height < 1)
    {
        mistakes.ReportError(place, mistakes.GameText(MSG_BAD_PARAMETER));
        return;
    }
    const std::shared_ptr<ISurface> image = stage->CaptureScreen(width, height);
    if (!image)
    {
        // Nothing was captured yet: an empty or stale thumbnail would pass for a real one.
        mistakes.ReportError(named(file), "no screenshot was taken before (takess)");
        return;
    }
    CPng::COutputBuffer buffer;
    buffer.data.reset(new uint8_t[INITIAL_PNG_CAPACITY]);
    buffer.capacity = INITIAL_PNG_CAPACITY;
    if (CPng().Encode(image, buffer, -1))
    {
        mistakes.ReportError(named(file), "the screenshot of " + std::to_string(width) + " x " +
                                              std::to_string(height) + " could not be encoded");
        return;
    }
    const std::string name = HasNoExtension(file) ? file + ".png" : file;
    std::string folderFailure;
    bool remade = false;
    if (CSaveFolder::RemakeSaveFolder(folderFailure, remade))
    {
        mistakes.ReportError(named(file), "the screenshot could not be written (" + folderFailure + ")");
        return;
    }
    const std::string path = CSaveFolder::SaveFileHostPath(name);
    if (path.empty() && errno == ENAMETOOLONG)
    {
        const int error = errno;
        mistakes.ReportError(named(ShortenedForLine(file, SHOWN_NAME_CHARS, mistakes.GetCharset())),
                             "the screenshot could not be written (" + platform::DescribeOpenFailure(error) + ")");
        return;
    }
    if (path.empty())
    {
        mistakes.ReportError(named(file), "the file must stay inside the save directory");
        return;
    }
    const std::string failure = WriteWhole(path, buffer.data.get(), buffer.size);
    if (!failure.empty())
    {
        mistakes.ReportError(named(file), "the screenshot could not be written (" + failure + ")");
        return;
    }
    // A layer made from this name later reads the new picture, not the cached old one.
    stage->GetSurfaceManager()->Purge(file);
}

} // namespace tavmere
