/*
 * CGraphicsRenderer keeps renderers registered together with their layer and surface factories.
 * Init tries them in registration order and sends every later frame call, size query and factory
 * request to the first that initialises. A fake renderer records each call and fails Init on
 * request, so the tests can check which renderer received what and that a failed one is never
 * called again. CNullRenderer is both a renderer and a surface and is tested separately.
 */
#include "win32/graphics/CGraphicsRenderer.h"
#include "foundation/CPoint.h"
#include "graphics/CSurface.h"
#include "graphics/ILayerFactory.h"
#include "win32/graphics/CNullRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// A renderer that records the calls it receives and fails its initialisation on request.
class CFakeRenderer : public IGraphicsRenderer
{
public:
    // Init returns the fails flag, true meaning failure. Height is half the width so that the
    // chain's forwarding of both sizes can be told apart.
    CFakeRenderer(bool fails, int width) : m_fails(fails), m_width(width) {}
    bool Init(platform::WindowHandle) override
    {
        calls.push_back("Init");
        return m_fails;
    }
    void RenderStart() override { calls.push_back("RenderStart"); }
    void RenderEnd() override { calls.push_back("RenderEnd"); }
    void Clear() override { calls.push_back("Clear"); }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_width / 2; }
    ISurface *GetRenderTarget() override { return &target; }
    void SetRenderTarget(ISurface *) override { calls.push_back("SetRenderTarget"); }
    void Capture(const std::shared_ptr<ISurface> &) override { calls.push_back("Capture"); }

    std::vector<std::string> calls;
    CSurface target;

private:
    bool m_fails;
    int m_width;
};

class CFakeLayerFactory : public ILayerFactory
{
public:
    std::shared_ptr<ILayer> Create() override { return nullptr; }
};

} // namespace

// AddRenderer returns true when any of the three parts is null. Adding the same renderer again
// returns false but adds nothing: the first layer factory stays, and Init reaches the renderer
// only once.
TEST(CGraphicsRenderer, RegistrationRules)
{
    CGraphicsRenderer chain;
    auto renderer = std::make_shared<CFakeRenderer>(false, 800);
    auto layers = std::make_shared<CFakeLayerFactory>();
    auto surfaces = std::make_shared<CSurfaceFactory>();
    EXPECT_TRUE(chain.AddRenderer(nullptr, layers, surfaces));
    EXPECT_TRUE(chain.AddRenderer(renderer, nullptr, surfaces));
    EXPECT_TRUE(chain.AddRenderer(renderer, layers, nullptr));
    EXPECT_FALSE(chain.AddRenderer(renderer, layers, surfaces));
    EXPECT_FALSE(chain.AddRenderer(renderer, std::make_shared<CFakeLayerFactory>(), surfaces)); // kept once
    EXPECT_FALSE(chain.Init(nullptr));
    EXPECT_EQ(chain.GetCurrentIndex(), 0);
    EXPECT_EQ(chain.GetLayerFactory(), layers); // the first registration stays
    EXPECT_EQ(renderer->calls.size(), 1u);
}

// The first renderer fails, so index 1 becomes current and the chain answers with its factories,
// sizes and target. Frame calls reach only that renderer, in the order they were made.
TEST(CGraphicsRenderer, FallsBackToFirstRendererThatInitialises)
{
    CGraphicsRenderer chain;
    auto gpu = std::make_shared<CFakeRenderer>(true, 1024);
    auto gdi = std::make_shared<CFakeRenderer>(false, 800);
    auto gdiLayers = std::make_shared<CFakeLayerFactory>();
    auto gdiSurfaces = std::make_shared<CSurfaceFactory>();
    chain.AddRenderer(gpu, std::make_shared<CFakeLayerFactory>(), std::make_shared<CSurfaceFactory>());
    chain.AddRenderer(gdi, gdiLayers, gdiSurfaces);
    EXPECT_FALSE(chain.Init(nullptr));
    EXPECT_EQ(chain.GetCurrentIndex(), 1);
    EXPECT_EQ(chain.GetCurrentRenderer(), gdi);
    EXPECT_EQ(chain.GetLayerFactory(), gdiLayers);
    EXPECT_EQ(chain.GetSurfaceFactory(), gdiSurfaces);
    EXPECT_EQ(chain.GetWidth(), 800);
    EXPECT_EQ(chain.GetHeight(), 400);
    EXPECT_EQ(chain.GetRenderTarget(), &gdi->target);

    chain.RenderStart();
    chain.Clear();
    chain.SetRenderTarget(nullptr);
    chain.Capture(nullptr);
    chain.RenderEnd();
    const std::vector<std::string> expected = {"Init",    "RenderStart", "Clear", "SetRenderTarget",
                                               "Capture", "RenderEnd"};
    EXPECT_EQ(gdi->calls, expected);
    EXPECT_EQ(gpu->calls, std::vector<std::string>{"Init"}); // a failed renderer is never called again
}

// With nothing registered, or only a failing renderer, Init returns true and the index is -1.
// Every getter then gives null or 0, and frame calls do nothing.
TEST(CGraphicsRenderer, NothingInitialisesOrNothingRegistered)
{
    for (bool registerOne : {false, true})
    {
        CGraphicsRenderer chain;
        auto failing = std::make_shared<CFakeRenderer>(true, 640);
        if (registerOne)
            chain.AddRenderer(failing, std::make_shared<CFakeLayerFactory>(), std::make_shared<CSurfaceFactory>());
        EXPECT_TRUE(chain.Init(nullptr));
        EXPECT_EQ(chain.GetCurrentIndex(), -1);
        EXPECT_EQ(chain.GetCurrentRenderer(), nullptr);
        EXPECT_EQ(chain.GetLayerFactory(), nullptr);
        EXPECT_EQ(chain.GetSurfaceFactory(), nullptr);
        EXPECT_EQ(chain.GetWidth(), 0);
        EXPECT_EQ(chain.GetHeight(), 0);
        EXPECT_EQ(chain.GetRenderTarget(), nullptr);
        chain.RenderStart();
        chain.Clear();
        chain.RenderEnd();
        chain.Capture(std::make_shared<CSurface>());
        EXPECT_EQ(failing->calls.size(), registerOne ? 1u : 0u);
    }
}

// CNullRenderer is also a CSurface, and its sizes come from that surface, here 4×2. Clear through
// the renderer interface acts only on a render target; through the surface interface it also
// clears the target, to 0, while the renderer's own pixels stay.
TEST(CNullRenderer, ClearsOnlyItsRenderTarget)
{
    CNullRenderer renderer;
    ASSERT_FALSE(renderer.Init(nullptr));
    ASSERT_FALSE(renderer.CSurface::Init(4, 2, ISurface::BITS_32, 0));
    renderer.Fill(0x11223344);
    EXPECT_EQ(renderer.GetWidth(), 4);
    EXPECT_EQ(renderer.GetHeight(), 2);
    EXPECT_EQ(renderer.GetRenderTarget(), nullptr);
    static_cast<IGraphicsRenderer &>(renderer).Clear(); // no target: nothing happens

    CSurface target;
    target.Init(3, 3, ISurface::BITS_32, 0);
    target.Fill(0xFFFFFFFF);
    renderer.SetRenderTarget(&target);
    EXPECT_EQ(renderer.GetRenderTarget(), &target);
    static_cast<ISurface &>(renderer).Clear(); // as a surface it clears the target too
    EXPECT_EQ(target.GetPixel(CPoint(2, 2)), 0u);
    EXPECT_EQ(renderer.GetPixel(CPoint(3, 1)), 0x11223344u); // its own pixels stay

    // With itself as the target, Clear and the other frame calls must return without recursing;
    // the test passes by reaching its end.
    renderer.SetRenderTarget(&renderer); // itself as target must not recurse
    static_cast<IGraphicsRenderer &>(renderer).Clear();
    renderer.Capture(std::make_shared<CSurface>());
    renderer.RenderStart();
    renderer.RenderEnd();
}
