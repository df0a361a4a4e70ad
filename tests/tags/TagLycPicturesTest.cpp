// Pictures that "lyc" shows, read back from captured frames of both renderers: grey pictures of every bit depth
// shown in their greys and taking what a colour picture takes, layers placed at negative positions, the pictures
// that are refused with their reason and no layer, grey pictures' layers sharing one colour copy, and a missing
// picture told once a place and shown once written.
#include "LayerTestSupport.h"

#include "graphics/JpegWriter.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";

std::string ReadFixture(const std::string &name)
{
    std::ifstream in(std::string(TAVMERE_TEST_SOURCE_DIR) + "/graphics/images/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BigEndian(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Bytes of a PNG chunk: length, type, data and the CRC of type and data.
std::string Chunk(const std::string &type, const std::string &data)
{
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : body)
    {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    return BigEndian(uint32_t(data.size())) + body + BigEndian(crc);
}

// The signature and a header chunk of the size, depth and colour type, then an empty end: enough for the header to
// be judged.
std::string PngHeader(uint32_t width, uint32_t height, int depth, int colourType)
{
    const std::string ihdr = BigEndian(width) + BigEndian(height) + std::string{char(depth), char(colourType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IEND", "");
}

class TagLycPicturesTest : public LayerTagTest
{
protected:
    // Boots the scenario on the software or the GPU renderer; false when the GPU renderer cannot start here (the
    // caller skips, unless OpenGL is required).
    bool BootIn(bool gpu, const std::string &main)
    {
        if (gpu)
            return BootOnGpu(main);
        Boot(main);
        return true;
    }

    // Runs check on the scenario booted in each renderer in turn: the software one, then the GPU one where OpenGL
    // starts.
    template <typename Check> void InEachRenderer(const std::string &main, Check check)
    {
        for (bool gpu : {false, true})
        {
            SCOPED_TRACE(gpu ? "GPU renderer" : "software renderer");
            if (BootIn(gpu, main))
                check();
            else if (IsGpuRequired())
                ADD_FAILURE() << "OpenGL is required here";
            Shutdown();
        }
    }

    // The frame drawn and captured.
    ISurface &Screen()
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        return *Stage().GetScreenshotSurface();
    }

    // A colour picture (BITS_24) whose pixel (x, y) is colour(x, y) as 0xRRGGBB, written as a PNG.
    template <typename Colour> void WritePattern(const std::string &name, int width, int height, Colour colour)
    {
        auto surface = std::make_shared<CSurface>();
        surface->Init(width, height, ISurface::BITS_24, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t c = colour(x, y) | 0xff000000u;
                std::memcpy(surface->GetLine(y) + 4 * x, &c, 4);
            }
        CPng::COutputBuffer png;
        ASSERT_FALSE(CPng().Encode(surface, png, -1));
        m_directory.Write(name, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
    }

    // A grey 8-bit PNG whose pixel (x, y) is grey(x, y).
    template <typename Grey> void WriteGrey(const std::string &name, int width, int height, Grey grey)
    {
        auto surface = std::make_shared<CSurface>();
        surface->Init(width, height, ISurface::BITS_8, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                surface->GetLine(y)[x] = uint8_t(grey(x, y));
        CPng::COutputBuffer png;
        ASSERT_FALSE(CPng().Encode(surface, png, -1));
        m_directory.Write(name, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
    }
};

TEST_F(TagLycPicturesTest, GreyPicturesOfEveryDepthShowTheirGreys)
{
    // The fixtures' .raw files hold the greys the decoders give (for 1, 2, 4 and 8 bits the same bytes ImageMagick
    // gives; 16-bit greys keep their high byte, a JPEG's levels are libjpeg's).
    const struct
    {
        const char *file;
        int width, height;
    } cases[] = {{"grey1.png", 7, 5}, {"grey2.png", 7, 5},  {"grey4.png", 7, 5},
                 {"grey8.png", 7, 5}, {"grey16.png", 7, 5}, {"mask.jpg", 37, 21}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string raw = ReadFixture(std::string(c.file) + ".raw");
        ASSERT_EQ(raw.size(), size_t(c.width * c.height));
        InEachRenderer("[lyc id=p file=" + std::string(c.file) + "][lyprop id=p left=11 top=13][flip]\n[stop]\n", [&] {
            m_directory.Write(c.file, ReadFixture(c.file));
            Frame();
            ASSERT_TRUE(Layer("p"));
            ISurface &screen = Screen();
            int wrong = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                {
                    const uint32_t grey = uint8_t(raw[size_t(y * c.width + x)]);
                    const uint32_t got = Rgb(screen, 11 + x, 13 + y);
                    if (got != grey * 0x010101u && wrong++ < 3)
                        ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " for grey " << grey;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(Rgb(screen, 10, 13), 0u);
            EXPECT_EQ(Rgb(screen, 11 + c.width, 13 + c.height - 1), 0u);
            EXPECT_THAT(LinesWith("[lyc"), IsEmpty());
        });
    }
}

TEST_F(TagLycPicturesTest, AGreyPictureTakesWhatItsColourTwinTakes)
{
    // The left half of the screen shows the grey picture, the right half its twin, an RGB picture of the same greys,
    // over the same background: every pixel of the two halves must agree.
    const struct
    {
        const char *name;
        std::string properties;
        std::string tween;
    } cases[] = {
        {"as it is", "", ""},
        {"half opaque", " alpha=128", ""},
        {"added", " layermode=add", ""},
        {"multiplied", " layermode=multiply alpha=200", ""},
        {"screened", " layermode=screen", ""},
        {"scaled and turned", " xscale=170 yscale=60 rotate=33", ""},
        {"mirrored and clipped", " reversex=1 clip=3,4,30,20", ""},
        {"through a mask", "", ""},
        {"in a tween", "", " param=rotate from=0 to=90 time=1000 ease=inquad"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool masked = std::string(c.name) == "through a mask";
        const std::string mask = masked ? " mask=level.png" : "";
        const std::string tween = c.tween.empty() ? "" : "[lytween id=1" + c.tween + "][lytween id=2" + c.tween + "]";
        const std::string main = "[lyc id=0 file=back.png][lyc id=1 file=grey.png" + mask + "][lyc id=2 file=twin.png" +
                                 mask + "]\n[lyprop id=1 left=40 top=50" + c.properties +
                                 "][lyprop id=2 left=200 top=50" + c.properties + "][flip]" + tween + "\n[stop]\n";
        InEachRenderer(main, [&] {
            // The background repeats every 160 columns; greys and their twin change in every pixel.
            WritePattern("back.png", 320, 240, [](int x, int y) {
                return uint32_t((x % 160) * 3 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x % 160 + y) % 256);
            });
            const auto grey = [](int x, int y) { return uint32_t((x * 29 + y * 71) % 256); };
            WriteGrey("grey.png", 48, 36, grey);
            WritePattern("twin.png", 48, 36, [&](int x, int y) { return grey(x, y) * 0x010101u; });
            WriteGrey("level.png", 48, 36, [](int x, int y) { return uint32_t(x * 5 + y); });
            Frame();
            for (int i = 0; i < 20 && !c.tween.empty(); ++i)
                Frame(20);
            ASSERT_TRUE(Layer("1"));
            EXPECT_EQ(Layer("1")->GetSurface()->GetPixelBits(), ISurface::BITS_24);
            if (masked)
            {
                EXPECT_EQ(Layer("1")->GetMask()->GetPixelBits(), ISurface::BITS_8) << "the mask stays one byte";
            }
            ISurface &screen = Screen();
            int wrong = 0;
            int changed = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 160; ++x)
                {
                    const uint32_t left = Rgb(screen, x, y);
                    const uint32_t right = Rgb(screen, x + 160, y);
                    // A resampled layer's samples fall a little differently at another place (two levels at most).
                    if (!Near(left, right, 2) && wrong++ < 3)
                        ADD_FAILURE() << x << "," << y << ": " << std::hex << left << " beside " << right;
                    changed +=
                        left != (uint32_t((x * 3) % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x + y) % 256))
                            ? 1
                            : 0;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(changed, 200) << "the pictures show";
        });
    }
}

TEST_F(TagLycPicturesTest, ALayerAtANegativePlaceShowsThePixelsThatFallOnTheScreen)
{
    // A picture larger than the screen, each pixel telling its column and row.
    const auto colour = [](int x, int y) {
        return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | uint32_t(x / 256 + 4 * (y / 256));
    };
    const struct
    {
        int left, top;
    } places[] = {{-30, 0}, {0, -30}, {-30, -20}, {-1, -1}, {-80, -60}, {-399, -299}, {7, -45}};
    for (const auto &p : places)
    {
        SCOPED_TRACE(std::to_string(p.left) + "," + std::to_string(p.top));
        InEachRenderer("[lyc id=p file=big.png][lyprop id=p left=" + std::to_string(p.left) +
                           " top=" + std::to_string(p.top) + "][flip]\n[stop]\n",
                       [&] {
                           WritePattern("big.png", 400, 300, colour);
                           Frame();
                           ISurface &screen = Screen();
                           int wrong = 0;
                           for (int y = 0; y < 240; ++y)
                               for (int x = 0; x < 320; ++x)
                               {
                                   const int px = x - p.left;
                                   const int py = y - p.top;
                                   const uint32_t expected =
                                       px >= 0 && px < 400 && py >= 0 && py < 300 ? colour(px, py) : 0u;
                                   const uint32_t got = Rgb(screen, x, y);
                                   if (got != expected && wrong++ < 3)
                                       ADD_FAILURE() << "screen " << x << "," << y << ": " << std::hex << got
                                                     << " where " << expected << " belongs";
                               }
                           EXPECT_EQ(wrong, 0);
                       });
    }
}

TEST_F(TagLycPicturesTest, ALayerCutByTheLeftOrTopEdgeShowsWhatItShowsWhollyOnTheScreen)
{
    // The same layer drawn at (left, top) and 60 pixels right and down: where both show, the screens agree pixel
    // for pixel (shifted), also for the kinds of layer that are resampled before they are drawn.
    const char *const kinds[] = {"", " clip=5,7,200,150", " xscale=200 yscale=150", " xscale=50 rotate=20",
                                 " reversey=1 xscale=130"};
    const int places[][2] = {{-31, -17}, {-1, -45}, {-60, 0}};
    const auto colour = [](int x, int y) {
        return uint32_t(x * 37 % 256) << 16 | uint32_t(y * 53 % 256) << 8 | uint32_t((x + y) * 11 % 256);
    };
    for (const char *kind : kinds)
        for (const auto &p : places)
        {
            SCOPED_TRACE(std::string(kind) + " at " + std::to_string(p[0]) + "," + std::to_string(p[1]));
            const bool turned = std::string(kind).find("rotate") != std::string::npos;
            auto place = [&](int dx) {
                return "[lyprop id=p" + std::string(kind) + " left=" + std::to_string(p[0] + dx) +
                       " top=" + std::to_string(p[1] + dx) + "][flip]\n[stop]\n";
            };
            InEachRenderer("[lyc id=p file=pic.png]" + place(0) + place(60), [&] {
                WritePattern("pic.png", 260, 200, colour);
                Frame();
                std::vector<uint32_t> cut;
                ISurface &cutScreen = Screen();
                for (int y = 0; y < 180; ++y)
                    for (int x = 0; x < 260; ++x)
                        cut.push_back(Rgb(cutScreen, x, y));
                Engine().SetStatus(STATUS::RUN);
                Frame();
                ISurface &whole = Screen();
                int wrong = 0;
                std::ostringstream first;
                for (int y = 0; y < 180; ++y)
                    for (int x = 0; x < 260; ++x)
                    {
                        const uint32_t a = cut[size_t(y * 260 + x)];
                        const uint32_t b = Rgb(whole, x + 60, y + 60);
                        if (!Near(a, b, 2) && wrong++ < 3)
                            first << " " << x << "," << y << ": " << std::hex << a << " cut, " << b << " whole"
                                  << std::dec;
                    }
                // The edge of a turned layer passes close to pixel centres, which rounding may put on either side.
                EXPECT_LE(wrong, turned ? 4 : 0) << first.str();
            });
        }
}

TEST_F(TagLycPicturesTest, ATurnedOpaquePictureLeavesTheCornersOfItsRectangleAlone)
{
    // A square turned by 45 degrees about its centre (120, 120) spans 92 .. 148 on each axis; the corners of that
    // rectangle show the background, whether the picture is grey or colour.
    for (const char *file : {"red.png", "grey.png"})
    {
        SCOPED_TRACE(file);
        InEachRenderer("[lyc id=0 width=320 height=240 color=0000ff][lyc id=1 file=" + std::string(file) +
                           "][lyprop id=1 left=100 top=100 rotate=45][flip]\n[stop]\n",
                       [&] {
                           WritePattern("red.png", 40, 40, [](int, int) { return 0xff0000u; });
                           WriteGrey("grey.png", 40, 40, [](int, int) { return 0xc0u; });
                           Frame();
                           ISurface &screen = Screen();
                           const uint32_t inside = file == std::string("red.png") ? 0xff0000u : 0xc0c0c0u;
                           EXPECT_TRUE(Near(Rgb(screen, 120, 120), inside, 1)) << std::hex << Rgb(screen, 120, 120);
                           EXPECT_TRUE(Near(Rgb(screen, 120, 100), inside, 3)) << "near the top corner of the square";
                           for (const auto &corner : {std::pair<int, int>{94, 94}, {146, 94}, {94, 146}, {146, 146}})
                               EXPECT_EQ(Rgb(screen, corner.first, corner.second), 0x0000ffu)
                                   << corner.first << "," << corner.second;
                       });
    }
}

TEST_F(TagLycPicturesTest, ARefusedPictureIsToldWithItsReasonAndMakesNoLayer)
{
    std::string damaged = ReadFixture("grey8.png");
    damaged[1] = 'Q';
    const std::string gif = std::string("GIF89a\x07\0\x05\0\x80\0\0", 13) + std::string(16, '\0') + ";";
    const std::string webp = std::string("RIFF\x1a\0\0\0WEBPVP8L", 16) + std::string(18, '\0');
    std::string bmp = std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 30);
    bmp += std::string(28, '\0');
    const std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string(32, '\0');
    const struct
    {
        const char *name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"damaged signature", damaged, "PNG: the signature (the file's first 8 bytes) is damaged"},
        {"too wide", PngHeader(16385, 2, 8, 0), "PNG: 16385 x 2 pixels: a picture has at most 16384 a side"},
        {"too tall", PngHeader(3, 20000, 8, 2), "PNG: 3 x 20000 pixels: a picture has at most 16384 a side"},
        // The grey test file that names colour type 1, and a grey one of 3 bits.
        {"colour type 1", PngHeader(32, 32, 8, 1),
         "PNG: colour type 1 with 8 bits a sample: no PNG is of that kind (the header is damaged)"},
        {"grey of 3 bits", PngHeader(32, 32, 3, 0),
         "PNG: colour type 0 with 3 bits a sample: no PNG is of that kind (the header is damaged)"},
        {"palette of 16 bits", PngHeader(32, 32, 16, 3), "PNG: colour type 3 with 16 bits a sample"},
        {"a GIF", gif, "the file holds a GIF picture, which the engine does not read: save it as PNG"},
        {"a WebP", webp, "the file holds a WebP picture, which the engine does not read: save it as PNG"},
        {"a BMP", bmp, "the file holds a BMP picture, which the engine does not read: save it as PNG"},
        {"a TIFF", tiff, "the file holds a TIFF picture, which the engine does not read: save it as PNG"},
        {"an empty file", std::string(), "the file is empty (0 bytes)"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Boot("[lyc id=new file=pic.png]\n[lyc id=old width=4 height=4 color=00ff00][lyc id=old file=pic.png]\n"
             "[anime id=anim mode=init file=pic.png]\n[flip]\n[stop]\n");
        m_directory.Write("pic.png", c.bytes);
        Frame();
        const std::vector<std::string> told = LinesWith(NOT_LOADED);
        ASSERT_EQ(told.size(), 3u);
        EXPECT_THAT(told[0],
                    ::testing::StartsWith("main.iet(1): [lyc file=\"pic.png\"] " + NOT_LOADED + " (" + c.reason));
        EXPECT_THAT(told[0], ::testing::EndsWith(")"));
        EXPECT_FALSE(Layer("new")) << "no layer, not even an empty one";
        EXPECT_FALSE(Layer("anim"));
        ASSERT_TRUE(Layer("old"));
        EXPECT_EQ(Layer("old")->GetWidth(), 4) << "the old layer stays";
        EXPECT_EQ(ScreenPixel(1, 1), 0x00ff00u);
        Shutdown();
    }
}

TEST_F(TagLycPicturesTest, ClearCacheLetsAPictureNoLayerShowsBeReadAgain)
{
    CDynamicVariables::GetInstance()->SetInt("ini.SurfaceCacheSize", 1 << 20);
    Boot("[lyc id=a file=pic.png][lyc id=b file=pic.png][flip]\n[stop]\n"
         "[lydel id=a][lyc id=a file=pic.png][flip]\n[stop]\n"
         "[lydel id=a][lydel id=b][flip][lyc id=a file=pic.png][flip]\n[stop]\n"
         "[lydel id=a][flip][file command=clear_cache][lyc id=a file=pic.png][flip]\n[stop]\n");
    WritePattern("pic.png", 8, 8, [](int, int) { return 0xff0000u; });
    Frame();
    EXPECT_EQ(ScreenPixel(1, 1), 0xff0000u);
    WritePattern("pic.png", 8, 8, [](int, int) { return 0x0000ffu; });
    const uint32_t expected[] = {0xff0000u, 0xff0000u, 0x0000ffu};
    const char *const why[] = {"another layer still shows the picture read first",
                               "the cache keeps the picture no layer shows", "read again after clear_cache"};
    for (int step = 0; step < 3; ++step)
    {
        Engine().SetStatus(STATUS::RUN);
        Frame();
        EXPECT_EQ(ScreenPixel(1, 1), expected[step]) << why[step];
    }
}

// The layers of one grey picture's name show one colour copy: it costs what a colour picture costs, and stays as it
// was read while any layer shows it, even with no cache, through a change of the file and through clear_cache.
TEST_F(TagLycPicturesTest, LayersOfOneGreyPictureShareOneColourCopyThatStaysAsRead)
{
    CDynamicVariables::GetInstance()->SetInt("ini.SurfaceCacheSize", 0);
    Boot("[lyc id=a file=grey.png][flip]\n[stop]\n"
         "[lyc id=b file=grey.png][anime id=c mode=init file=grey.png][file command=clear_cache]"
         "[lyc id=d file=grey.png][flip]\n[stop]\n"
         "[lydel id=a][lydel id=b][lydel id=c][lydel id=d][flip][lyc id=a file=grey.png][flip]\n[stop]\n");
    WriteGrey("grey.png", 40, 30, [](int, int) { return 0x40; });
    Frame();
    ASSERT_TRUE(Layer("a"));
    const std::shared_ptr<ISurface> first = Layer("a")->GetSurface();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetPixelBits(), ISurface::BITS_24);
    EXPECT_EQ(ScreenPixel(1, 1), 0x404040u);

    // Replaced on disk: the layers made meanwhile show the picture as it was read.
    WriteGrey("grey.png", 40, 30, [](int, int) { return 0xC0; });
    Engine().SetStatus(STATUS::RUN);
    Frame();
    for (const char *id : {"b", "d"})
    {
        ASSERT_TRUE(Layer(id)) << id;
        EXPECT_EQ(Layer(id)->GetSurface(), first) << id;
    }
    EXPECT_EQ(ScreenPixel(1, 1), 0x404040u);
    // One colour copy held, and no grey picture (the cache keeps none).
    EXPECT_EQ(Stage().GetSurfaceManager()->GetTotalBytes(), 40 * 30 * 4);

    // Once no layer shows it, the next layer reads the file again.
    Engine().SetStatus(STATUS::RUN);
    Frame();
    ASSERT_TRUE(Layer("a"));
    EXPECT_EQ(ScreenPixel(1, 1), 0xC0C0C0u);
}

// A grey picture that a layer could show only through a colour copy larger than any picture is told in one line at
// its tag, with the file and the reason, for a layer, an animation and a slider's track alike.
TEST_F(TagLycPicturesTest, AGreyPictureTooLargeToShowInColourIsToldWithItsFile)
{
    Boot("[lyc id=old width=4 height=4 color=00ff00]\n[lyc id=old file=huge.png]\n"
         "[anime id=anim mode=init file=huge.png]\n"
         "[slider id=s x=0 y=0 width=100 background_path=huge.png controller_path=knob.png var_min=0 var_max=9 "
         "var_name=v]\n[flip]\n[stop]\n");
    WriteGrey("huge.png", 9000, 9000, [](int, int) { return 0; });
    WriteGrey("knob.png", 4, 4, [](int, int) { return 0; });
    Frame();
    const std::string reason =
        "a grey picture of 9000 x 9000 pixels is not shown: shown in colour it would take more than 268435456 bytes";
    EXPECT_THAT(LinesWith("9000"), ElementsAre("main.iet(2): [lyc file=\"huge.png\"] " + reason,
                                               "main.iet(3): [anime file=\"huge.png\"] " + reason,
                                               "main.iet(4): [slider background_path=\"huge.png\"] " + reason));
    EXPECT_THAT(LinesWith("16384"), IsEmpty()) << "no line of a surface the author never asked for";
    EXPECT_THAT(LinesWith("a parameter is missing"), IsEmpty());
    ASSERT_TRUE(Layer("old"));
    EXPECT_EQ(Layer("old")->GetWidth(), 4) << "the old layer stays";
    EXPECT_FALSE(Layer("anim"));
}

// A picture missing at a place is told there once, and once at another place that names it, each with where it was
// looked for; written later (in another letter case), it shows at those places, even where the folder's entries were
// kept from before.
TEST_F(TagLycPicturesTest, AMissingPictureIsToldOncePerPlaceAndShowsOnceItIsWritten)
{
    Boot("*top\n[lyc id=a file=late]\n[lyc id=b file=late]\n[flip]\n[stop]\n[jump label=top]\n");
    // A game folder settled long ago: its entries are kept between the misses.
    std::filesystem::last_write_time(m_directory.Path(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ::testing::internal::CaptureStderr();
    Frame();
    for (int round = 0; round < 3; ++round)
    {
        Engine().SetStatus(STATUS::RUN);
        Frame();
    }
    const std::vector<std::string> told = LogLinesWith(::testing::internal::GetCapturedStderr(), NOT_LOADED);
    ASSERT_EQ(told.size(), 2u);
    const std::string note = " (looked in: the game folder; there is no pack archive)";
    EXPECT_THAT(told[0], StartsWith("main.iet(2): [lyc file=\"late\"] " + NOT_LOADED + note));
    EXPECT_THAT(told[1], StartsWith("main.iet(3): [lyc file=\"late\"] " + NOT_LOADED + note));
    EXPECT_FALSE(Layer("a"));

    WritePattern("LATE.png", 4, 4, [](int, int) { return 0x0000ffu; });
    Engine().SetStatus(STATUS::RUN);
    Frame();
    ASSERT_TRUE(Layer("a"));
    ASSERT_TRUE(Layer("b"));
    EXPECT_EQ(Layer("a")->GetWidth(), 4);
    EXPECT_EQ(ScreenPixel(1, 1), 0x0000ffu);
}

} // namespace
} // namespace test
} // namespace tavmere
