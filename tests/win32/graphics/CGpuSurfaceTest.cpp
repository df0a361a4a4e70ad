// GPU surfaces: shapes and textures, locking the copy in memory, render targets, failures and their messages,
// and the reset callbacks of render targets.
#include "win32/graphics/CGpuSurface.h"

#include "graphics/CSurface.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavmere;
using test::Rgb;

namespace
{

// SetUp cannot end a test early, so each test body still checks IsSkipped before using the
// renderer.
class CGpuSurfaceTest : public test::CGpuTest
{
protected:
    void SetUp() override { Start(32, 32); }
};

} // namespace

TEST_F(CGpuSurfaceTest, TexturesTakeTheSurfaceSizeAndFormat)
{
    if (IsSkipped())
        return;
    struct Case
    {
        int width, height;
        ISurface::PIXEL_BITS bits;
        int pitch;
    };
    // Pitch is width × bytes per pixel. 640 × 4 gives 2560 at 32 bits, and a 24-bit pixel also
    // takes 4 bytes, so 1×1 gives 4. At 8 bits three pixels give 3, and byte size is pitch ×
    // height.
    const Case cases[] = {
        {640, 480, ISurface::BITS_32, 2560},
        {1, 1, ISurface::BITS_24, 4},
        {3, 2, ISurface::BITS_8, 3},
    };
    for (const Case &c : cases)
    {
        CGpuSurface surface(renderer);
        ASSERT_FALSE(surface.Init(c.width, c.height, c.bits, 0)) << surface.GetLastError();
        EXPECT_EQ(surface.GetTextureWidth(), c.width);
        EXPECT_EQ(surface.GetTextureHeight(), c.height);
        EXPECT_EQ(surface.GetPixelBits(), c.bits);
        EXPECT_EQ(surface.GetPitch(), c.pitch);
        EXPECT_EQ(surface.GetByteSize(), c.pitch * c.height);
        EXPECT_TRUE(surface.HasTexture());
    }
}

TEST_F(CGpuSurfaceTest, PixelsAreReachedOnlyWhileLockedAndReachTheTextureAfterUnlocking)
{
    if (IsSkipped())
        return;
    // Before Lock, the pixels cannot be reached: GetLine gives null, GetPixel gives 0xFFFFFFFF and
    // Fill does nothing.
    auto surface = std::make_shared<CGpuSurface>(renderer);
    ASSERT_FALSE(surface->Init(8, 8, ISurface::BITS_24, 0));
    EXPECT_EQ(surface->GetLine(0), nullptr);
    EXPECT_EQ(surface->GetPixel(CPoint(0, 0)), 0xFFFFFFFFu);
    surface->Fill(0x00123456); // not locked: nothing
    surface->Lock();
    ASSERT_NE(surface->GetLine(0), nullptr);
    // Rows are 32 bytes apart, which is 8 pixels × 4 bytes, even at 24 bits.
    EXPECT_EQ(surface->GetLine(3), surface->GetLine(0) + 3 * 32);
    surface->Fill(0x000000FF);
    // Pixel 5 begins at byte 4 × 5, and its byte 1 is the green one. On the blue fill this gives
    // 0x0000FFFF.
    surface->GetLine(2)[4 * 5 + 1] = 0xFF; // pixel (5, 2) gets green
    EXPECT_EQ(surface->GetPixel(CPoint(5, 2)), 0x0000FFFFu);
    // Unlock ends access to the pixels, and the draws that follow show the changed pixels.
    surface->Unlock();
    EXPECT_EQ(surface->GetLine(0), nullptr);

    auto layer = Layer(surface);
    auto shot = Frame({layer.get()});
    EXPECT_EQ(Rgb(*shot, 0, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(*shot, 5, 2), 0x00FFFFu);

    // Locked and changed again: the next draw shows the change.
    surface->Lock();
    surface->Fill(0x00FF0000);
    surface->Unlock();
    shot = Frame({layer.get()});
    EXPECT_EQ(Rgb(*shot, 5, 2), 0xFF0000u);
}

// A render target has pitch 0 and no line even while locked. Fill inside a frame colours it on the
// device and leaves it as the current target. Clear then returns to the screen, where the 8×8
// target shows at (4, 4) but not at (9, 4).
TEST_F(CGpuSurfaceTest, RenderTargetsCannotBeLockedAndAreFilledOnTheDevice)
{
    if (IsSkipped())
        return;
    auto target = std::make_shared<CGpuSurface>(renderer);
    ASSERT_FALSE(target->Init(8, 8, ISurface::BITS_32, ISurface::FLAG_RENDER_TARGET));
    EXPECT_EQ(target->GetPitch(), 0);
    target->Lock();
    EXPECT_EQ(target->GetLine(0), nullptr);
    target->Unlock();
    renderer->RenderStart();
    target->Fill(0xFF336699);
    EXPECT_EQ(renderer->GetRenderTarget(), target.get()) << "a filled render target stays the target";
    renderer->Clear();
    auto layer = Layer(target);
    layer->Draw(CMatrix2D(), 255.0f);
    renderer->RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer->Capture(shot);
    EXPECT_EQ(Rgb(*shot, 4, 4), 0x336699u);
    EXPECT_EQ(Rgb(*shot, 9, 4), 0u);
}

TEST_F(CGpuSurfaceTest, ATextureThatCannotBeMadeLeavesTheMessageAndASurfaceThatDoesNothing)
{
    if (IsSkipped())
        return;
    struct Case
    {
        int width, height;
        ISurface::PIXEL_BITS bits;
        int flags;
        const char *code;
    };
    // A side of 20000 is too large for width or height, and a zero size or bits value 7 is
    // rejected. Init returns true each time, with the code placed right after the method name in
    // the message.
    const Case cases[] = {
        {20000, 4, ISurface::BITS_32, 0, "GPU_ERROR_TOO_LARGE"},
        {4, 20000, ISurface::BITS_32, ISurface::FLAG_RENDER_TARGET, "GPU_ERROR_TOO_LARGE"},
        {0, 0, ISurface::BITS_24, 0, "GL_INVALID_VALUE"},
        {4, 4, static_cast<ISurface::PIXEL_BITS>(7), 0, "GL_INVALID_ENUM"},
    };
    for (const Case &c : cases)
    {
        CGpuSurface surface(renderer);
        EXPECT_TRUE(surface.Init(c.width, c.height, c.bits, c.flags));
        const std::string prefix = std::string("..\\..\\..\\Classes\\win32\\graphics\\CGpuSurface(52): "
                                               "tavmere::CGpuSurface::Init() ") +
                                   c.code + " - ";
        EXPECT_EQ(surface.GetLastError().compare(0, prefix.size(), prefix), 0) << surface.GetLastError();
        EXPECT_FALSE(surface.HasTexture());
        // A surface without a texture ignores Lock, Fill and Unlock, and it never gains a texture.
        surface.Lock();
        EXPECT_EQ(surface.GetLine(0), nullptr);
        surface.Fill(0x12345678);
        surface.Unlock();
        EXPECT_EQ(surface.GetTexture(), nullptr);
    }
}

// A render target registers reset callbacks under its own address. Destroying it removes them and,
// when it was the current target, clears the target. Making it again as an ordinary surface
// removes them as well.
TEST_F(CGpuSurfaceTest, ResetCallbacksGoWithTheRenderTarget)
{
    if (IsSkipped())
        return;
    auto target = std::make_shared<CGpuSurface>(renderer);
    ASSERT_FALSE(target->Init(8, 8, ISurface::BITS_32, ISurface::FLAG_RENDER_TARGET));
    const void *key = target.get();
    EXPECT_TRUE(renderer->HasResetCallbacks(key));
    renderer->SetRenderTarget(target.get());
    target.reset();
    EXPECT_FALSE(renderer->HasResetCallbacks(key));
    EXPECT_EQ(renderer->GetRenderTarget(), nullptr) << "a destroyed target is not drawn into";

    // Made again as an ordinary surface, a former render target drops its callbacks too.
    CGpuSurface surface(renderer);
    ASSERT_FALSE(surface.Init(8, 8, ISurface::BITS_32, ISurface::FLAG_RENDER_TARGET));
    ASSERT_FALSE(surface.Init(8, 8, ISurface::BITS_32, 0));
    EXPECT_FALSE(renderer->HasResetCallbacks(&surface));

    // A device reset after all this reaches no destroyed surface.
    uint32_t status = 0x8255;
    renderer->GetDevice()->SetResetStatusQuery([&status]() { return status; });
    renderer->RenderEnd();
    ASSERT_TRUE(renderer->IsDeviceLost());
    status = 0;
    renderer->RenderStart();
    EXPECT_FALSE(renderer->IsDeviceLost());
}

// The renderer was never given a window, so surface Init fails with GPU_ERROR_NO_DEVICE. The
// factory still hands out CGpuSurface objects.
TEST(CGpuSurfaceWithoutDevice, InitFailsWithTheNoDeviceMessage)
{
    auto renderer = std::make_shared<CGpuRenderer>();
    CGpuSurface surface(renderer);
    EXPECT_TRUE(surface.Init(4, 4, ISurface::BITS_32, 0));
    EXPECT_NE(surface.GetLastError().find("GPU_ERROR_NO_DEVICE"), std::string::npos) << surface.GetLastError();
    CGpuSurfaceFactory factory(renderer);
    EXPECT_NE(std::dynamic_pointer_cast<CGpuSurface>(factory.Create()), nullptr);
}
