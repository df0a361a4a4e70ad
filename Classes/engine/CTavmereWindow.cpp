// The engine's side of the game window: the engine a window makes, what it asks of the renderer, a rectangle of the
// game screen in window coordinates, and the screen refitted when the window is uncovered, changes size or switches
// to full screen.
#include "engine/CTavmere.h"

#include "engine/CEngineSystem.h"
#include "engine/CStage.h"
#include "engine/IEngineStage.h"
#include "foundation/WrappingInt.h"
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

CRect CTavmere::GameToWindowRect(const CRect &gameRect)
{
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    m_stageCalls->GetScreenPlacement(scale, offsetX, offsetY);
    // Scripts choose the rectangle: values beyond the int range (and NaN, as 0) are held at its ends.
    return CRect(SaturatingFloatToInt(static_cast<float>(gameRect.GetX()) * scale + offsetX),
                 SaturatingFloatToInt(static_cast<float>(gameRect.GetY()) * scale + offsetY),
                 SaturatingFloatToInt(static_cast<float>(gameRect.GetWidth()) * scale),
                 SaturatingFloatToInt(static_cast<float>(gameRect.GetHeight()) * scale), true);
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
        m_stageCalls->PlaceTextField(GameToWindowRect(m_system->GetTextFieldRect()));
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
