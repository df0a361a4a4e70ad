// The OpenGL screen back end: frames, render targets, capture and device resets.
#include "win32/graphics/CGpuRenderer.h"

#include "foundation/StringUtil.h"
#include "platform/Window.h"
#include "win32/graphics/CGlDevice.h"
#include "win32/graphics/CGpuSurface.h"
#include "win32/graphics/GpuErrorText.h"

#include <cstring>
#include <vector>

namespace tavmere
{

namespace
{

// The call sites named in the renderer's failure messages; tools that read the engine's logs know them by these.
const char *const kSourceFile = "..\\..\\..\\Classes\\win32\\graphics\\CGpuRenderer";
constexpr int kInitLine = 88;
constexpr int kRenderStartLine = 107;
constexpr int kRenderEndLine = 129;
constexpr int kDeviceResetLine = 201;

// Each callback is looked up again before it runs and copied, so a callback may register, replace or remove
// callbacks (a surface's reset makes its texture again through its Init) without harm.
void RunCallbacks(const std::map<const void *, CGpuRenderer::ResetCallback> &callbacks)
{
    std::vector<const void *> owners;
    owners.reserve(callbacks.size());
    for (const auto &entry : callbacks)
    {
        owners.push_back(entry.first);
    }
    for (const void *owner : owners)
    {
        auto found = callbacks.find(owner);
        if (found != callbacks.end() && found->second)
        {
            CGpuRenderer::ResetCallback callback = found->second;
            callback();
        }
    }
}

} // namespace

CGpuRenderer::CGpuRenderer() : m_device(std::make_unique<CGlDevice>()) {}

CGpuRenderer::~CGpuRenderer()
{
    ReleaseDevice();
}

void CGpuRenderer::TakeWindow(platform::WindowHandle window)
{
    m_window = window;
    platform::RECT client{0, 0, 0, 0};
    platform::GetClientRect(window, client);
    m_width = client.right;
    m_height = client.bottom;
}

bool IsSoftwareRasteriser(const std::string &rendererName)
{
    // Mesa's llvmpipe, softpipe and the classic swrast ("Software Rasterizer"); lower case compared.
    const std::string name = ToLower(rendererName);
    for (const char *word : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    {
        if (name.find(word) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

bool CGpuRenderer::Init(platform::WindowHandle window)
{
    ReleaseDevice();
    TakeWindow(window);
    m_windowed = true;
    m_lost = false;
    m_target = nullptr;

    std::string detail;
    uint32_t result = m_device->Create(window, detail);
    if (result == 0)
    {
        result = m_device->CreateScreen(m_width, m_height);
    }
    if (result != 0)
    {
        m_lastError = FormatGpuFailure(kSourceFile, kInitLine, "tavmere::CGpuRenderer::Init", result, detail);
        m_failureReason = std::string(GetGpuErrorName(result)) + (detail.empty() ? "" : ": " + detail);
        ReleaseDevice();
        return true;
    }
    if (!m_acceptSoftwareRasteriser && IsSoftwareRasteriser(m_device->GetRendererName()))
    {
        m_failureReason = "OpenGL is drawn in software here (" + m_device->GetRendererName() + ")";
        m_lastError = m_failureReason;
        ReleaseDevice();
        return true;
    }
    // Presenting waits for the display's refresh where the driver can.
    m_device->SetSwapInterval(1);
    m_device->BindTarget(nullptr);
    return false;
}

bool CGpuRenderer::IsHidden() const
{
    return !m_windowed && platform::GetForegroundWindow() != m_window;
}

void CGpuRenderer::RenderStart()
{
    if (m_lost)
    {
        const uint32_t status = m_device->GetResetStatus();
        if (status != 0)
        {
            m_lastError = FormatGpuFailure(kSourceFile, kRenderStartLine, "tavmere::CGpuRenderer::RenderStart", status);
            return;
        }
        if (!DeviceReset())
        {
            m_lost = false;
        }
    }
    if (IsHidden())
    {
        return;
    }
    // Presenting left the window's framebuffer bound: drawing goes back to the target.
    SetRenderTarget(m_target);
}

void CGpuRenderer::RenderEnd()
{
    if (m_lost || IsHidden())
    {
        return;
    }
    m_device->Present();
    uint32_t result = m_device->GetResetStatus();
    const bool lost = result != 0;
    if (!lost)
    {
        result = m_device->TakeError();
    }
    if (result != 0)
    {
        m_lastError = FormatGpuFailure(kSourceFile, kRenderEndLine, "tavmere::CGpuRenderer::RenderEnd", result);
        m_lost = lost;
    }
}

void CGpuRenderer::Clear()
{
    SetRenderTarget(nullptr);
    m_device->Clear(0x00000000u);
}

void CGpuRenderer::SetRenderTarget(ISurface *target)
{
    m_target = target;
    if (target == nullptr)
    {
        m_device->BindTarget(nullptr);
    }
    else if (CGpuSurface *surface = dynamic_cast<CGpuSurface *>(target))
    {
        surface->BindAsTarget();
    }
}

void CGpuRenderer::Capture(const std::shared_ptr<ISurface> &surface)
{
    if (!surface)
    {
        return;
    }
    std::vector<uint8_t> pixels;
    const bool readable = !m_lost && m_device->IsLive(m_device->GetScreen());
    if (readable)
    {
        pixels.resize(size_t(m_width) * size_t(m_height) * 4);
    }
    // A frame that cannot be read leaves no picture rather than whatever the surface held before.
    if (!readable || m_device->ReadScreen(pixels.data()) != 0)
    {
        surface->Init(0, 0, ISurface::BITS_24, 0);
        return;
    }
    if (surface->Init(m_width, m_height, ISurface::BITS_24, 0))
    {
        return;
    }
    surface->Lock();
    for (int y = 0; y < m_height; ++y)
    {
        uint8_t *line = surface->GetLine(y);
        if (line == nullptr)
        {
            break;
        }
        std::memcpy(line, pixels.data() + size_t(m_height - 1 - y) * size_t(m_width) * 4, size_t(m_width) * 4);
    }
    surface->Unlock();
    surface->Commit();
}

bool CGpuRenderer::DeviceReset()
{
    // A live context only follows the client size: its textures, render targets included, stay as they are.
    // After a loss, or for another window, the context is made anew and everything in it with it.
    const bool recreate = m_lost || (m_device->IsCreated() && m_device->GetWindow() != m_window);
    m_device->DeleteScreen();
    uint32_t result = 0;
    std::string detail;
    if (recreate)
    {
        RunCallbacks(m_onLost);
        result = m_device->Create(m_window, detail);
    }
    else if (!m_device->IsCreated())
    {
        result = GPU_ERROR_NO_DEVICE;
    }
    if (result == 0)
    {
        result = m_device->CreateScreen(m_width, m_height);
    }
    if (result != 0)
    {
        m_lastError =
            FormatGpuFailure(kSourceFile, kDeviceResetLine, "tavmere::CGpuRenderer::DeviceReset", result, detail);
        return true;
    }
    if (recreate)
    {
        m_device->SetSwapInterval(1);
        m_device->BindTarget(nullptr);
        RunCallbacks(m_onReset);
    }
    SetRenderTarget(m_target);
    return false;
}

bool CGpuRenderer::ChangeDisplayMode(platform::WindowHandle window, ISurface::PIXEL_BITS bits, bool windowed)
{
    if (!windowed)
    {
        if (bits != ISurface::BITS_8 && bits != ISurface::BITS_24 && bits != ISurface::BITS_32)
        {
            m_lastError = "Unsupported Pixed Format.";
            return true;
        }
        m_fullScreenFormat = bits;
    }
    TakeWindow(window);
    m_windowed = windowed;
    return DeviceReset();
}

void CGpuRenderer::SetResetCallbacks(const void *owner, const ResetCallback &onLost, const ResetCallback &onReset)
{
    m_onLost[owner] = onLost;
    m_onReset[owner] = onReset;
}

void CGpuRenderer::RemoveResetCallbacks(const void *owner)
{
    m_onLost.erase(owner);
    m_onReset.erase(owner);
}

void CGpuRenderer::ReleaseDevice()
{
    m_device->DeleteScreen();
    m_device->Destroy();
}

void CGpuRenderer::Finish()
{
    m_device->Finish();
}

} // namespace tavmere
