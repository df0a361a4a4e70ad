// The readers that scripts point at files (pictures, masks, animation frames, slider pictures, transition rules,
// sounds, voices, movie layers, font files) stay inside the game: every way out of the game folder reads as a
// missing file and opens nothing outside, while names in the folder and in its archive still load.
#include "LayerTestSupport.h"

#include "files/CConfinedFileFactory.h"
#include "files/CPackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "platform/ConfinedPath.h"
#include "sound/SoundTestUtil.h"
#include "support/ClipWriter.h"
#include "support/FolderWatch.h"
#include "support/StepwiseWalk.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

namespace fs = std::filesystem;
using tavmere::testing::BuildPackFile;
using tavmere::testing::PACK_KIND;

const char *const FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using testing::CFolderWatch;

class ConfinedReadersTest : public LayerTagTest
{
protected:
    void SetUp() override
    {
        LayerTagTest::SetUp();
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
        m_outside = fs::path(m_directory.Path()).parent_path() /
                    (fs::path(m_directory.Path()).filename().string() + "-outside");
        fs::create_directories(m_outside);
        fs::create_directories(Game() / "sub");
        fs::create_directory_symlink(m_outside, Game() / "linked");
    }
    void TearDown() override
    {
        LayerTagTest::TearDown();
        CPackFile::ClearCache();
        std::error_code ignored;
        fs::remove_all(m_outside, ignored);
    }
    fs::path Game() const { return m_directory.Path(); }

    // The same bytes under one name in the game folder, in the archive (as "packed-" + name) and outside.
    void Place(const std::string &name, const std::string &bytes)
    {
        m_directory.Write(name, bytes);
        testing::WriteFileBytes((m_outside / name).string(), bytes);
        fs::create_symlink(m_outside / name, Game() / ("link-" + name));
        m_packed.push_back({"packed-" + name, bytes});
        m_directory.Write("root.pfs", BuildPackFile(PACK_KIND::PF2, m_packed));
        CPackFile::ClearCache();
    }

    // The six ways out of the game folder to an outside file, then the plain name and the archive's entry.
    std::vector<std::string> Names(const std::string &name) const
    {
        const std::string outside = m_outside.filename().string();
        return {(m_outside / name).string(),
                "../" + outside + "/" + name,
                "sub/../../" + outside + "/" + name,
                "..\\\\" + outside + "\\\\" + name,
                "link-" + name,
                "linked/" + name,
                name,
                "packed-" + name};
    }

    std::string PngOf(ISurface::PIXEL_BITS bits, uint32_t value)
    {
        auto surface = std::make_shared<CSurface>();
        surface->Init(16, 16, bits, 0);
        surface->Fill(value);
        CPng::COutputBuffer png;
        EXPECT_FALSE(CPng().Encode(surface, png, -1));
        return std::string(reinterpret_cast<const char *>(png.data.get()), png.size);
    }

    fs::path m_outside;
    std::vector<testing::PackEntry> m_packed;
};

TEST_F(ConfinedReadersTest, EveryReaderRefusesTheWaysOutAndReadsTheGameAndItsArchive)
{
    Place("pic.png", PngOf(ISurface::BITS_32, 0xff00ff00u));
    Place("grey.png", PngOf(ISurface::BITS_8, 0x80));
    Place("steady.wav", testing::SteadyWave(4410, 8000));
    Place("clip.avi", SilentClipBytes(m_directory.Path() + "/made.avi"));
    const std::string font = testing::ReadFileBytes(FONT_FILE);
    ASSERT_FALSE(font.empty());
    Place("face.ttf", font);

    {
        CFolderWatch probe(m_outside.string());
        ASSERT_FALSE(testing::ReadFileBytes((Game() / "link-pic.png").string()).empty());
        ASSERT_EQ(probe.Opened().count("pic.png"), 1u) << "the watch sees a read through a link";
    }

    struct Reader
    {
        const char *name;
        const char *file;
        // The scenario line of one case; %N is the case's number, %F the name.
        const char *line;
        // Whether the reader reports a file it cannot read (a font falls back to the system's faces silently).
        bool reports;
    };
    const Reader readers[] = {
        {"lyc file", "pic.png", "[lyc id=l%N file=\"%F\"]", true},
        {"lyc mask", "grey.png", "[lyc id=m%N file=pic.png mask=\"%F\"]", true},
        {"anime", "pic.png", "[anime mode=init id=a%N file=\"%F\"]", true},
        {"slider", "pic.png",
         "[slider id=s%N x=0 y=0 width=1 background_path=\"%F\" controller_path=pic.png var_max=10]", true},
        {"trans rule", "grey.png", "[trans type=2 rule=\"%F\" time=1 vague=0]", true},
        {"seplay", "steady.wav", "[seplay id=e%N file=\"%F\"]", true},
        {"splay", "steady.wav", "[splay file=\"%F\"]", true},
        {"voice", "steady.wav", "[voice id=v%N file=\"%F\"]", true},
        {"video layer", "clip.avi", "[video id=v%N file=\"%F\"]", true},
        {"font face", "face.ttf", "[chgmsg id=f%N][font face=\"%F\" size=20]A", false},
    };
    for (const Reader &reader : readers)
    {
        SCOPED_TRACE(reader.name);
        const std::vector<std::string> names = Names(reader.file);
        std::string main;
        for (size_t i = 0; i < names.size(); ++i)
        {
            std::string line = reader.line;
            for (size_t at; (at = line.find("%N")) != std::string::npos;)
                line.replace(at, 2, std::to_string(i));
            line.replace(line.find("%F"), 2, names[i]);
            main += line + "\n";
        }
        main += "[debugprint data=done]\n[stop]\n";

        CFolderWatch outside(m_outside.string());
        CFolderWatch game(Game().string());
        ASSERT_TRUE(outside.IsWatching() && game.IsWatching());
        Boot(main);
        Engine().GetServices().log.SetDebugLevel(WARNING);
        for (int frame = 0; frame < 20; ++frame)
            Frame();
        EXPECT_THAT(DebugPrints(Lines()), ::testing::ElementsAre("done"));

        EXPECT_THAT(outside.Opened(), ::testing::IsEmpty()) << "nothing outside the game folder is read";
        EXPECT_EQ(game.Opened().count(reader.file), 1u) << "the plain name is read";
        for (size_t i = 0; i < names.size(); ++i)
        {
            const std::vector<std::string> reported = LinesWith("main.iet(" + std::to_string(i + 1) + "):");
            const bool refused = i < 6;
            if (reader.reports || !refused)
            {
                EXPECT_EQ(reported.empty(), !refused) << names[i];
            }
        }
        Shutdown();
    }
    // The font files are read through files that open a name held only by the archive, and nothing that
    // leads out.
    CConfinedFileFactory files;
    const std::vector<std::string> names = Names("face.ttf");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(files.Create()->Open(names[i]), i < 6) << names[i];
}

// A game may show what it wrote into its save folder (a screenshot) by the folder's full path, also where the
// save folder lies outside the game folder; a way out of the save folder stays refused.
TEST_F(ConfinedReadersTest, APictureInTheSaveFolderLoadsByItsFullPath)
{
    const fs::path save = m_outside / "save";
    fs::create_directories(save);
    testing::WriteFileBytes((save / "shot.png").string(), PngOf(ISurface::BITS_32, 0xff0000ffu));
    testing::WriteFileBytes((m_outside / "other.png").string(), PngOf(ISurface::BITS_32, 0xffff0000u));
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", save.string());
    Boot("[lyc id=shot file=\"" + (save / "shot.png").string() + "\"]\n[lyc id=other file=\"" +
         (save / "../other.png").string() + "\"]\n[stop]\n");
    Engine().GetServices().log.SetDebugLevel(WARNING);
    Frame();
    EXPECT_THAT(LinesWith("main.iet(1):"), ::testing::IsEmpty());
    ASSERT_TRUE(Layer("shot"));
    EXPECT_EQ(FirstPixel(Layer("shot")), 0xff0000ffu);
    EXPECT_THAT(LinesWith("main.iet(2):"), ::testing::SizeIs(1));
    EXPECT_FALSE(Layer("other"));
}

// The loop part of an intro ("x_a" plays, then "x_b" loops) is found beside it, and a link there leads nowhere.
TEST_F(ConfinedReadersTest, AnIntrosLoopPartDoesNotLeadOut)
{
    const std::string wave = testing::SteadyWave(4410, 8000);
    m_directory.Write("bgm_a.wav", wave);
    testing::WriteFileBytes((m_outside / "bgm_b.wav").string(), wave);
    fs::create_symlink(m_outside / "bgm_b.wav", Game() / "bgm_b.wav");
    CFolderWatch outside(m_outside.string());
    Boot("[splay file=bgm_a.wav]\n[debugprint data=done]\n[stop]\n");
    Engine().GetServices().log.SetDebugLevel(WARNING);
    Frame();
    EXPECT_THAT(DebugPrints(Lines()), ::testing::ElementsAre("done"));
    EXPECT_THAT(outside.Opened(), ::testing::IsEmpty());
}

// A sound or a picture swapped for a link out of the game folder exactly between the check of its name and its
// open (through the open's seam, as another process could do at any moment) is refused: it reads as a missing
// file, and nothing outside is opened.
TEST_F(ConfinedReadersTest, AFileSwappedForALinkOutAfterTheCheckIsRefused)
{
    Place("race.wav", testing::SteadyWave(4410, 8000));
    Place("race.png", PngOf(ISurface::BITS_32, 0xff00ff00u));
    const std::pair<const char *, const char *> readers[] = {
        {"race.wav", "[seplay id=e file=race.wav]"},
        {"race.png", "[lyc id=l file=race.png]"},
    };
    for (const auto &[file, line] : readers)
    {
        SCOPED_TRACE(file);
        const std::string name = file;
        bool swapped = false;
        platform::SetConfinedOpenSeam([&](const std::string &path) {
            if (!swapped && path.size() >= name.size() &&
                path.compare(path.size() - name.size(), name.size(), name) == 0)
            {
                swapped = true;
                fs::remove(Game() / name);
                fs::create_symlink(m_outside / name, Game() / name);
            }
        });
        CFolderWatch outside(m_outside.string());
        ASSERT_TRUE(outside.IsWatching());
        Boot(std::string(line) + "\n[debugprint data=done]\n[stop]\n");
        Engine().GetServices().log.SetDebugLevel(WARNING);
        for (int frame = 0; frame < 5; ++frame)
            Frame();
        platform::SetConfinedOpenSeam(nullptr);
        EXPECT_TRUE(swapped);
        EXPECT_THAT(DebugPrints(Lines()), ::testing::ElementsAre("done"));
        EXPECT_THAT(LinesWith("main.iet(1):"), ::testing::SizeIs(1)) << "reported as a file that does not load";
        EXPECT_THAT(outside.Opened(), ::testing::IsEmpty()) << "nothing outside the game folder is opened";
        EXPECT_FALSE(Layer("l"));
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
