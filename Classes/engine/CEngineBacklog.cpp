// What the engine does with the backlog: a new one over the current message layer, its page on the backlog's message
// layer, its steps, the voice its links replay and the screen area it lays itself out in.
#include "engine/CEngineBacklog.h"

#include "engine/CBacklogSettings.h"
#include "engine/CEngineSound.h"
#include "engine/CMessageTextState.h"
#include "engine/CStage.h"
#include "engine/TagFamily.h"
#include "text/CBackLog.h"
#include "win32/graphics/CGraphicsRenderer.h"

namespace tavmere
{

std::shared_ptr<CBackLog> CEngineBacklog::NewBacklog()
{
    const std::shared_ptr<CStage> &stage = m_parts.stage;
    return std::make_shared<CBackLog>(this, stage ? stage->GetCurrentMessageLayer() : nullptr);
}

void CEngineBacklog::ReplayVoice(const CScriptBlock &voiceBlock)
{
    CEngineSound &sound = *m_parts.sound;
    // Played as the effect it started, replayed: a voice played again records nothing and joins no page.
    if (sound.PlayEffect(voiceBlock, *m_parts.variables, false) == 0)
    {
        sound.ReportNotLoaded(*m_parts.tagFamilies->mistakes, voiceBlock, sound.GetEffects());
    }
}

void CEngineBacklog::MakeMessageLayer()
{
    CStage *stage = m_parts.stage.get();
    if (stage && stage->GetMessageLayers().count(m_parts.settings.layer) == 0)
    {
        stage->SelectMessageLayer(m_parts.settings.layer, 0);
        stage->SelectMessageLayer(m_parts.messageText.m_messageLayer, 0);
    }
}

bool CEngineBacklog::ShowLastPage()
{
    CStage *stage = m_parts.stage.get();
    if (!stage)
    {
        return true;
    }
    // A layer named by the game is not part of a saved game: a restored game makes it again.
    MakeMessageLayer();
    auto layer = stage->GetMessageLayers().find(m_parts.settings.layer);
    return layer == stage->GetMessageLayers().end() || m_parts.backLog->ShowLastPage(layer->second.layer);
}

bool CEngineBacklog::Step(bool back, bool forward)
{
    return m_parts.backLog->Step(back, forward);
}

void CEngineBacklog::Close()
{
    m_parts.backLog->Close();
}

IBackLogHost::CScreenArea CEngineBacklog::GetScreenArea()
{
    CScreenArea area;
    CStage *stage = m_parts.stage.get();
    if (stage && stage->GetRenderer())
    {
        area.width = stage->GetRenderer()->GetWidth();
        area.height = stage->GetRenderer()->GetHeight();
        area.offsetX = stage->GetScreenOffsetX();
        area.offsetY = stage->GetScreenOffsetY();
    }
    return area;
}

} // namespace tavmere
