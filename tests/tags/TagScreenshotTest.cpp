// Screenshots: the capture of the shown frame written as a thumbnail PNG below the save directory, read back with
// the engine's PNG loader and, independently, with Python's zlib and struct (check_png.py); the names it takes
// and refuses, the failures it reports, and the cached picture of that name that it replaces.
#include "MessageTestSupport.h"

#include "graphics/CImageLoaders.h"
#include "graphics/CPng.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

const std::string BAD_PARAMETER = "不正なパラメータです。";

// Green screen with a red top-left quarter, shown and drawn before "takess" runs.
const std::string SCENE = "[lyc id=bg width=320 height=240 color=00ff00]\n[lyc id=box width=160 height=120 "
                          "color=ff0000]\n[flip]\n[wait time=20]\n";

class TagScreenshotTest : public MessageTagTest
{
protected:
    // Boots with the save directory "saves" inside the game folder and plays until the scenario stops, drawing
    // every frame as the main window does.
    void Play(const std::string &main, const std::string &saves = "saves")
    {
        std::filesystem::create_directories(m_directory.Path() + "/" + saves);
        Boot(main);
        Engine().GetServices().log.SetDebugLevel(WARNING);
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory.Path() + "/" + saves);
        for (int i = 0; i < 10 && Engine().GetStatus() != STATUS::STOP; ++i)
        {
            Frame();
            Stage().Draw();
        }
    }

    std::string Saved(const std::string &name) { return m_directory.Path() + "/saves/" + name; }
    bool Exists(const std::string &path) { return std::filesystem::exists(path); }

    // The independent reader's report on a file, one line each.
    std::vector<std::string> CheckPng(const std::string &path, const std::string &points = "")
    {
        const std::string command =
            "python3 " TAVMERE_TEST_SOURCE_DIR "/tags/check_png.py '" + path + "' " + points + " 2>&1";
        std::vector<std::string> lines;
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return lines;
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr)
        {
            std::string text = line;
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            lines.push_back(text);
        }
        pclose(pipe);
        return lines;
    }

    std::string Bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Files of the save folder whose names hold the text (temporary files left behind).
    std::vector<std::string> FilesWith(const std::string &part)
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_directory.Path() + "/saves"))
            if (entry.path().filename().string().find(part) != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(TagScreenshotTest, TheCaptureIsWrittenAsAScaledRgbPngBelowTheSaveFolder)
{
    Play(SCENE + "[takess]\n[savess file=save/thumb01 width=160 height=120]\n[stop]\n");
    EXPECT_TRUE(LinesWith("main.iet").empty());
    const std::string path = Saved("save/thumb01.png");
    ASSERT_TRUE(Exists(path));
    EXPECT_THAT(CheckPng(path, "20,20 140,100 60,100"),
                ElementsAre("IHDR 160 120 8 2 0 0 0", "chunks IHDR IDAT IEND", "pixel 20,20 ff0000",
                            "pixel 140,100 00ff00", "pixel 60,100 00ff00"));

    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(Stage().GetImageLoaders()->LoadFile(surface, "saves/save/thumb01.png"));
    EXPECT_EQ(surface->GetWidth(), 160);
    EXPECT_EQ(surface->GetHeight(), 120);
    EXPECT_EQ(surface->GetPixelBits(), ISurface::BITS_24);
    EXPECT_THAT(FilesWith("thumb01"), ElementsAre("thumb01.png")) << "no temporary file stays";
}

TEST_F(TagScreenshotTest, NamesKeepTheirExtensionAndTheSizeDefaultsToTheScreen)
{
    Play(SCENE + "[takess]\n[savess file=thumb.bmp]\n[savess file=again.bmp]\n[stop]\n");
    ASSERT_TRUE(Exists(Saved("thumb.bmp")));
    EXPECT_THAT(CheckPng(Saved("thumb.bmp")), ElementsAre("IHDR 320 240 8 2 0 0 0", "chunks IHDR IDAT IEND"));
    EXPECT_EQ(Bytes(Saved("thumb.bmp")), Bytes(Saved("again.bmp"))) << "both show the one capture";
}

TEST_F(TagScreenshotTest, BadSizesNamesAndAMissingCaptureWriteNothingAndAreReported)
{
    std::filesystem::create_directories(m_directory.Path() + "/saves/taken.png");
    Play(SCENE + "[savess file=early width=16 height=16]\n[takess]\n[savess file=a width=abc height=10]\n"
                 "[savess file=b width=10 height=0]\n[savess file=../escape width=8 height=8]\n"
                 "[savess file=/tmp/absolute width=8 height=8]\n[savess file=taken width=8 height=8]\n[stop]\n");
    EXPECT_THAT(LinesWith("main.iet"),
                ElementsAre("main.iet(5): [savess file=\"early\"] no screenshot was taken before (takess)",
                            // The word is told as such before the size it gave is refused.
                            "main.iet(7): [savess width=\"abc\"] the value is not a number: it reads as 0",
                            "main.iet(7): " + BAD_PARAMETER, "main.iet(8): " + BAD_PARAMETER,
                            "main.iet(9): [savess file=\"../escape\"] the file must stay inside the save directory",
                            "main.iet(10): [savess file=\"/tmp/absolute\"] the file must stay inside the save "
                            "directory",
                            "main.iet(11): [savess file=\"taken\"] the screenshot could not be written (Is a "
                            "directory)"));
    for (const char *name : {"early.png", "a.png", "b.png"})
        EXPECT_FALSE(Exists(Saved(name))) << name;
    EXPECT_FALSE(Exists(m_directory.Path() + "/escape.png"));
    EXPECT_TRUE(FilesWith("taken").size() == 1u) << "the temporary file is removed";
}

TEST_F(TagScreenshotTest, ANameMissingOrEmptyIsRefusedAndWritesNoHiddenPicture)
{
    Play(SCENE + "[takess]\n[savess]\n[savess file=\"\" width=8 height=8]\n[stop]\n");
    const std::string missing = "パラメータが不足しているか、間違っています。";
    EXPECT_THAT(LinesWith("main.iet"),
                ElementsAre("main.iet(6): [savess] " + missing, "main.iet(7): [savess] " + missing));
    EXPECT_FALSE(Exists(Saved(".png")));
    ASSERT_TRUE(std::filesystem::is_directory(m_directory.Path() + "/saves"));
    EXPECT_TRUE(std::filesystem::is_empty(m_directory.Path() + "/saves")) << "nothing is written";
}

TEST_F(TagScreenshotTest, ASavedScreenshotReplacesTheCachedPictureOfItsName)
{
    // The save folder is the game folder, so that layers load the thumbnail.
    auto red = std::make_shared<CSurface>();
    red->Init(4, 4, ISurface::BITS_24, 0);
    red->Fill(0xffff0000u);
    CPng::COutputBuffer png;
    ASSERT_FALSE(CPng().Encode(red, png, -1));
    m_directory.Write("thumb.png", std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
    Play("[lyc id=a file=thumb.png]\n[flip]\n[lydel id=a]\n[lyc id=bg width=320 height=240 color=0000ff]\n[flip]\n"
         "[wait time=20]\n[takess]\n[savess file=thumb.png width=4 height=4]\n[lyc id=b file=thumb.png]\n[stop]\n",
         ".");
    std::shared_ptr<CLayerSet> b = Stage().GetRootLayerSet()->GetChild("b");
    ASSERT_TRUE(b);
    const uint8_t *pixel = b->GetSurface()->GetLine(0);
    EXPECT_EQ(pixel[0], 255) << "blue, from the new file";
    EXPECT_EQ(pixel[2], 0);
}

} // namespace
} // namespace test
} // namespace tavmere
