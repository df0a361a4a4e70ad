// The stage on the software renderer: the rule mask, construction, the layout with its bands and mouse mapping,
// fade and rule transitions in captured frames, the flip, screenshots and layer deletion.
#include "StageTestSupport.h"

#include "foundation/StringUtil.h"
#include "graphics/CPng.h"
#include "graphics/ILayer.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CDialog.h"

#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

// Colours as 32-bit values with the alpha byte on top, each fully opaque.
constexpr uint32_t RED = 0xffff0000u, BLUE = 0xff0000ffu, GREEN = 0xff00ff00u;

// A 256 x 1 rule whose byte is its column, and a mask of the same size.
struct RuleRow
{
    // The rule row holds bytes 0 to 255, so a column's index is its rule byte. The mask is filled
    // with 7 or 0x11223344 so that a pixel ComputeRuleMask left untouched can be recognised.
    RuleRow(ISurface::PIXEL_BITS maskBits)
    {
        rule.Init(256, 1, ISurface::BITS_8, 0);
        for (int x = 0; x < 256; ++x)
            rule.GetLine(0)[x] = uint8_t(x);
        mask.Init(256, 1, maskBits, 0);
        mask.Fill(maskBits == ISurface::BITS_8 ? 7u : 0x11223344u);
    }
    // Reads the mask at column r. For one-byte pixels that is the byte itself; otherwise it is the
    // fourth byte of a four-byte pixel, which the 32-bit test below treats as alpha.
    int At(int r) { return mask.GetBytesPerPixel() == 1 ? mask.GetLine(0)[r] : mask.GetLine(0)[4 * r + 3]; }
    CSurface rule;
    CSurface mask;
};

TEST(RuleMask, ValuesFollowTheRuleByteAroundTheTransitionValue)
{
    struct Case
    {
        int value, vagueness, rule, mask;
    };
    // Traced through the formula: rule 69 gives (132 - 69) x 256 / 64 = 252, while rule 68 would
    // give 256, which is held at 255. With vagueness 1 the span is 2, so rule 100 gives 1 x 256 /
    // 2 = 128.
    const Case cases[] = {
        // A hard edge: a rule byte equal to the value is already through.
        {128, 0, 0, 255},
        {128, 0, 128, 255},
        {128, 0, 129, 0},
        {128, 0, 255, 0},
        // A soft edge of 32 around 100: floor((132 - r) x 256 / 64).
        {100, 32, 68, 255},
        {100, 32, 69, 252},
        {100, 32, 100, 128},
        {100, 32, 131, 4},
        {100, 32, 132, 0},
        {100, 1, 100, 128},
        // Script values far outside the byte range neither overflow nor wrap.
        {2000000000, 2000000000, 255, 255},
        {-2000000000, 2000000000, 0, 0},
    };
    for (const Case &c : cases)
    {
        // Each case gets a fresh row, so nothing carries over from the case before.
        RuleRow row(ISurface::BITS_8);
        CStage::ComputeRuleMask(row.mask, row.rule, c.value, c.vagueness);
        EXPECT_EQ(row.At(c.rule), c.mask) << "value " << c.value << " vagueness " << c.vagueness << " rule " << c.rule;
    }
}

TEST(RuleMask, TheTweensCourseRunsFromNothingToEverythingAndNeverBack)
{
    // For each vagueness the value runs its whole course, from -vagueness to 255 + vagueness, and
    // every column is checked at every step.
    for (int vagueness : {0, 1, 7, 32, 100})
    {
        // Starting at -1 lets the first value pass the never-back check in every column.
        std::vector<int> previous(256, -1);
        for (int value = -vagueness; value <= 255 + vagueness; ++value)
        {
            RuleRow row(ISurface::BITS_8);
            CStage::ComputeRuleMask(row.mask, row.rule, value, vagueness);
            for (int r = 0; r < 256; ++r)
            {
                // At the start every column is closed. The exception is a hard edge, where value 0
                // already equals rule byte 0.
                if (value == -vagueness)
                {
                    // A hard edge lets rule byte 0 through at once.
                    ASSERT_EQ(row.At(r), vagueness == 0 && r == 0 ? 255 : 0) << "vagueness " << vagueness;
                }
                if (value == 255 + vagueness)
                {
                    ASSERT_EQ(row.At(r), 255) << "at the end everything does, vagueness " << vagueness;
                }
                // A column, once opened, never closes again as the value grows.
                ASSERT_GE(row.At(r), previous[r]) << "rule " << r << " value " << value;
                // Darker rule bytes are never behind brighter ones.
                if (r > 0)
                {
                    ASSERT_LE(row.At(r), row.At(r - 1));
                }
                previous[r] = row.At(r);
            }
        }
    }
}

TEST(RuleMask, A32BitMaskTakesOnlyAlphaAndOtherFormatsAreLeftAlone)
{
    // With value 100 and vagueness 32, column 100 gets 0x80, column 0 gets 0xff and column 255
    // gets 0. Only the top byte of each pixel changes.
    RuleRow wide(ISurface::BITS_32);
    CStage::ComputeRuleMask(wide.mask, wide.rule, 100, 32);
    EXPECT_EQ(wide.mask.GetPixel(CPoint(100, 0)), 0x80223344u);
    EXPECT_EQ(wide.mask.GetPixel(CPoint(0, 0)), 0xff223344u);
    EXPECT_EQ(wide.mask.GetPixel(CPoint(255, 0)), 0x00223344u);

    // A 24-bit mask has no alpha to write, so its fill stays as it was.
    RuleRow opaque(ISurface::BITS_24);
    CStage::ComputeRuleMask(opaque.mask, opaque.rule, 100, 32);
    EXPECT_EQ(opaque.mask.GetPixel(CPoint(0, 0)), 0x11223344u);

    // A rule smaller than the mask is not read past its end.
    CSurface small;
    // The 10-column rule is shorter than the 256-column mask, and the mask is left unchanged, even
    // at column 0, which the rule does cover.
    small.Init(10, 1, ISurface::BITS_8, 0);
    RuleRow row(ISurface::BITS_8);
    CStage::ComputeRuleMask(row.mask, small, 100, 32);
    EXPECT_EQ(row.At(0), 7);
}

using StageTest = StageFixture;

TEST_F(StageTest, ConstructionOnTheSoftwareRenderer)
{
    // Forced by the switch; and, without forcing, on a window that cannot carry OpenGL the chain falls back.
    m_forceSoftware = false;
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    // An "fsr" application argument forces the software renderer.
    board.SetMap("ApplicationArguments", {{"fsr", ""}});
    MakeStage(320, 200, 0, 0);
    EXPECT_TRUE(m_stage->IsSoftwareRenderer());
    // The stage, its window and the input singleton are dropped before the next MakeStage, in the
    // order every test here uses between stages.
    m_stage.reset();
    m_window.reset();
    CInput::ReleaseInstance();
    // With the arguments emptied nothing forces software. The window is not made for OpenGL, so
    // the renderer chain still ends on software.
    board.SetMap("ApplicationArguments", {});
    MakeStage(320, 200, 0, 0);
    EXPECT_TRUE(m_stage->IsSoftwareRenderer());
    // A game size of 0 x 0 takes the back buffer's 320 x 200.
    EXPECT_EQ(m_stage->GetScreenWidth(), 320) << "a width of 0 is the back buffer's";
    EXPECT_EQ(m_stage->GetScreenHeight(), 200);
    // The prepared picture and the rule surface follow the screen size. The picture is 24-bit; the
    // mask and the rule are 8-bit.
    ISurface &prepared = *m_stage->GetTransitionLayer()->GetSurface();
    EXPECT_EQ(prepared.GetPixelBits(), ISurface::BITS_24);
    EXPECT_EQ(prepared.GetWidth(), 320);
    ASSERT_TRUE(m_stage->GetTransitionMask());
    EXPECT_EQ(m_stage->GetTransitionMask()->GetPixelBits(), ISurface::BITS_8);
    EXPECT_EQ(m_stage->GetRuleSurface()->GetPixelBits(), ISurface::BITS_8);
    EXPECT_EQ(m_stage->GetRuleSurface()->GetHeight(), 200);
    EXPECT_EQ(m_stage->GetTransitionState(), CStage::TRANSITION_NONE);
    // A new stage starts with no transition, vagueness 32, a full redraw pending and an empty
    // root.
    EXPECT_EQ(m_stage->GetTransitionVagueness(), 32);
    EXPECT_TRUE(m_stage->GetFullRedraw());
    EXPECT_TRUE(m_stage->GetRootLayerSet()->GetChildren().empty());
    EXPECT_FLOAT_EQ(m_stage->GetScreenScale(), 1.0f);
}

TEST_F(StageTest, WithoutAWindowNoRendererStartsAndNothingIsMade)
{
    // A null window gives a stage with neither a renderer nor a root layer set.
    CStage stage(nullptr);
    EXPECT_FALSE(stage.HasRenderer());
    EXPECT_FALSE(stage.GetRootLayerSet());
    // The passes and the layout do nothing rather than fail.
    stage.Update();
    stage.Draw();
    stage.UpdateLayout();
    stage.Flip();
    EXPECT_EQ(stage.CaptureScreen(10, 10), nullptr);
}

// One layout case holds the client and game sizes, side-cut, the expected scale and offsets, and
// whether bands show. When they do, it also holds the band surface's size and the second band's
// top-left corner.
struct LayoutCase
{
    const char *name;
    int clientWidth, clientHeight, gameWidth, gameHeight;
    bool sideCut;
    float scale, offsetX, offsetY;
    bool bands;
    int bandWidth, bandHeight, secondLeft, secondTop;
};

TEST_F(StageTest, LayoutPlacesTheGameScreenAndItsBands)
{
    // Without side-cut the smaller ratio is the scale and the game is centred: 800 x 600 in 1000 x
    // 600 has scale 1 and offset (1000 - 800) / 2 = 100. Side-cut takes the larger ratio, 1.25,
    // centring 750 rows in 600 at -75. 999 x 750 fits at 0.8, 799.2 wide, with offset 100.4 and
    // bands of 100. At 799 wide the offset is 100.5, the bands are 101 and the second band starts
    // at 899.
    const LayoutCase cases[] = {
        {"same size", 800, 600, 800, 600, false, 1.0f, 0, 0, false, 0, 0, 0, 0},
        {"bands left and right", 1000, 600, 800, 600, false, 1.0f, 100, 0, true, 100, 600, 900, 0},
        {"side-cut fills the width", 1000, 600, 800, 600, true, 1.25f, 0, -75, false, 0, 0, 0, 0},
        {"twice the size", 1600, 1200, 800, 600, false, 2.0f, 0, 0, false, 0, 0, 0, 0},
        {"bands above and below", 800, 800, 800, 600, false, 1.0f, 0, 100, true, 800, 100, 0, 700},
        {"band of 100.4 pixels", 1000, 600, 999, 750, false, 0.8f, 100.4f, 0, true, 100, 600, 900, 0},
        {"band of 100.5 pixels", 1000, 600, 799, 600, false, 1.0f, 100.5f, 0, true, 101, 600, 899, 0},
    };
    for (const LayoutCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeStage(c.clientWidth, c.clientHeight, c.gameWidth, c.gameHeight, c.sideCut);
        EXPECT_FLOAT_EQ(m_stage->GetScreenScale(), c.scale);
        EXPECT_NEAR(m_stage->GetScreenOffsetX(), c.offsetX, 1e-3);
        EXPECT_NEAR(m_stage->GetScreenOffsetY(), c.offsetY, 1e-3);
        float x, y;
        m_stage->GetScreenMatrix().TransformPoint(10, 20, x, y);
        EXPECT_NEAR(x, c.offsetX + 10 * c.scale, 1e-3) << "the screen matrix scales, then moves";
        EXPECT_NEAR(y, c.offsetY + 20 * c.scale, 1e-3);
        EXPECT_EQ(m_stage->GetSideBand(0)->GetVisible(), c.bands);
        EXPECT_EQ(m_stage->GetSideBand(1)->GetVisible(), c.bands);
        // Band geometry is checked only when bands show, and the first band sits at the window's
        // top-left corner.
        if (c.bands)
        {
            EXPECT_EQ(m_stage->GetSideBandSurface()->GetWidth(), c.bandWidth);
            EXPECT_EQ(m_stage->GetSideBandSurface()->GetHeight(), c.bandHeight);
            EXPECT_EQ(m_stage->GetSideBand(0)->GetX(), 0);
            EXPECT_EQ(m_stage->GetSideBand(0)->GetY(), 0);
            EXPECT_EQ(m_stage->GetSideBand(1)->GetX(), c.secondLeft);
            EXPECT_EQ(m_stage->GetSideBand(1)->GetY(), c.secondTop);
        }
        // Torn down so that the next case's MakeStage builds a new stage, window and input.
        m_stage.reset();
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

TEST_F(StageTest, WindowPositionsMapToGamePositionsUpToTheBandEdges)
{
    // A client-area position and the game position it should map to.
    struct Click
    {
        int clientX, clientY, gameX, gameY;
    };
    struct Case
    {
        const char *name;
        bool sideCut;
        std::vector<Click> clicks;
    };
    // 800 x 600 in 1000 x 600: bands of 100 at the sides, or with side-cut a scale of 1.25 and 75 pixels cut off
    // at the top and the bottom.
    const Case cases[] = {
        {"bands", false, {{100, 0, 0, 0}, {99, 0, -1, 0}, {899, 599, 799, 599}, {900, 300, 800, 300}}},
        {"side-cut", true, {{0, 0, 0, 60}, {999, 599, 799, 539}, {500, 300, 400, 300}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeStage(1000, 600, 800, 600, c.sideCut);
        for (const Click &click : c.clicks)
        {
            // Positions map as (client - offset) / scale. With side-cut, y 0 gives 75 / 1.25 = 60
            // and y 599 gives 674 / 1.25 = 539.2, which is kept as 539. With bands, x 99 gives -1:
            // outside the game, and not clamped.
            Mouse(click.clientX, click.clientY, false);
            const CPoint game = m_input->GetMousePosition();
            EXPECT_EQ(game.GetX(), click.gameX) << "client x " << click.clientX;
            EXPECT_EQ(game.GetY(), click.gameY) << "client y " << click.clientY;
        }
        m_stage.reset();
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

TEST_F(StageTest, BandsAreBlackOrTiledFromTheSidePictureAndCoverTheWindowOutsideTheGame)
{
    struct Case
    {
        // The side picture's name and the expected colours at the left band's first two pixels and
        // at the right band's first.
        const char *picture;
        uint32_t left0, left1, right0;
    };
    // side.png is 2 x 1: green, then blue; every band row repeats it from the band's own left edge. grey.png is a
    // grey picture of two levels, tiled in its greys.
    const Case cases[] = {{"missing.png", 0x000000u, 0x000000u, 0x000000u},
                          {"side.png", 0x00ff00u, 0x0000ffu, 0x00ff00u},
                          {"grey.png", 0x303030u, 0xc0c0c0u, 0x303030u}};
    // The pictures are made in memory and written as PNG files to the test directory, so the stage
    // can find them by name. missing.png is never written, which leaves the bands black.
    auto side = std::make_shared<CSurface>();
    side->Init(2, 1, ISurface::BITS_24, 0);
    reinterpret_cast<uint32_t *>(side->GetLine(0))[0] = GREEN;
    reinterpret_cast<uint32_t *>(side->GetLine(0))[1] = BLUE;
    auto grey = std::make_shared<CSurface>();
    grey->Init(2, 1, ISurface::BITS_8, 0);
    grey->GetLine(0)[0] = 0x30;
    grey->GetLine(0)[1] = 0xc0;
    for (const auto &picture : {std::make_pair("side.png", side), std::make_pair("grey.png", grey)})
    {
        CPng::COutputBuffer png;
        // Encode returns false on success here.
        ASSERT_FALSE(CPng().Encode(picture.second, png, -1));
        m_directory.Write(picture.first, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
    }
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.picture);
        // The side picture is set before the stage is made for each case.
        CDynamicVariables::GetInstance()->SetString("ini.SidePicture", c.picture);
        MakeStage(1000, 600, 800, 600);
        m_stage->GetRootLayerSet()->SetChild("bg", Solid(800, 600, RED));
        m_stage->GetRootLayerSet()->CommitBack();
        ISurface &frame = Frame();
        EXPECT_EQ(Rgb(frame, 0, 0), c.left0);
        EXPECT_EQ(Rgb(frame, 1, 599), c.left1);
        // Between the bands the game's red shows, from column 100 to 899.
        EXPECT_EQ(Rgb(frame, 100, 0), 0xff0000u);
        EXPECT_EQ(Rgb(frame, 899, 599), 0xff0000u);
        EXPECT_EQ(Rgb(frame, 900, 300), c.right0);
        m_stage.reset();
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

TEST_F(StageTest, FadeShowsThePreparedPictureWithTheTransitionLayersAlpha)
{
    MakeStage(64, 32, 64, 32);
    PrepareBlueOverRed();
    CheckFadeMoments();
    // Once CheckFadeMoments is done the transition has ended and a full redraw is pending again.
    EXPECT_EQ(m_stage->GetTransitionState(), CStage::TRANSITION_NONE);
    EXPECT_TRUE(m_stage->GetFullRedraw());
}

TEST_F(StageTest, RuleTransitionRevealsTheDarkestRuleBytesFirst)
{
    MakeStage(256, 16, 256, 16);
    PrepareBlueOverRed();
    CheckRuleMoments();
}

TEST_F(StageTest, APreparedPictureIsDrawnAgainOnlyWhenItMayHaveChanged)
{
    MakeStage(32, 16, 32, 16);
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
    PrepareBlueOverRed();
    m_stage->SetTransitionState(CStage::TRANSITION_FADE);
    // The first frame of the fade draws the prepared picture, blue over red, and clears the
    // full-redraw request.
    EXPECT_EQ(Rgb(Frame(), 5, 5), 0x0000ffu);
    EXPECT_FALSE(m_stage->GetFullRedraw());

    // A change of the prepared tree without a redraw request keeps the picture already prepared.
    root->SetChild("bg", Solid(32, 16, GREEN));
    EXPECT_EQ(Rgb(Frame(), 5, 5), 0x0000ffu);
    // Only the redraw request makes the green background show.
    m_stage->SetFullRedraw(true);
    EXPECT_EQ(Rgb(Frame(), 5, 5), 0x00ff00u);
}

TEST_F(StageTest, ARuleTransitionWithoutAMaskFadesOverTheSameCourse)
{
    MakeStage(32, 16, 32, 16);
    PrepareBlueOverRed();
    // As when the mask could be made in neither format.
    const_cast<std::shared_ptr<ISurface> &>(m_stage->GetTransitionMask()).reset();
    m_stage->SetTransitionState(CStage::TRANSITION_RULE);
    m_stage->SetTransitionVagueness(32);
    struct Moment
    {
        int value, blue;
    };
    // Without a mask, the value's course from -32 to 287 maps to alpha as (value + 32) x 255 /
    // 319, which gives 0, 127 and 255.
    for (const Moment &m : {Moment{-32, 0}, Moment{127, 127}, Moment{287, 255}})
    {
        m_stage->SetTransitionValue(m.value);
        EXPECT_NEAR(Channel(Rgb(Frame(), 5, 5), 0), m.blue, 2) << "value " << m.value;
    }
    // At value 0 the layer's alpha is about 26, from (0 + 32) x 255 / 319. The flip then puts it
    // back to 255.
    m_stage->SetTransitionValue(0);
    Frame();
    m_stage->Flip();
    EXPECT_EQ(m_stage->GetTransitionLayer()->GetAlpha(), 255) << "the next fade starts from a whole layer";
}

TEST_F(StageTest, TheTreeStandsStillDuringATransitionAndFlipCommitsEvenWithoutOne)
{
    MakeStage(64, 32, 64, 32);
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
    // A 20 x 20 button at 10, 5, so the press at 15, 10 lands inside it.
    std::shared_ptr<CTavmereLayer> button = Solid(20, 20, RED, 10, 5);
    int clicks = 0;
    button->SetEventHandler(ILayer::CLICK, [&clicks] { ++clicks; });
    root->SetChild("button", button);
    root->CommitBack();

    m_stage->SetTransitionState(CStage::TRANSITION_FADE);
    // A press during the fade reaches no layer. The release and the flip end the transition, after
    // which the next press clicks.
    Mouse(15, 10, true);
    m_stage->Update();
    EXPECT_EQ(clicks, 0) << "no layer event while a transition runs";
    Mouse(15, 10, false);
    m_stage->Flip();
    Mouse(15, 10, true);
    m_stage->Update();
    EXPECT_EQ(clicks, 1);

    // A flip with nothing running still shows what was prepared.
    m_stage->SetFullRedraw(false);
    root->SetChild("later", Solid(4, 4, BLUE));
    // SetChild goes to the back tree, so the committed children show no "later" until the flip
    // commits it.
    EXPECT_EQ(root->GetChildren().count("later"), 0u);
    m_stage->Flip();
    EXPECT_EQ(root->GetChildren().count("later"), 1u);
    // The flip also asks for a full redraw.
    EXPECT_TRUE(m_stage->GetFullRedraw());
}

TEST_F(StageTest, ScreenshotsLeaveTheBandsOutAndReadOnlyWhatWasCaptured)
{
    MakeStage(1000, 600, 800, 600);
    EXPECT_EQ(m_stage->CaptureScreen(80, 60), nullptr) << "nothing captured yet";
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
    root->SetChild("bg", Solid(800, 600, RED));
    root->CommitBack();
    Frame();
    // The 800 x 600 game between 100-pixel bands is shrunk to 80 x 60. All four corners are red,
    // so no band went in.
    std::shared_ptr<ISurface> picture = m_stage->CaptureScreen(80, 60);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetPixelBits(), ISurface::BITS_24);
    EXPECT_EQ(picture->GetWidth(), 80);
    for (CPoint p : {CPoint(0, 0), CPoint(79, 0), CPoint(0, 59), CPoint(79, 59)})
        EXPECT_TRUE(Near(Rgb(*picture, p.GetX(), p.GetY()), 0xff0000u)) << p.GetX() << "," << p.GetY();
    m_stage.reset();
    m_window.reset();
    CInput::ReleaseInstance();

    // Side-cut: the game screen's top and bottom 60 game rows were never shown, so 6 of the picture's 60 rows at
    // either end stay black and only the captured frame is read.
    MakeStage(1000, 600, 800, 600, true);
    // Green fills game rows 0 to 299 and blue rows 300 to 599. Picture rows 6 and 53 lie on the
    // edges and are not checked.
    m_stage->GetRootLayerSet()->SetChild("top", Solid(800, 300, GREEN));
    m_stage->GetRootLayerSet()->SetChild("bottom", Solid(800, 300, BLUE, 0, 300));
    m_stage->GetRootLayerSet()->CommitBack();
    Frame();
    picture = m_stage->CaptureScreen(80, 60);
    ASSERT_TRUE(picture);
    EXPECT_EQ(Rgb(*picture, 40, 0), 0x000000u);
    EXPECT_EQ(Rgb(*picture, 40, 5), 0x000000u);
    EXPECT_TRUE(Near(Rgb(*picture, 40, 7), 0x00ff00u));
    EXPECT_TRUE(Near(Rgb(*picture, 40, 52), 0x0000ffu));
    EXPECT_EQ(Rgb(*picture, 40, 54), 0x000000u);
    EXPECT_EQ(Rgb(*picture, 40, 59), 0x000000u);
}

TEST_F(StageTest, MessageLayersAreMadeOnFirstSelectionAndMoveInAndOutOfTheTree)
{
    MakeStage(64, 32, 64, 32);
    CStage::MessageLayerMap &layers = m_stage->GetMessageLayers();
    ASSERT_EQ(layers.size(), 1u) << "the default message layer exists from the start";
    EXPECT_FALSE(layers.at("").attached);
    EXPECT_EQ(m_stage->GetCurrentMessageLayer(), layers.at("").layer);
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
    // The node that shows a message layer in the tree, or null.
    auto shown = [&root](const std::string &name) -> std::shared_ptr<IDisplayObject> {
        auto node = std::dynamic_pointer_cast<CTavmereLayer>(root->GetChild(name));
        return node ? node->GetBackProperties() : nullptr;
    };

    // Set before the selections so that the layers they make take UTF-8.
    m_stage->SetCharset(CHARSET::UTF8);
    // In the calls below, mode 0 leaves a layer where it is, -1 keeps it out of the tree and 1
    // puts it in. Selecting a name for the first time makes its layer.
    m_stage->SelectMessageLayer("a", 0);
    m_stage->SelectMessageLayer("b", -1);
    EXPECT_FALSE(layers.at("a").attached);
    EXPECT_FALSE(layers.at("b").attached);
    EXPECT_EQ(layers.at("b").layer->GetCharset(), CHARSET::UTF8) << "new layers take the stage's character set";
    EXPECT_EQ(m_stage->GetCurrentMessageLayer(), layers.at("b").layer);

    m_stage->SelectMessageLayer("c", 1);
    ASSERT_TRUE(layers.at("c").attached);
    const std::shared_ptr<CLinkableTextLayer> first = layers.at("c").layer;
    EXPECT_EQ(shown("c"), first);
    // The node an attached layer gets in the root is fixed.
    EXPECT_TRUE(std::dynamic_pointer_cast<CTavmereLayer>(root->GetChild("c"))->IsFixed());

    m_stage->SelectMessageLayer("c", 0);
    EXPECT_TRUE(layers.at("c").attached) << "mode 0 leaves the layer where it is";
    EXPECT_EQ(layers.at("c").layer, first);

    // Attaching a layer that is already in the tree replaces it with a copy, which becomes the
    // current layer.
    m_stage->SelectMessageLayer("c", 1);
    const std::shared_ptr<CLinkableTextLayer> second = layers.at("c").layer;
    EXPECT_NE(second, first) << "attached again: a copy of itself";
    EXPECT_EQ(shown("c"), second);
    EXPECT_EQ(m_stage->GetCurrentMessageLayer(), second);

    // Detaching also gives the name a new layer and removes its node from the root.
    m_stage->SelectMessageLayer("c", -1);
    EXPECT_FALSE(layers.at("c").attached);
    EXPECT_NE(layers.at("c").layer, second);
    EXPECT_FALSE(root->GetChild("c"));

    const std::shared_ptr<CLinkableTextLayer> a = layers.at("a").layer;
    // "a" was made beside the tree, so mode 1 moves that very layer in.
    m_stage->SelectMessageLayer("a", 1);
    EXPECT_EQ(layers.at("a").layer, a) << "a layer beside the tree goes in as it is";
    EXPECT_EQ(shown("a"), a);
}

TEST_F(StageTest, MessageLayersBesideTheTreeDrawAboveTheTransitionAndAttachedOnesInTheirPlace)
{
    MakeStage(64, 32, 64, 32);
    PrepareBlueOverRed();
    // The glyph after the (empty) text shows where the message layer is drawn.
    std::shared_ptr<CTavmereLayer> glyph = Solid(8, 8, GREEN);
    m_stage->SetEndGlyph(glyph);
    m_stage->SetTransitionState(CStage::TRANSITION_FADE);
    // With the transition layer fully opaque the frame shows the prepared blue. The green glyph at
    // 2, 2 over it shows that the message layer is drawn above.
    m_stage->GetTransitionLayer()->SetAlpha(255);
    ISurface &above = Frame();
    EXPECT_TRUE(Near(Rgb(above, 2, 2), 0x00ff00u)) << "over the transition layer";
    EXPECT_TRUE(Near(Rgb(above, 20, 20), 0x0000ffu));
    m_stage->Flip();

    // Inside the tree the layer "" lies under "bg".
    m_stage->SelectMessageLayer("", 1);
    m_stage->SetEndGlyph(glyph);
    m_stage->GetRootLayerSet()->CommitBack();
    EXPECT_TRUE(Near(Rgb(Frame(), 2, 2), 0x0000ffu));
    // "top" is a new layer, so it is given the glyph after it is selected.
    m_stage->SelectMessageLayer("top", 1);
    m_stage->SetEndGlyph(glyph);
    m_stage->GetRootLayerSet()->CommitBack();
    EXPECT_TRUE(Near(Rgb(Frame(), 2, 2), 0x00ff00u)) << "a layer named after bg lies over it";
}

TEST_F(StageTest, DeletingALayerRemovesEverythingBelowItAndNamesIt)
{
    MakeStage(64, 32, 64, 32);
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
    root->SetChild("ui.button", Solid(4, 4, RED));
    root->SetChild("ui.frame.icon", Solid(4, 4, RED));
    root->SetChild("bg", Solid(4, 4, RED));
    root->CommitBack();
    std::vector<std::string> deleted;
    // Deleting "ui" names it, its children and the "ui.frame" node that the dotted name
    // "ui.frame.icon" made, each parent before its children.
    m_stage->DeleteLayer("ui", &deleted);
    EXPECT_EQ(deleted, (std::vector<std::string>{"ui", "ui.button", "ui.frame", "ui.frame.icon"}));
    EXPECT_FALSE(root->GetChild("ui"));
    EXPECT_TRUE(root->GetChild("bg"));
    // A null list is accepted when the names are not needed.
    m_stage->DeleteLayer("bg", nullptr);
    EXPECT_FALSE(root->GetChild("bg"));
}

// The engine's own controls are no system windows: the stage paints them over everything else in its frame.
TEST_F(StageTest, AnOpenInputDialogIsDrawnOverThePicture)
{
    MakeStage(640, 480, 640, 480);
    m_stage->GetRootLayerSet()->SetChild("bg", Solid(640, 480, RED));
    m_stage->GetRootLayerSet()->CommitBack();
    EXPECT_EQ(Rgb(Frame(), 320, 240), 0xff0000u);

    CDialog dialog;
    // Show is expected to return 0. The empty callback plays no part in this test.
    ASSERT_EQ(dialog.Show(m_window->GetHwnd(), "Name", "Your name?", true, true, [](bool, const std::string &) {}), 0);
    EXPECT_NE(Rgb(Frame(), 320, 240), 0xff0000u) << "the dialog covers the middle of the screen";
    EXPECT_EQ(Rgb(Frame(), 5, 5), 0xff0000u) << "and leaves the rest of the picture as it was";
}

} // namespace
} // namespace test
} // namespace tavmere
