// The movie tag: a full-window movie the engine waits for (the stage shows nothing else meanwhile), or a movie
// layer of the layer tree, from an ".mja" frame animation or a movie file, that the scenario moves and waits for
// like any layer.
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"

#include "engine/CSaveData.h"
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

void CTavmere::TagVideo(CScriptBlock &block, bool replay)
{
    const std::string &file = block.GetAttribute("file");
    if (!block.HasAttribute("id"))
    {
        m_videoSkip = block.HasAttribute("skip") ? DecimalToInt(block.GetAttribute("skip")) : 1;
        // The frame ends the wait when the movie has played out or is skipped.
        const uint32_t token = BeginCallbackWait(WAIT_KIND::VIDEO, STATUS::VIDEO);
        if (!m_stage || !m_stage->GetVideo())
        {
            FailCallbackWait(token, block, "no movie player");
        }
        else
        {
            // The music volume a script set just before is the movie's from its first sample.
            SyncVolumes();
            if (m_stage->GetVideo()->Play(file) != 0)
            {
                // The player has logged why.
                FailCallbackWait(token, block, "the movie cannot be played");
            }
        }
        return;
    }

    if (!m_stage || !m_stage->HasRenderer())
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    if (RefuseLayerPath(block, "id"))
    {
        return;
    }
    // A layer that replaces one of the same id may take its place; a new one waits for a movie to end.
    if (CMja::GetLiveCount() >= CMja::MAX_MOVIES && !m_stage->GetRootLayerSet()->GetChild(id))
    {
        LogAt(ERROR, TagPlaceOf(block, {{"file", file}}), "movie layer %s not made: %d movies are open already",
              id.c_str(), CMja::GetLiveCount());
        return;
    }
    auto opened = std::make_shared<CTavmerePackFile>();
    if (OpenConfinedFile(*opened, file))
    {
        // A file of that name that is there but no movie file (a FIFO, a folder...) is told as such.
        const std::string refusal = opened->GetRefusal();
        if (OpenConfinedFile(*opened, file + ".mja"))
        {
            LogAt(ERROR, TagPlaceOf(block, {{"file", file}}), "%s",
                  refusal.empty() ? (GameText(MSG_MOVIE_NOT_FOUND) + MissingFileNote(*this, file, {"mja"})).c_str()
                                  : ("not played: " + refusal).c_str());
            return;
        }
    }
    const std::shared_ptr<CFile> movieFile = opened;
    std::shared_ptr<ISurface> surface = m_stage->GetSurfaceFactory()->Create();
    const bool loop = block.IsFlagOn("loop");
    // An ".mja" animation, else any movie file the decoder takes.
    std::shared_ptr<CMja> movie = std::make_shared<CMja>();
    if (movie->Open(surface, movieFile, loop))
    {
        movieFile->Seek(0, 0);
        movie = std::make_shared<CMovieClip>();
        if (movie->Open(surface, movieFile, loop))
        {
            LogAt(ERROR, TagPlaceOf(block, {{"file", file}}), "%s", GameText(MSG_MOVIE_NOT_SUPPORTED).c_str());
            return;
        }
    }
    std::shared_ptr<ILayer> layer = m_stage->GetLayerFactory()->Create();
    layer->SetSurface(surface);
    layer->SetAnchorX(surface->GetWidth() / 2);
    layer->SetAnchorY(surface->GetHeight() / 2);
    // The layer tags' deletion, as "lydel" runs it.
    m_tagTable.at("lydel")(block, replay);
    m_stage->GetRootLayerSet()->SetChild(id,
                                         std::make_shared<CTavmereLayer>(m_stage->GetSurfaceManager(), layer, movie));
    if (!replay)
    {
        m_saveData->GetLayerRecords()[id] = {block};
    }
}

} // namespace tavmere
