// The engine's side of the backlog: saving and restoring it with a game, its page on the message layer, its
// steps and the screen area it lays itself out in. Without a backlog the engine saves games without one.
#include "engine/CTavmere.h"

#include "engine/CEngineSound.h"
#include "engine/CStage.h"
#include "tags/CSoundTags.h"
#include "text/CBackLog.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <cstdint>

namespace tavmere
{

std::shared_ptr<CBackLog> CTavmere::NewBacklog()
{
    return std::make_shared<CBackLog>(this, m_stage ? m_stage->GetCurrentMessageLayer() : nullptr);
}

void CTavmere::ReplayVoice(const CScriptBlock &voiceBlock)
{
    // Played as the effect it started, replayed: a voice played again records nothing and joins no page.
    if (m_sound->PlayEffect(voiceBlock, *m_variables, false) == 0)
    {
        CSoundTags::ReportNotLoaded(*m_tagFamilies->mistakes, *m_sound, voiceBlock, m_sound->GetEffects());
    }
}

void CTavmere::MakeBacklogMessageLayer()
{
    if (m_stage && m_stage->GetMessageLayers().count(m_backlogSettings.layer) == 0)
    {
        m_stage->SelectMessageLayer(m_backlogSettings.layer, 0);
        m_stage->SelectMessageLayer(m_messageText.m_messageLayer, 0);
    }
}

bool CTavmere::ShowBacklogLastPage()
{
    if (!m_stage)
    {
        return true;
    }
    // A layer named by the game is not part of a saved game: a restored game makes it again.
    MakeBacklogMessageLayer();
    auto layer = m_stage->GetMessageLayers().find(m_backlogSettings.layer);
    return layer == m_stage->GetMessageLayers().end() || m_backLog->ShowLastPage(layer->second.layer);
}

bool CTavmere::StepBacklog(bool back, bool forward)
{
    return m_backLog->Step(back, forward);
}

void CTavmere::CloseBacklogLayer()
{
    m_backLog->Close();
}

IBackLogHost::CScreenArea CTavmere::GetScreenArea()
{
    CScreenArea area;
    if (m_stage && m_stage->GetRenderer())
    {
        area.width = m_stage->GetRenderer()->GetWidth();
        area.height = m_stage->GetRenderer()->GetHeight();
        area.offsetX = m_stage->GetScreenOffsetX();
        area.offsetY = m_stage->GetScreenOffsetY();
    }
    return area;
}

} // namespace tavmere
