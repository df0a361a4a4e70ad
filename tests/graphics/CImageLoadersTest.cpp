#include "graphics/CImageLoaders.h"

#include "ImageTestUtil.h"
#include "JpegWriter.h"
#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "foundation/TempDirectory.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Records every offer with the file's name and position, reads a few bytes to move the position, and fails.
class CRecordingLoader : public IImageLoader
{
public:
    CRecordingLoader(std::string name, std::vector<std::string> extensions, std::vector<std::string> &calls)
        : m_name(std::move(name)), m_extensions(std::move(extensions)), m_calls(calls)
    {}
    void GetExtensions(std::vector<std::string> &extensions) override
    {
        extensions.insert(extensions.end(), m_extensions.begin(), m_extensions.end());
    }
    bool Load(const std::shared_ptr<ISurface> &, const std::shared_ptr<CFile> &file) override
    {
        m_calls.push_back(m_name + ":" + file->GetPath() + "@" + std::to_string(file->Tell()));
        char skip[3];
        file->Read(skip, sizeof skip);
        return true;
    }

private:
    std::string m_name;
    std::vector<std::string> m_extensions;
    std::vector<std::string> &m_calls;
};

// Counts the files offered to a loader and hands them on to it.
class CCountingLoader : public IImageLoader
{
public:
    CCountingLoader(std::shared_ptr<IImageLoader> inner, int &offers) : m_inner(std::move(inner)), m_offers(offers) {}
    void GetExtensions(std::vector<std::string> &extensions) override { m_inner->GetExtensions(extensions); }
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override
    {
        ++m_offers;
        return m_inner->Load(surface, file);
    }
    std::string GetFailure() const override { return m_inner->GetFailure(); }

private:
    std::shared_ptr<IImageLoader> m_inner;
    int &m_offers;
};

std::shared_ptr<CImageLoaders> StandardLoaders()
{
    auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders->AddLoader(std::make_shared<CPng>());
    loaders->AddLoader(std::make_shared<CJpg>());
    return loaders;
}

std::string SmallJpeg()
{
    std::vector<uint8_t> rgb(6 * 4 * 3, 128);
    return EncodeJpeg(6, 4, 3, rgb);
}

} // namespace

TEST(CImageLoaders, FallbackOrderAndEveryAttemptFromTheStart)
{
    TempDirectory dir;
    dir.Write("f.x", "0123456789");
    dir.Write("f.x.b", "abcdef");
    std::vector<std::string> calls;
    CImageLoaders loaders(std::make_shared<CFileFactory>());
    loaders.AddLoader(std::make_shared<CRecordingLoader>("A", std::vector<std::string>{"a", "x"}, calls));
    loaders.AddLoader(std::make_shared<CRecordingLoader>("B", std::vector<std::string>{"b"}, calls));
    loaders.AddLoader(std::make_shared<CRecordingLoader>("C", std::vector<std::string>{"x", "X"}, calls));
    LogCapture log;
    EXPECT_TRUE(loaders.LoadFile(std::make_shared<CSurface>(), "f.x"));
    const std::vector<std::string> expected = {
        "A:f.x@0", "C:f.x@0", // loaders whose extension is "x", byte for byte
        "B:f.x@0",            // then every loader that has not seen the file
        "B:f.x.b@0",          // then the name with each extension appended, where it opens
    };
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(log.lines.size(), 1u);
    // A warning: the caller tells the author with its own place, so the terminal hears of the failure once.
    EXPECT_EQ(log.lines[0].level, LOG_WARNING);
    EXPECT_NE(log.lines[0].text.find("f.x"), std::string::npos);
}

TEST(CImageLoaders, AddLoaderRefusesEmptyAndIgnoresRepeats)
{
    std::vector<std::string> calls;
    CImageLoaders loaders(std::make_shared<CFileFactory>());
    auto a = std::make_shared<CRecordingLoader>("A", std::vector<std::string>{}, calls);
    EXPECT_TRUE(loaders.AddLoader(nullptr));
    EXPECT_FALSE(loaders.AddLoader(a));
    EXPECT_FALSE(loaders.AddLoader(a));
    std::vector<std::string> extensions{"keep"};
    loaders.GetExtensions(extensions);
    EXPECT_EQ(extensions, std::vector<std::string>{"keep"});

    TempDirectory dir;
    dir.Write("img", "xyz");
    auto file = std::make_shared<CFile>();
    ASSERT_FALSE(file->Open("img"));
    EXPECT_TRUE(loaders.Load(std::make_shared<CSurface>(), file));
    EXPECT_EQ(calls, std::vector<std::string>{"A:img@0"});
}

TEST(CImageLoaders, LoadsByNameWhateverTheExtensionSays)
{
    TempDirectory dir;
    const std::string png = ReadFileBytes(ImagePath("rgba8.png"));
    const std::string jpeg = SmallJpeg();
    dir.Write("a.Png", png);      // no extension matches (case matters): the fallback reads it
    dir.Write("photo.png", jpeg); // a JPEG behind a PNG name: the PNG loader's probe must not eat its start
    dir.Write("bg.jpg", jpeg);    // found as "bg" after bg.png and bg.PNG did not open
    dir.Write("plain.jpeg", jpeg);
    dir.Write("noext", png);
    struct Case
    {
        const char *name;
        int width;
        ISurface::PIXEL_BITS bits;
    };
    const Case cases[] = {
        {"a.Png", 7, ISurface::BITS_32},      {"photo.png", 6, ISurface::BITS_24}, {"bg", 6, ISurface::BITS_24},
        {"plain.jpeg", 6, ISurface::BITS_24}, {"noext", 7, ISurface::BITS_32},     {"plain", 6, ISurface::BITS_24},
    };
    auto loaders = StandardLoaders();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto surface = std::make_shared<CSurface>();
        ASSERT_FALSE(loaders->LoadFile(surface, c.name));
        EXPECT_EQ(surface->GetWidth(), c.width);
        EXPECT_EQ(surface->GetPixelBits(), c.bits);
    }
}

TEST(CImageLoaders, BadImagesFailWithALogLine)
{
    TempDirectory dir;
    const std::string jpeg = SmallJpeg();
    dir.Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    dir.Write("cut.png", ReadFileBytes(ImagePath("bad_truncated.png")));
    dir.Write("huge.png", ReadFileBytes(ImagePath("bad_huge.png")));
    dir.Write("text.png", "hello, this is no image");
    dir.Write("empty.png", "");
    auto loaders = StandardLoaders();
    for (const char *name : {"cut.jpg", "cut.png", "huge.png", "text.png", "empty.png", "missing.png", "missing"})
    {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_TRUE(loaders->LoadFile(std::make_shared<CSurface>(), name));
        EXPECT_FALSE(log.lines.empty());
    }
    EXPECT_TRUE(loaders->LoadFile(nullptr, "cut.png"));
}

// A file that its own kind's loader refuses with a reason (here a PNG whose image data does not match its checksum)
// is decoded once, by that loader alone, and the reason is kept for the caller's line and logged once with the
// picture's name. The spelling that was refused is named when it is not the name asked for; "bare" finds bare.png
// under two of the names it tries (loose files match whatever the case), and it is still decoded once.
TEST(CImageLoaders, AFileRefusedByItsOwnKindsLoaderIsDecodedOnceAndToldWhy)
{
    TempDirectory dir;
    const std::string crc = PngWithBadChecksum();
    ASSERT_FALSE(crc.empty());
    dir.Write("bad.png", crc);
    dir.Write("bad.Png", crc); // no extension matches: the PNG loader meets it among all the loaders
    dir.Write("bare.png", crc);
    const std::string reason = "PNG: IDAT: CRC error";
    const struct
    {
        const char *name;
        std::string refusal;
    } cases[] = {
        {"bad.png", reason},
        {"bad.Png", reason},
        {"bare", "bare.png: " + reason},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        int png = 0, jpg = 0;
        CImageLoaders loaders(std::make_shared<CFileFactory>());
        loaders.AddLoader(std::make_shared<CCountingLoader>(std::make_shared<CPng>(), png));
        loaders.AddLoader(std::make_shared<CCountingLoader>(std::make_shared<CJpg>(), jpg));
        LogCapture log;
        EXPECT_TRUE(loaders.LoadFile(std::make_shared<CSurface>(), c.name));
        EXPECT_EQ(loaders.GetRefusal(), c.refusal);
        EXPECT_EQ(png, 1);
        EXPECT_EQ(jpg, 0);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].text, "image \"" + std::string(c.name) + "\" could not be loaded: " + c.refusal);
    }

    // A later success leaves no reason behind, and a file of no known kind has none.
    auto loaders = StandardLoaders();
    EXPECT_TRUE(loaders->LoadFile(std::make_shared<CSurface>(), "bad.png"));
    dir.Write("good.png", ReadFileBytes(ImagePath("rgba8.png")));
    EXPECT_FALSE(loaders->LoadFile(std::make_shared<CSurface>(), "good.png"));
    EXPECT_EQ(loaders->GetRefusal(), "");
    dir.Write("text.png", "hello, this is no image");
    EXPECT_TRUE(loaders->LoadFile(std::make_shared<CSurface>(), "text.png"));
    EXPECT_EQ(loaders->GetRefusal(), "");
}

// A CMYK JPEG, and one of 12 bits per sample, are JPEGs the JPEG loader knows but does not read: the reason says
// which, and no other loader is offered the file.
TEST(CImageLoaders, JpegsOfKindsNotReadAreRefusedWithTheirReason)
{
    TempDirectory dir;
    dir.Write("cmyk.jpg", EncodeJpeg(4, 4, 4, std::vector<uint8_t>(4 * 4 * 4, 90)));
    std::string twelve = SmallJpeg();
    const size_t sof = twelve.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    twelve[sof + 4] = 12; // the frame header's sample precision
    dir.Write("twelve.png", twelve);
    const struct
    {
        const char *name;
        const char *refusal;
        int pngOffers; // a JPEG named ".png" is offered to the PNG loader first
    } cases[] = {
        {"cmyk.jpg", "JPEG: a CMYK JPEG: only grey and RGB JPEGs are read (save it as RGB)", 0},
        {"twelve.png", "JPEG: a 12-bit JPEG: only 8-bit JPEGs are read (save it with 8 bits per channel)", 1},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        int png = 0, jpg = 0;
        CImageLoaders loaders(std::make_shared<CFileFactory>());
        loaders.AddLoader(std::make_shared<CCountingLoader>(std::make_shared<CPng>(), png));
        loaders.AddLoader(std::make_shared<CCountingLoader>(std::make_shared<CJpg>(), jpg));
        loaders.AddLoader(std::make_shared<CCountingLoader>(std::make_shared<CJpg>(), jpg));
        LogCapture log;
        EXPECT_TRUE(loaders.LoadFile(std::make_shared<CSurface>(), c.name));
        EXPECT_EQ(loaders.GetRefusal(), c.refusal);
        EXPECT_EQ(png, c.pngOffers);
        EXPECT_EQ(jpg, 1);
    }
}
