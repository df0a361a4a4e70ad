// The stage's screen layout: the game screen scaled into the window's client area, centred between two bands
// (black, or tiled from the side picture), or with side-cut scaled to fill the window with the overhang cut off;
// and the mapping of window positions to game positions that goes with it.
#include "engine/CStage.h"

#include "graphics/BlendKernels.h"
#include "graphics/CSurface.h"
#include "graphics/ILayer.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"
#include "win32/graphics/CVideo.h"

#include <cmath>

namespace tavmere
{

namespace
{

constexpr uint32_t OPAQUE_BLACK = 0xff000000u;

} // namespace

void CStage::FillBandSurface(int width, int height)
{
    // A band thinner than half a pixel has no surface and draws nothing; a band that no surface can hold (refused)
    // has none either.
    if (m_sideBandSurface->Init(width, height, ISurface::BITS_24, 0) || m_sideBandSurface->GetWidth() <= 0 ||
        m_sideBandSurface->GetHeight() <= 0)
    {
        return;
    }
    m_sideBandSurface->Lock();
    m_sideBandSurface->Fill(OPAQUE_BLACK);
    m_sideBandSurface->Unlock();
    m_sideBandSurface->Commit();
}

void CStage::UpdateLayout()
{
    if (!HasRenderer())
    {
        return;
    }
    CInput *input = CInput::GetInstance();
    const int rw = m_renderer->GetWidth();
    const int rh = m_renderer->GetHeight();
    const float sx = static_cast<float>(rw) / static_cast<float>(m_screenWidth);
    const float sy = static_cast<float>(rh) / static_cast<float>(m_screenHeight);

    m_screenMatrix.SetIdentity();
    m_screenScale = 1.0f;
    m_screenOffsetX = 0.0f;
    m_screenOffsetY = 0.0f;
    if (sx == 1.0f && sy == 1.0f)
    {
        m_sideBand1->SetVisible(false);
        m_sideBand2->SetVisible(false);
        if (input != nullptr)
        {
            input->SetScale(1.0f);
            input->SetOffset(0.0f, 0.0f);
        }
        return;
    }

    float inputScale = 1.0f;
    if ((!m_sideCut && sx < sy) || (m_sideCut && sy < sx))
    {
        // The width fits: bands above and below, or with side-cut the top and bottom are cut off.
        m_screenOffsetY = (static_cast<float>(rh) - static_cast<float>(m_screenHeight) * sx) / 2;
        m_screenMatrix.Translate(0.0f, m_screenOffsetY);
        if (!m_sideCut)
        {
            FillBandSurface(rw, static_cast<int>(std::floor(m_screenOffsetY + 0.5f)));
            m_sideBand2->SetLeft(0);
            m_sideBand2->SetTop(rh - m_sideBandSurface->GetHeight());
        }
        inputScale = static_cast<float>(m_screenWidth) / static_cast<float>(rw);
        m_screenScale = sx;
    }
    else if ((!m_sideCut && sy < sx) || (m_sideCut && sx < sy))
    {
        // The height fits: bands left and right, or with side-cut the sides are cut off.
        m_screenOffsetX = (static_cast<float>(rw) - static_cast<float>(m_screenWidth) * sy) / 2;
        m_screenMatrix.Translate(m_screenOffsetX, 0.0f);
        if (!m_sideCut)
        {
            FillBandSurface(static_cast<int>(std::floor(m_screenOffsetX + 0.5f)), rh);
            m_sideBand2->SetLeft(rw - m_sideBandSurface->GetWidth());
            m_sideBand2->SetTop(0);
        }
        inputScale = static_cast<float>(m_screenHeight) / static_cast<float>(rh);
        m_screenScale = sy;
    }
    else
    {
        // The same ratio: scaled alike on both axes, no bands.
        inputScale = static_cast<float>(m_screenHeight) / static_cast<float>(rh);
        m_screenScale = sy;
    }
    m_screenMatrix.Scale(m_screenScale, m_screenScale);

    const bool bands = !m_sideCut && sx != sy;
    m_sideBand1->SetVisible(bands);
    m_sideBand2->SetVisible(bands);
    if (bands && m_sidePicture)
    {
        // Held locked around the tiling: a GPU surface shows its pixels only while locked.
        m_sideBandSurface->Lock();
        TileSurface(*m_sideBandSurface, *m_sidePicture);
        m_sideBandSurface->Unlock();
        m_sideBandSurface->Commit();
    }
    // The band surface has new pixels (or a new size): both layers show it anew.
    m_sideBand1->SetSurface(m_sideBandSurface);
    m_sideBand2->SetSurface(m_sideBandSurface);

    if (input != nullptr)
    {
        input->SetScale(inputScale);
        input->SetOffset(m_screenOffsetX, m_screenOffsetY);
    }
}

void CStage::FitToWindow()
{
    if (!HasRenderer())
    {
        return;
    }
    // The software renderer keeps the size it started with; the GPU renderer's back buffer follows the window.
    if (auto gpu = std::dynamic_pointer_cast<CGpuRenderer>(m_renderer->GetCurrentRenderer()))
    {
        if (m_window != nullptr)
        {
            gpu->ChangeDisplayMode(m_window->GetHwnd(), ISurface::BITS_24, true);
        }
        if (m_transitionState != TRANSITION_NONE)
        {
            m_fullRedraw = true;
        }
    }
    UpdateLayout();
    m_video->FitToWindow();
}

} // namespace tavmere
