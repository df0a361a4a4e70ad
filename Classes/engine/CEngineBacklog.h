// What the engine does with the backlog: a new one over the stage's current message layer, the backlog's host (a
// voice link's voice played again, the screen area the column lays itself out in), the backlog's message layer made
// when the stage lacks it, and the backlog shown page by page on that layer while the frame's status is BACKLOG.
#pragma once

#include "text/IBackLogHost.h"

#include <memory>

namespace tavmere
{

class CBackLog;
class CBacklogSettings;
class CEngineSound;
class CMessageTextState;
class CStage;
class CTavmereVariables;
struct CTagFamilyRun;

class CEngineBacklog final : public IBackLogHost
{
public:
    // The parts of the engine it works on, the engine's own objects and holders. The holders are read at the time of
    // use: the stage is empty for an engine made without a window, a restored game replaces the backlog and the
    // variables, and the sound and the families' object for mistakes (made with the tag table) come after this.
    struct CParts
    {
        const std::shared_ptr<CStage> &stage;
        const std::shared_ptr<CBackLog> &backLog;
        const CBacklogSettings &settings;
        const CMessageTextState &messageText;
        const std::shared_ptr<CEngineSound> &sound;
        const std::shared_ptr<CTavmereVariables> &variables;
        const std::unique_ptr<CTagFamilyRun> &tagFamilies;
    };
    explicit CEngineBacklog(const CParts &parts) : m_parts(parts) {}

    // A new, empty backlog over the stage's current message layer, as a restored game starts with; it reports to
    // this host.
    std::shared_ptr<CBackLog> NewBacklog();
    // The backlog's message layer made when the stage has none of its name, the current one staying current.
    void MakeMessageLayer();
    // Page by page: the newest page shown on the backlog's message layer (true when no page can be shown: no stage,
    // no layer, no pages); a step back or forward (true when nothing lies in that direction); the display closed.
    bool ShowLastPage();
    bool Step(bool back, bool forward);
    void Close();

    // The backlog's host: a voice link's voice, played as a replayed effect, and where the game picture lies.
    void ReplayVoice(const CScriptBlock &voiceBlock) override;
    CScreenArea GetScreenArea() override;

private:
    const CParts m_parts;
};

} // namespace tavmere
