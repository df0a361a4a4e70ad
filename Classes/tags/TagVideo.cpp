// The movie tag: a full-window movie the engine waits for (the stage shows nothing else meanwhile), or a movie
// layer of the layer tree, from an ".mja" frame animation or a movie file, that the scenario moves and waits for
// like any layer.
#include "tags/CSystemTags.h"

#include "engine/CEngineSystem.h"
#include "engine/CLayerRecords.h"
#include "engine/CStage.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "graphics/CMja.h"
#include "graphics/CMovieClip.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"
#include "win32/graphics/CVideo.h"

#include <memory>
#include <string>

namespace tavmere
{

namespace
{

const char *const MSG_MOVIE_NOT_FOUND = "指定されたファイルは見つかりません。";
const char *const MSG_MOVIE_NOT_SUPPORTED = "指定されたファイルは非対応形式です。";

} // namespace

void CSystemTags::TagVideo(CScriptBlock &block, bool replay)
{
    const std::string &file = block.GetAttribute("file");
    CStage *stage = m_context.GetStage();
    if (!block.HasAttribute("id"))
    {
        m_context.GetSystem().SetVideoSkip(block.HasAttribute("skip") ? DecimalToInt(block.GetAttribute("skip")) : 1);
        // The frame ends the wait when the movie has played out or is skipped.
        const uint32_t token = m_context.BeginCallbackWait(CCaret::WAIT_KIND::VIDEO, CCaret::STATUS::VIDEO);
        if (stage == nullptr || !stage->GetVideo())
        {
            m_context.FailCallbackWait(token, block, "no movie player");
        }
        else
        {
            // The music volume a script set just before is the movie's from its first sample.
            m_context.SyncVolumes();
            if (stage->GetVideo()->Play(file) != 0)
            {
                // The player has logged why.
                m_context.FailCallbackWait(token, block, "the movie cannot be played");
            }
        }
        return;
    }

    if (stage == nullptr || !stage->HasRenderer())
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    if (m_context.RefuseLayerPath(block, "id"))
    {
        return;
    }
    ITagMistakes &mistakes = m_context.GetMistakes();
    // A layer that replaces one of the same id may take its place; a new one waits for a movie to end.
    if (CMja::GetLiveCount() >= CMja::MAX_MOVIES && !stage->GetRootLayerSet()->GetChild(id))
    {
        mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", file}}),
                             "movie layer " + id + " not made: " + std::to_string(CMja::GetLiveCount()) +
                                 " movies are open already");
        return;
    }
    auto opened = std::make_shared<CTavmerePackFile>();
    if (OpenConfinedFile(*opened, file))
    {
        // A file of that name that is there but no movie file (a FIFO, a folder...) is told as such.
        const std::string refusal = opened->GetRefusal();
        if (OpenConfinedFile(*opened, file + ".mja"))
        {
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", file}}),
                                 refusal.empty()
                                     ? mistakes.GameText(MSG_MOVIE_NOT_FOUND) + mistakes.MissingFileNote(file, {"mja"})
                                     : "not played: " + refusal);
            return;
        }
    }
    const std::shared_ptr<CFile> movieFile = opened;
    std::shared_ptr<ISurface> surface = stage->GetSurfaceFactory()->Create();
    const bool loop = block.IsFlagOn("loop");
    // An ".mja" animation, else any movie file the decoder takes.
    std::shared_ptr<CMja> movie = std::make_shared<CMja>();
    if (movie->Open(surface, movieFile, loop))
    {
        movieFile->Seek(0, 0);
        movie = std::make_shared<CMovieClip>();
        if (movie->Open(surface, movieFile, loop))
        {
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", file}}),
                                 mistakes.GameText(MSG_MOVIE_NOT_SUPPORTED));
            return;
        }
    }
    std::shared_ptr<ILayer> layer = stage->GetLayerFactory()->Create();
    layer->SetSurface(surface);
    layer->SetAnchorX(surface->GetWidth() / 2);
    layer->SetAnchorY(surface->GetHeight() / 2);
    // The layer of that id goes as "lydel" takes it, with its records and the waits on it.
    m_context.RunTag("lydel", block, replay);
    stage->GetRootLayerSet()->SetChild(id, std::make_shared<CTavmereLayer>(stage->GetSurfaceManager(), layer, movie));
    if (!replay)
    {
        m_context.GetLayerRecords().GetLists()[id] = {block};
    }
}

} // namespace tavmere
