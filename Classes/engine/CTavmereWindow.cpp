// The engine's side of the game window: the engine a window makes, what it asks of the renderer, and the screen
// refitted when the window is uncovered, changes size or switches to full screen.
#include "engine/CTavmere.h"

#include "engine/CEngineSystem.h"
#include "engine/CStage.h"
#include "engine/IEngineStage.h"
#include "win32/CGameWindow.h"

namespace tavmere
{

std::unique_ptr<IGameLoop> IGameLoop::NewEngine(CGameWindow *window)
{
    return std::make_unique<CTavmere>(window);
}

bool CTavmere::IsRendererMissing()
{
    return m_stageCalls->IsRendererMissing();
}

bool CTavmere::UsesSoftwareRenderer()
{
    return m_stageCalls->UsesSoftwareRenderer();
}

void CTavmere::OnWindowExposed()
{
    if (m_stage)
    {
        m_stage->ForceRedraw();
    }
}

void CTavmere::OnWindowResized()
{
    OnWindowExposed();
    // The software renderer draws at one fixed size.
    if (m_stageCalls->UsesSoftwareRenderer())
    {
        return;
    }
    m_stageCalls->FitStageToWindow();
    // A native text field follows the screen's new place and size.
    if (m_system->GetTextField())
    {
        m_stageCalls->PlaceTextField(m_nativeInput.GameToWindowRect(m_system->GetTextFieldRect()));
    }
}

void CTavmere::ToggleFullscreen()
{
    if (m_stageCalls->UsesSoftwareRenderer())
    {
        return;
    }
    if (m_window != nullptr)
    {
        m_window->ToggleFullscreen();
    }
    OnWindowResized();
}

} // namespace tavmere
