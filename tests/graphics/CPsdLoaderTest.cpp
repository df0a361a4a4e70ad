// PSD documents: merged images and layer records, checked against ImageMagick's own files and against documents
// the tests build field by field.
#include "graphics/CPsdLoader.h"

#include "ImageTestUtil.h"
#include "PsdWriter.h"
#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "foundation/TempDirectory.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CJpg.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

std::shared_ptr<CFile> Open(const std::string &path)
{
    auto file = std::make_shared<CFile>();
    return file->Open(path) ? nullptr : file;
}

std::shared_ptr<CSurface> LoadPng(const std::string &name)
{
    auto file = Open(ImagePath(name));
    auto surface = std::make_shared<CSurface>();
    CPng png;
    if (!file || png.Load(surface, file))
        return nullptr;
    return surface;
}

uint32_t Pixel(ISurface &s, int x, int y)
{
    const uint8_t *p = s.GetLine(y) + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The merged image of a transparent document is stored blended with white; the loader takes the white out.
uint32_t WithoutMatte(uint32_t argb)
{
    const int a = int(argb >> 24);
    if (a == 0 || a == 255)
        return argb;
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int c = int((argb >> shift) & 255);
        out |= uint32_t(std::clamp(((c - 255) * 256) / a + 255, 0, 255)) << shift;
    }
    return out;
}

// Counts (and reports the first few) pixels that differ; rgbOnly compares blue, green and red alone.
int CountDifferences(ISurface &actual, ISurface &expected, bool rgbOnly, bool removeMatte, const std::string &what)
{
    int differing = 0;
    for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth(); ++x)
        {
            uint32_t want = Pixel(expected, x, y);
            if (removeMatte)
                want = WithoutMatte(want);
            uint32_t got = Pixel(actual, x, y);
            if (rgbOnly)
            {
                want &= 0xFFFFFF;
                got &= 0xFFFFFF;
            }
            if (got != want && ++differing <= 3)
                ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << got << " expected " << want;
        }
    return differing;
}

std::vector<uint8_t> Plane(int w, int h, uint8_t value)
{
    return std::vector<uint8_t>(size_t(w) * h, value);
}

class CPsdLoaderTest : public ::testing::Test
{
protected:
    // Writes the bytes as a file of the scratch directory and opens it.
    std::shared_ptr<CFile> File(const std::string &bytes)
    {
        dir.Write("doc.psd", bytes);
        return Open(dir.Path() + "/doc.psd");
    }

    bool LoadMerged(const std::string &bytes, std::shared_ptr<CSurface> &surface)
    {
        surface = std::make_shared<CSurface>();
        auto file = File(bytes);
        return !file || loader.Load(surface, file);
    }

    bool LoadLayers(const std::shared_ptr<CFile> &file)
    {
        return loader.LoadLayers(layers, width, height, file, layerFactory, std::make_shared<CSurfaceFactory>());
    }

    bool LoadLayers(const std::string &bytes) { return LoadLayers(File(bytes)); }

    // A 3 x 2 document whose merged pixels are red 3, green 2, blue 1.
    static CPsdDocument SmallDocument()
    {
        CPsdDocument doc;
        doc.width = 3;
        doc.height = 2;
        doc.merged = {Plane(3, 2, 3), Plane(3, 2, 2), Plane(3, 2, 1)};
        return doc;
    }

    // A one-layer document of w x h with the given layer.
    static std::string OneLayer(const CPsdLayer &layer, int w = 4, int h = 3)
    {
        CPsdDocument doc;
        doc.width = uint32_t(w);
        doc.height = uint32_t(h);
        doc.merged = {Plane(w, h, 1), Plane(w, h, 2), Plane(w, h, 3)};
        doc.layers = {layer};
        return BuildPsd(doc);
    }

    static CPsdLayer Rgba(int top, int left, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        CPsdLayer layer;
        layer.top = top;
        layer.left = left;
        layer.bottom = top + h;
        layer.right = left + w;
        layer.channels = {{-1, Plane(w, h, a)}, {0, Plane(w, h, r)}, {1, Plane(w, h, g)}, {2, Plane(w, h, b)}};
        return layer;
    }

    TempDirectory dir;
    CPsdLoader loader;
    std::shared_ptr<ILayerFactory> layerFactory = std::make_shared<CLayerFactory>(nullptr);
    CPsdLoader::LayerList layers;
    int width = -1;
    int height = -1;
};

} // namespace

TEST_F(CPsdLoaderTest, MergedImagesMatchImageMagicksPng)
{
    struct Case
    {
        const char *psd;
        const char *png;
        ISurface::PIXEL_BITS bits;
    };
    const Case cases[] = {
        {"psd_rgb_raw.psd", "psd_rgb.png", ISurface::BITS_24},
        {"psd_rgb_rle.psd", "psd_rgb.png", ISurface::BITS_24},
        {"psd_rgba_raw.psd", "psd_rgba.png", ISurface::BITS_32},
        {"psd_rgba_rle.psd", "psd_rgba.png", ISurface::BITS_32},
        // ImageMagick's packed rows end with the PackBits no-op byte; rows here are wider than one run.
        {"psd_layers_raw.psd", "psd_merged.png", ISurface::BITS_32},
        {"psd_layers_rle.psd", "psd_merged.png", ISurface::BITS_32},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.psd);
        auto expected = LoadPng(c.png);
        ASSERT_NE(expected, nullptr);
        auto file = Open(ImagePath(c.psd));
        ASSERT_NE(file, nullptr);
        auto surface = std::make_shared<CSurface>();
        ASSERT_FALSE(loader.Load(surface, file));
        ASSERT_EQ(surface->GetWidth(), expected->GetWidth());
        ASSERT_EQ(surface->GetHeight(), expected->GetHeight());
        EXPECT_EQ(surface->GetPixelBits(), c.bits);
        const bool rgb = c.bits == ISurface::BITS_24;
        EXPECT_EQ(CountDifferences(*surface, *expected, rgb, !rgb, c.psd), 0);
        if (!rgb)
            continue;
        for (int y = 0; y < surface->GetHeight(); ++y)
            for (int x = 0; x < surface->GetWidth(); ++x)
                ASSERT_EQ(Pixel(*surface, x, y) >> 24, 255u) << "fourth byte at " << x << "," << y;
    }
}

TEST_F(CPsdLoaderTest, LayersMatchImageMagicksPngs)
{
    struct Expected
    {
        const char *name;
        int left, top;
        const char *png;
    };
    const Expected expected[] = {
        {"back", 0, 0, "psd_layer_back.png"},
        {"sprite", 5, 3, "psd_layer_sprite.png"},
        {"shade", 12, 17, "psd_layer_shade.png"},
        {"edge", -3, -2, "psd_layer_edge.png"},
    };
    for (const char *psd : {"psd_layers_raw.psd", "psd_layers_rle.psd"})
    {
        SCOPED_TRACE(psd);
        auto file = Open(ImagePath(psd));
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(LoadLayers(file));
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 24);
        ASSERT_EQ(layers.size(), 4u);
        for (size_t i = 0; i < layers.size(); ++i)
        {
            const Expected &e = expected[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(layers[i].first, e.name);
            ILayer &layer = *layers[i].second;
            EXPECT_EQ(layer.GetX(), e.left);
            EXPECT_EQ(layer.GetY(), e.top);
            EXPECT_EQ(layer.GetAlpha(), 255);
            EXPECT_EQ(layer.GetLayerMode(), IDisplayObject::NORMAL);
            auto png = LoadPng(e.png);
            ASSERT_NE(png, nullptr);
            ASSERT_EQ(layer.GetWidth(), png->GetWidth());
            ASSERT_EQ(layer.GetHeight(), png->GetHeight());
            EXPECT_EQ(layer.GetSurface()->GetPixelBits(), ISurface::BITS_32);
            // Layer pixels are stored as they are: no matte to take out.
            EXPECT_EQ(CountDifferences(*layer.GetSurface(), *png, false, false, e.name), 0);
        }
    }
}

// A document of a kind the loader does not read is refused with the reason, for the caller's line; the loader
// itself logs nothing (the registry tells of the failure once, with the picture's name).
TEST_F(CPsdLoaderTest, DocumentsOtherThanEightBitRgbAreRefusedWithTheirReason)
{
    struct Case
    {
        uint16_t channels, depth, mode, compression;
        const char *reason;
    };
    const Case cases[] = {
        {3, 8, 1, 0, "PSD: a greyscale document: only RGB documents are read"},
        {3, 8, 2, 0, "PSD: an indexed-colour document: only RGB"},
        {4, 8, 4, 0, "PSD: a CMYK document: only RGB documents are read (convert it to RGB, or save it as PNG)"},
        {3, 16, 3, 0, "PSD: 16 bits per channel: only 8-bit RGB documents are read"},
        {3, 1, 3, 0, "PSD: 1 bit per channel"},
        {2, 8, 3, 0, "PSD: 2 channels"},
        {5, 8, 3, 0, "PSD: 5 channels: only RGB, with or without one transparency channel, is read"},
        {3, 8, 3, 2, "PSD: merged image compressed with method 2"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.reason);
        CPsdDocument doc;
        doc.channels = c.channels;
        doc.width = 2;
        doc.height = 2;
        doc.depth = c.depth;
        doc.mode = c.mode;
        doc.compression = c.compression;
        for (int i = 0; i < c.channels; ++i)
            doc.merged.push_back(Plane(2, 2, 9));
        LogCapture log;
        std::shared_ptr<CSurface> surface;
        EXPECT_TRUE(LoadMerged(BuildPsd(doc), surface));
        EXPECT_EQ(loader.GetFailure().rfind(c.reason, 0), 0u) << loader.GetFailure();
        EXPECT_TRUE(log.lines.empty());
    }
    // No Photoshop document at all: another loader's business, so no reason.
    std::shared_ptr<CSurface> surface;
    EXPECT_TRUE(LoadMerged("GIF89a", surface));
    EXPECT_EQ(loader.GetFailure(), "");
    EXPECT_FALSE(LoadMerged(BuildPsd(SmallDocument()), surface));
    EXPECT_EQ(loader.GetFailure(), "");
}

// A large document (PSB) has eight-byte section lengths: read as a PSD its image would come from the wrong place.
// Both operations refuse it, and any version other than 1, with a reason that names it.
TEST_F(CPsdLoaderTest, ALargeDocumentIsRefusedByBothOperationsWithItsReason)
{
    const struct
    {
        uint16_t version;
        const char *reason;
    } cases[] = {
        {2, "PSD: a large document (PSB, version 2): only PSD documents are read (save it as PSD or PNG)"},
        {3, "PSD: version 3 is no Photoshop version that is read (save it as PSD or PNG)"},
        {0, "PSD: version 0 is no Photoshop version that is read"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.version);
        CPsdDocument doc = SmallDocument();
        doc.version = c.version;
        doc.layers = {Rgba(0, 0, 2, 2, 1, 2, 3, 255)};
        const std::string bytes = BuildPsd(doc);
        LogCapture log;
        std::shared_ptr<CSurface> surface;
        EXPECT_TRUE(LoadMerged(bytes, surface));
        EXPECT_EQ(loader.GetFailure().rfind(c.reason, 0), 0u) << loader.GetFailure();
        EXPECT_TRUE(log.lines.empty());

        // The layer operation has no caller to tell: its line is in the log, and the list is left as it was.
        layers.assign(1, {"old", nullptr});
        EXPECT_TRUE(LoadLayers(bytes));
        EXPECT_EQ(layers.size(), 1u);
        EXPECT_EQ(loader.GetFailure().rfind(c.reason, 0), 0u) << loader.GetFailure();
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find(c.reason + 5), std::string::npos) << log.lines[0].text;
        EXPECT_NE(log.lines[0].text.find("doc.psd"), std::string::npos) << log.lines[0].text;
    }
}

// With "Maximize Compatibility" off, the merged image is a placeholder, and the version-info resource says so. The
// merged image is refused with the cause and the fix; the layers are real and still load.
TEST_F(CPsdLoaderTest, ADocumentWithoutAMergedImageIsRefusedWithItsCause)
{
    const std::string before = PsdResource(1005, "x", "odd") + PsdResource(1006, "ab", std::string(6, 'z'));
    const std::string reason = "PSD: saved without a merged image (\"Maximize Compatibility\" was off): save it with "
                               "that option on, or as PNG";
    const struct
    {
        const char *what;
        std::string resources;
        bool refused;
    } cases[] = {
        {"flag 0", PsdVersionInfo(false), true},
        {"flag 0 after resources with odd names and data", before + PsdVersionInfo(false), true},
        {"flag 1", before + PsdVersionInfo(true), false},
        {"no version info", before, false},
        // A resource whose length runs past the section ends the walk: nothing is known, the image is read.
        {"damaged resources", PsdResource(1005, "", "abcd").substr(0, 10) + "\xFF\xFF" + PsdVersionInfo(false), false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        CPsdDocument doc = SmallDocument();
        doc.resources = c.resources;
        doc.layers = {Rgba(0, 0, 2, 2, 1, 2, 3, 255)};
        const std::string bytes = BuildPsd(doc);
        LogCapture log;
        std::shared_ptr<CSurface> surface;
        EXPECT_EQ(LoadMerged(bytes, surface), c.refused);
        EXPECT_EQ(loader.GetFailure(), c.refused ? reason : "");
        EXPECT_TRUE(log.lines.empty());
        if (!c.refused)
        {
            EXPECT_EQ(Pixel(*surface, 1, 1), 0xFF030201u);
        }
        EXPECT_FALSE(LoadLayers(bytes));
        EXPECT_EQ(layers.size(), 1u);
    }
}

TEST_F(CPsdLoaderTest, MergedAlphaRules)
{
    // Pixels: colour 191 at alpha 128 (matte taken out), 200 at alpha 255 and 0 (kept), 10 at 1 (clamped to 0).
    CPsdDocument doc;
    doc.channels = 4;
    doc.width = 4;
    doc.height = 1;
    doc.merged = {{191, 200, 200, 10}, {191, 200, 200, 254}, {191, 200, 200, 255}, {128, 255, 0, 1}};
    std::shared_ptr<CSurface> surface;
    ASSERT_FALSE(LoadMerged(BuildPsd(doc), surface));
    EXPECT_EQ(Pixel(*surface, 0, 0), 0x807F7F7Fu);
    EXPECT_EQ(Pixel(*surface, 1, 0), 0xFFC8C8C8u);
    EXPECT_EQ(Pixel(*surface, 2, 0), 0x00C8C8C8u);
    // Red (10 - 255) * 256 / 1 + 255 clamps to 0, green (254 - 255) * 256 + 255 = -1 clamps to 0, blue 255 stays.
    EXPECT_EQ(Pixel(*surface, 3, 0), 0x010000FFu);

    // A transparency channel that is all zero is no transparency: the document loads opaque.
    doc.merged[3] = {0, 0, 0, 0};
    ASSERT_FALSE(LoadMerged(BuildPsd(doc), surface));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(*surface, x, 0) >> 24, 255u) << x;
    EXPECT_EQ(Pixel(*surface, 0, 0), 0xFFBFBFBFu);
}

TEST_F(CPsdLoaderTest, PackedRows)
{
    struct Case
    {
        const char *what;
        std::string row; // the packed bytes of the red channel's only row (width 4)
        bool fails;
        uint32_t red[4];
    };
    const Case cases[] = {
        {"literal", std::string("\x03\x01\x02\x03\x04", 5), false, {1, 2, 3, 4}},
        {"repeat", std::string("\xFD\x07", 2), false, {7, 7, 7, 7}},
        {"no-op bytes are skipped", std::string("\x80\x01\x05\x06\x80\xFF\x09", 7), false, {5, 6, 9, 9}},
        {"a run past the width is cut", std::string("\x81\x08", 2), false, {8, 8, 8, 8}},
        {"a short row leaves zeros", std::string("\x00\x04", 2), false, {4, 0, 0, 0}},
        {"data ends inside a run", std::string("\x05\x01", 2), true, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string doc = BuildPsd([] {
            CPsdDocument d;
            d.width = 4;
            d.height = 1;
            d.merged = {Plane(4, 1, 0), Plane(4, 1, 0), Plane(4, 1, 0)};
            return d;
        }());
        // Replace the raw merged data with packed rows: counts, then rows.
        doc.resize(doc.size() - 2 - 12);
        PutBe16(doc, 1);
        const std::string green("\xFD\x00", 2), blue("\xFD\x00", 2);
        PutBe16(doc, uint32_t(c.row.size()));
        PutBe16(doc, uint32_t(green.size()));
        PutBe16(doc, uint32_t(blue.size()));
        doc += c.row + green + blue;
        LogCapture log;
        std::shared_ptr<CSurface> surface;
        const bool failed = LoadMerged(doc, surface);
        EXPECT_EQ(failed, c.fails);
        if (c.fails)
        {
            EXPECT_EQ(loader.GetFailure(), "PSD: the packed image data ends early");
            continue;
        }
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(*surface, x, 0), 0xFF000000u | c.red[x] << 16) << x;
    }
}

TEST_F(CPsdLoaderTest, LayerRecordFields)
{
    struct Case
    {
        const char *blend;
        IDisplayObject::LAYER_MODE mode;
    };
    const Case modes[] = {{"norm", IDisplayObject::NORMAL},   {"scrn", IDisplayObject::SCREEN},
                          {"mul ", IDisplayObject::MULTIPLY}, {"dark", IDisplayObject::NORMAL},
                          {"over", IDisplayObject::NORMAL},   {"lddg", IDisplayObject::NORMAL}};
    for (const Case &c : modes)
    {
        SCOPED_TRACE(c.blend);
        CPsdLayer layer = Rgba(2, -1, 3, 2, 10, 20, 30, 255);
        layer.blend = c.blend;
        layer.opacity = 77;
        layer.flags = 2; // hidden: loaded like any other layer
        layer.name = "abc";
        ASSERT_FALSE(LoadLayers(OneLayer(layer)));
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0].first, "abc");
        ILayer &l = *layers[0].second;
        EXPECT_EQ(l.GetLayerMode(), c.mode);
        EXPECT_EQ(l.GetAlpha(), 77);
        EXPECT_EQ(l.GetX(), -1);
        EXPECT_EQ(l.GetY(), 2);
        EXPECT_TRUE(l.GetVisible());
        EXPECT_EQ(l.GetWidth(), 3);
        EXPECT_EQ(l.GetHeight(), 2);
        EXPECT_EQ(Pixel(*l.GetSurface(), 2, 1), 0xFF0A141Eu);
    }
}

TEST_F(CPsdLoaderTest, LayerNamesPaddingAndExtraData)
{
    // Names of 3 bytes (no pad), 4 bytes (3 pad bytes) and 0 bytes; the second layer also carries layer mask
    // data and an additional information block, which are stepped over.
    CPsdDocument doc;
    doc.width = 4;
    doc.height = 3;
    doc.merged = {Plane(4, 3, 0), Plane(4, 3, 0), Plane(4, 3, 0)};
    doc.layers = {Rgba(0, 0, 1, 1, 1, 2, 3, 255), Rgba(0, 0, 2, 1, 4, 5, 6, 255), Rgba(0, 0, 1, 2, 7, 8, 9, 255)};
    doc.layers[0].name = "abc";
    doc.layers[1].name = "wxyz";
    doc.layers[1].maskData = std::string(20, '\x7F');
    doc.layers[1].additionalInfo = std::string("8BIMluni\0\0\0\x04\0\0\0\0", 16);
    doc.layers[2].compression = 1;
    ASSERT_FALSE(LoadLayers(BuildPsd(doc)));
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].first, "abc");
    EXPECT_EQ(layers[1].first, "wxyz");
    EXPECT_EQ(layers[2].first, "");
    EXPECT_EQ(Pixel(*layers[1].second->GetSurface(), 1, 0), 0xFF040506u);
    EXPECT_EQ(Pixel(*layers[2].second->GetSurface(), 0, 1), 0xFF070809u);
}

TEST_F(CPsdLoaderTest, LayerAlphaRules)
{
    struct Case
    {
        const char *what;
        CPsdLayer layer;
        ISurface::PIXEL_BITS bits;
        uint32_t pixel;
    };
    CPsdLayer three = Rgba(0, 0, 2, 2, 200, 100, 50, 0);
    three.channels.erase(three.channels.begin()); // no transparency channel
    CPsdLayer spot = Rgba(0, 0, 2, 2, 200, 100, 50, 0);
    spot.channels[0].id = 3; // a spot colour channel where the transparency would be
    const Case cases[] = {
        {"partly transparent colour is kept", Rgba(0, 0, 2, 2, 191, 100, 50, 128), ISurface::BITS_32, 0x80BF6432u},
        {"transparency all zero loads opaque", Rgba(0, 0, 2, 2, 191, 100, 50, 0), ISurface::BITS_32, 0xFFBF6432u},
        {"three channels", three, ISurface::BITS_24, 0xFFC86432u},
        {"spot channel dropped", spot, ISurface::BITS_32, 0xFFC86432u},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(LoadLayers(OneLayer(c.layer)));
        ASSERT_EQ(layers.size(), 1u);
        auto surface = layers[0].second->GetSurface();
        EXPECT_EQ(surface->GetPixelBits(), c.bits);
        EXPECT_EQ(Pixel(*surface, 1, 1), c.pixel);
    }
}

TEST_F(CPsdLoaderTest, EmptyLayersAndDocumentsWithoutLayers)
{
    CPsdLayer empty = Rgba(5, 5, 0, 0, 1, 1, 1, 1);
    empty.right = 2; // negative width
    ASSERT_FALSE(LoadLayers(OneLayer(empty)));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].second->GetWidth(), 0);
    EXPECT_EQ(layers[0].second->GetSurface()->GetWidth(), 0);
    EXPECT_EQ(layers[0].second->GetSurface()->GetLine(0), nullptr);

    CPsdDocument flat;
    flat.width = 6;
    flat.height = 5;
    flat.merged = {Plane(6, 5, 0), Plane(6, 5, 0), Plane(6, 5, 0)};
    ASSERT_FALSE(LoadLayers(BuildPsd(flat)));
    EXPECT_TRUE(layers.empty());
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 5);
}

TEST_F(CPsdLoaderTest, LayerLoadFailures)
{
    CPsdLayer userMask = Rgba(0, 0, 2, 2, 1, 2, 3, 255);
    userMask.channels.push_back({-2, Plane(2, 2, 255)});
    CPsdLayer zip = Rgba(0, 0, 2, 2, 1, 2, 3, 255);
    zip.compression = 3;
    CPsdLayer huge = Rgba(0, 0, 1, 1, 1, 2, 3, 255);
    huge.right = 20000;
    CPsdLayer greedy = Rgba(0, 0, 1, 1, 1, 2, 3, 255);
    greedy.right = 16000; // 16000 x 16000 claimed with four bytes of data per channel
    greedy.bottom = 16000;
    struct Case
    {
        const char *what;
        std::string document;
        const char *reason;
    };
    CPsdLayer shortData = Rgba(0, 0, 4, 3, 1, 2, 3, 255);
    for (auto &channel : shortData.channels)
        channel.plane.resize(5); // 12 bytes each are needed
    std::string badSection = OneLayer(Rgba(0, 0, 4, 3, 1, 2, 3, 255));
    badSection[38] = '\x7F'; // the layer section's length runs past the end of the file
    const Case cases[] = {
        {"user mask", OneLayer(userMask), "a layer with a user mask: layers with masks are not read"},
        {"unknown compression", OneLayer(zip), "layer data compressed with method 3: only raw and RLE data are read"},
        {"wider than a surface can be", OneLayer(huge), "damaged layer records or channel data"},
        {"more pixels than the data could fill", OneLayer(greedy), "damaged layer records or channel data"},
        {"channel data cut short", OneLayer(shortData), "damaged layer records or channel data"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        layers.assign(2, {"old", nullptr});
        LogCapture log;
        EXPECT_TRUE(LoadLayers(c.document));
        EXPECT_TRUE(layers.empty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find(c.reason), std::string::npos) << log.lines[0].text;
    }

    // Failures in the header leave the list as it was.
    for (const std::string &document : {std::string("8BPX"), badSection})
    {
        layers.assign(2, {"old", nullptr});
        LogCapture log;
        EXPECT_TRUE(LoadLayers(document));
        EXPECT_EQ(layers.size(), 2u);
    }
}

TEST_F(CPsdLoaderTest, ImpossibleSizesAndShortDataFailWithTheirReason)
{
    CPsdDocument doc;
    doc.width = 100000;
    doc.height = 2;
    LogCapture log;
    std::shared_ptr<CSurface> surface;
    EXPECT_TRUE(LoadMerged(BuildPsd(doc), surface));
    EXPECT_EQ(loader.GetFailure(), "PSD: 100000 x 2 pixels: a picture has at most 16384 a side");

    // A document whose data is shorter than its size needs.
    doc.width = 300;
    doc.merged = {Plane(300, 2, 1), Plane(300, 2, 1), Plane(300, 2, 1)};
    std::string bytes = BuildPsd(doc);
    bytes.resize(bytes.size() - 1);
    EXPECT_TRUE(LoadMerged(bytes, surface));
    EXPECT_EQ(loader.GetFailure(), "PSD: image data missing");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(CPsdLoaderTest, TheRegistryLoadsPsdByExtension)
{
    auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders->AddLoader(std::make_shared<CPng>());
    loaders->AddLoader(std::make_shared<CJpg>());
    loaders->AddLoader(std::make_shared<CPsdLoader>());
    std::vector<std::string> extensions{"png"};
    loader.GetExtensions(extensions);
    EXPECT_EQ(extensions, (std::vector<std::string>{"psd", "PSD"}));

    dir.Write("pic.PSD", ReadFileBytes(ImagePath("psd_rgb_rle.psd")));
    auto surface = std::make_shared<CSurface>();
    // Found with the appended extension, as a name without one.
    ASSERT_FALSE(loaders->LoadFile(surface, "pic"));
    EXPECT_EQ(surface->GetWidth(), 37);
    auto png = LoadPng("psd_rgb.png");
    EXPECT_EQ(CountDifferences(*surface, *png, true, false, "pic"), 0);
}
