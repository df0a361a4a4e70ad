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
        "A:f.x@0",   "C:f.x@0",            // loaders whose extension is "x", byte for byte
        "A:f.x@0",   "B:f.x@0", "C:f.x@0", // then every loader
        "B:f.x.b@0",                       // then the name with each extension appended, where it opens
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
