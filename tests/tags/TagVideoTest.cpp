// The movie tag on a booted engine with the fake clock: a full-window movie the scenario waits for, its skip
// rules, the pointer kept away from the hidden layers, movies from pack archives, movie layers from ".mja"
// animations and movie files with their waits and records, and movies when FFmpeg cannot be loaded.
#include "MessageTestSupport.h"

#include "files/CPackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "graphics/CMja.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/JpegWriter.h"
#include "platform/AudioMixer.h"
#include "platform/VideoDecoder.h"
#include "support/ClipWriter.h"
#include "support/FifoProbe.h"
#include "win32/graphics/CVideo.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using tavmere::testing::BuildPackFile;
using tavmere::testing::EncodeJpeg;
using tavmere::testing::PACK_KIND;
using tavmere::testing::PackEntry;
using tavmere::testing::U32;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int KEY_ESCAPE = 27;

// An ".mja" animation of solid frames of the given reds at the frame rate.
std::string Mja(int rate, const std::vector<int> &reds)
{
    std::string out = std::string("MJA") + '\0' + U32(static_cast<uint32_t>(rate));
    for (int red : reds)
    {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 16 * 8; ++i)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(red), 0, 0});
        const std::string jpeg = EncodeJpeg(16, 8, 3, rgb);
        out += U32(static_cast<uint32_t>(jpeg.size())) + jpeg;
    }
    return out;
}

class TagVideoTest : public MessageTagTest
{
protected:
    void SetUp() override
    {
        MessageTagTest::SetUp();
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
    }
    void TearDown() override
    {
        platform::SetVideoLibraryMissing(false);
        MessageTagTest::TearDown();
        CPackFile::ClearCache();
    }

    // A silent movie of ten 64 x 48 pictures at 25 a second (400 ms), as a file's bytes.
    std::string ClipBytes()
    {
        const std::string bytes = SilentClipBytes(m_directory.Path() + "/made.avi");
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }
    // The files only inside the pack archive beside the game.
    void Pack(const std::vector<PackEntry> &entries)
    {
        m_directory.Write("root.pfs", BuildPackFile(PACK_KIND::PF2, entries));
        CPackFile::ClearCache();
    }

    // One frame as the main window runs it: the movie's notification, the engine, then the drawing.
    void MovieFrame(uint32_t step = 16)
    {
        platform::SendMessage(m_window->GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
        Frame(step);
        Stage().Draw();
    }
    // Frames for the given milliseconds of the fake clock.
    void Play(int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 16)
            MovieFrame();
    }

    std::shared_ptr<CTavmereLayer> Layer(const std::string &path)
    {
        return std::dynamic_pointer_cast<CTavmereLayer>(Stage().GetRootLayerSet()->GetChild(path));
    }
    std::vector<std::string> Records(const std::string &id)
    {
        std::vector<std::string> tags;
        for (const CScriptBlock &block : Engine().GetServices().layerRecords.GetLists()[id])
            tags.push_back(block.GetTagName() + ":" + block.GetAttribute("file"));
        return tags;
    }
};

TEST_F(TagVideoTest, AFullWindowMoviePlaysToItsEndWhileTheScenarioWaits)
{
    m_directory.Write("clip.avi", ClipBytes());
    Boot("[video file=clip.avi]\n[tag data=after]\n[stop]\n");
    MovieFrame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::VIDEO);
    EXPECT_TRUE(Stage().GetVideo()->IsPlaying());
    Play(350);
    EXPECT_THAT(Markers(), IsEmpty());
    Play(100);
    EXPECT_FALSE(Stage().GetVideo()->IsPlaying());
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_GE(Stage().GetVideo()->GetPresentedFrames(), 8);
    EXPECT_NE(Var("s.clickskip"), "1");
}

TEST_F(TagVideoTest, AMoviesSoundFollowsTheMusicVolume)
{
    CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    spec.audioEncoder = "pcm_s16le";
    spec.frames = 50;
    ASSERT_EQ(WriteClip(m_directory.Path() + "/tone.avi", spec), "");
    Boot("[var name=s.bgmvol data=250]\n[var name=s.sevol data=750]\n[video file=tone.avi]\n[stop]\n");
    MovieFrame();
    ASSERT_TRUE(Stage().GetVideo()->IsPlaying());
    // The mixer's attenuation of the movie's sound: 250 of 1000 is a quarter of the wave, -12.04 dB; the effects'
    // volume plays no part.
    EXPECT_EQ(Stage().GetVideo()->GetMixedSoundVolume(), -1204);
    Engine().GetVariables().SetInt("s.bgmvol", 500);
    MovieFrame();
    EXPECT_EQ(Stage().GetVideo()->GetMixedSoundVolume(), -602) << "a slider moved while the movie plays";
    Engine().GetVariables().SetInt("s.bgmvol", 0);
    MovieFrame();
    EXPECT_EQ(Stage().GetVideo()->GetMixedSoundVolume(), platform::AUDIO_VOLUME_MIN);
    Stage().GetVideo()->Stop();
}

TEST_F(TagVideoTest, SkipRulesDecideWhichKeyEndsTheMovie)
{
    struct Case
    {
        const char *skip; // null: absent
        int key;
        bool ends;
    };
    const Case cases[] = {
        {nullptr, KEY_RETURN, true}, {"1", KEY_RETURN, true},  {"1", KEY_ESCAPE, false}, {"0", KEY_RETURN, false},
        {"0", KEY_ESCAPE, false},    {"2", KEY_RETURN, false}, {"2", KEY_ESCAPE, true},
    };
    m_directory.Write("clip.avi", ClipBytes());
    for (const Case &c : cases)
    {
        const std::string skip = c.skip ? std::string(" skip=") + c.skip : "";
        Boot("[video file=clip.avi" + skip + "]\n[tag data=after]\n[stop]\n");
        MovieFrame();
        platform::SetKeyDown(c.key, true);
        MovieFrame();
        platform::SetKeyDown(c.key, false);
        MovieFrame();
        const std::string label = std::string(c.skip ? c.skip : "absent") + " key " + std::to_string(c.key);
        EXPECT_EQ(Stage().GetVideo()->IsPlaying(), !c.ends) << label;
        EXPECT_EQ(Markers().size(), c.ends ? 1u : 0u) << label;
        EXPECT_EQ(Var("s.clickskip") == "1", c.ends) << label;
        Shutdown();
    }
}

TEST_F(TagVideoTest, SkippingEndsASkippableMovie)
{
    m_directory.Write("clip.avi", ClipBytes());
    Boot("[video file=clip.avi]\n[tag data=after]\n[stop]\n");
    MovieFrame();
    Engine().GetServices().modeSwitches.SetCommandSkip(true, true);
    MovieFrame();
    MovieFrame();
    EXPECT_FALSE(Stage().GetVideo()->IsPlaying());
    EXPECT_THAT(Markers(), ElementsAre("after"));
}

TEST_F(TagVideoTest, MoviesPlayFromThePackArchiveAndAMissingOneEndsTheWait)
{
    Pack({{"clip.avi", ClipBytes()}});
    Boot("[video file=clip.avi]\n[tag data=packed]\n[video file=nothing.avi]\n[tag data=missing]\n[stop]\n");
    MovieFrame();
    EXPECT_TRUE(Stage().GetVideo()->IsPlaying()) << DebuggerText(Engine());
    Play(350);
    EXPECT_GE(Stage().GetVideo()->GetPresentedFrames(), 8);
    Play(100);
    EXPECT_THAT(Markers(), ElementsAre("packed", "missing"));
    EXPECT_EQ(LinesWith("nothing.avi").size(), 2u) << "the tag, and the player's error";
    EXPECT_EQ(LinesWith("[video] the movie cannot be played").size(), 1u);
}

TEST_F(TagVideoTest, AnMjaLayerIsAnchoredAtItsCentreWaitedForAndRecordedAlone)
{
    m_directory.Write("anim.mja", Mja(10, {255, 128, 64}));
    Boot("[video id=mv file=anim]\n[flip]\n[wait video=mv]\n[tag data=ended]\n[stop]\n");
    MovieFrame();
    const std::shared_ptr<CTavmereLayer> layer = Layer("mv");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetAnchorX(), 8);
    EXPECT_EQ(layer->GetAnchorY(), 4);
    EXPECT_TRUE(layer->IsMoviePlaying());
    EXPECT_THAT(Records("mv"), ElementsAre("video:anim"));
    Play(150);
    EXPECT_THAT(Markers(), IsEmpty());
    Play(250);
    EXPECT_THAT(Markers(), ElementsAre("ended"));

    // A second movie under the id replaces the first, and its records.
    CScriptBlock again("video", 1);
    again.SetAttributes({{"id", "mv"}, {"file", "anim.mja"}, {"loop", "1"}});
    Engine().DispatchTag(again, false);
    Engine().DispatchTag(CScriptBlock("flip", 1), false);
    EXPECT_NE(Layer("mv"), layer);
    EXPECT_THAT(Records("mv"), ElementsAre("video:anim.mja"));
    Play(1000);
    EXPECT_TRUE(Layer("mv")->IsMoviePlaying()) << "a looping movie never ends by itself";
}

// Each movie layer holds its file and a picture: past a bound a new one is refused with a line, while a layer
// that takes the place of one of its id is still made.
TEST_F(TagVideoTest, MovieLayersPastTheBoundAreRefused)
{
    m_directory.Write("anim.mja", Mja(10, {255, 128, 64}));
    std::string scenario;
    for (int i = 0; i <= CMja::MAX_MOVIES; ++i)
        scenario += "[video id=mv" + std::to_string(i) + " file=anim loop=1]\n";
    Boot(scenario + "[video id=mv0 file=anim]\n[stop]\n");
    MovieFrame();
    EXPECT_EQ(CMja::GetLiveCount(), CMja::MAX_MOVIES);
    EXPECT_TRUE(Layer("mv63"));
    EXPECT_FALSE(Layer("mv64"));
    EXPECT_EQ(LinesWith("movie layer mv64 not made: 64 movies are open already").size(), 1u);
    EXPECT_THAT(Records("mv64"), IsEmpty());
    EXPECT_THAT(Records("mv0"), ElementsAre("video:anim"));
}

// A deleted movie layer lets go of its movie at once, not at the next flip: after 64 made and deleted, one more
// is made without a flip and plays.
TEST_F(TagVideoTest, DeletedMovieLayersDoNotCountAgainstTheBound)
{
    m_directory.Write("anim.mja", Mja(10, {255, 128, 64}));
    std::string scenario;
    for (int i = 0; i < CMja::MAX_MOVIES; ++i)
        scenario += "[video id=mv" + std::to_string(i) + " file=anim loop=1]\n";
    for (int i = 0; i < CMja::MAX_MOVIES; ++i)
        scenario += "[lydel id=mv" + std::to_string(i) + "]\n";
    Boot(scenario + "[video id=after file=anim loop=1]\n[stop]\n");
    MovieFrame();
    EXPECT_EQ(CMja::GetLiveCount(), 1);
    EXPECT_THAT(LinesWith("movies are open already"), IsEmpty());
    ASSERT_TRUE(Layer("after"));
    EXPECT_TRUE(Layer("after")->IsMoviePlaying());
}

TEST_F(TagVideoTest, AMovieLayerFromAMovieFileInThePackArchivePlaysToItsEnd)
{
    Pack({{"clip.avi", ClipBytes()}});
    Boot("[video id=mv file=clip.avi]\n[flip]\n[wait video=mv]\n[tag data=ended]\n[stop]\n");
    MovieFrame();
    const std::shared_ptr<CTavmereLayer> layer = Layer("mv");
    ASSERT_TRUE(layer) << DebuggerText(Engine());
    EXPECT_EQ(layer->GetSurface()->GetWidth(), 64);
    EXPECT_EQ(layer->GetAnchorX(), 32);
    EXPECT_EQ(layer->GetAnchorY(), 24);
    const uint8_t *first = layer->GetSurface()->GetLine(0);
    EXPECT_EQ(ReadIndex(first, layer->GetSurface()->GetPitch(), 0, 0, 64, 48), 0);
    Play(200);
    EXPECT_THAT(Markers(), IsEmpty());
    EXPECT_GT(ReadIndex(first, layer->GetSurface()->GetPitch(), 0, 0, 64, 48), 2) << "later pictures";
    Play(300);
    EXPECT_THAT(Markers(), ElementsAre("ended"));
    EXPECT_EQ(ReadIndex(first, layer->GetSurface()->GetPitch(), 0, 0, 64, 48), 9) << "the last picture stays";
}

TEST_F(TagVideoTest, ALoadRebuildsTheMovieLayerFromItsOneRecord)
{
    m_directory.Write("anim.mja", Mja(10, {255, 128}));
    std::filesystem::create_directories(m_directory.Path() + "/save");
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory.Path() + "/save");
    Boot("[video id=mv file=anim loop=1]\n[flip]\n[save file=s.dat]\n[stop]\n");
    MovieFrame();
    Engine().DispatchTag(CScriptBlock("lydel", "id", "mv", 1), false);
    Engine().DispatchTag(CScriptBlock("flip", 1), false);
    ASSERT_FALSE(Layer("mv"));
    CScriptBlock load("load", 1);
    load.SetAttributes({{"file", "s.dat"}});
    Engine().DispatchTag(load, false);
    Play(100);
    const std::shared_ptr<CTavmereLayer> layer = Layer("mv");
    ASSERT_TRUE(layer) << DebuggerText(Engine());
    EXPECT_TRUE(layer->IsMoviePlaying());
    EXPECT_EQ(layer->GetAnchorX(), 8);
    EXPECT_THAT(Records("mv"), ElementsAre("video:anim"));
}

TEST_F(TagVideoTest, MissingAndUnsupportedFilesLeaveTheLayerAlone)
{
    m_directory.Write("anim.mja", Mja(10, {255}));
    m_directory.Write("text.mja", "not a movie at all");
    Boot("[video id=mv file=anim]\n[video id=mv file=nothing]\n[video id=mv file=text]\n[stop]\n");
    MovieFrame();
    EXPECT_THAT(
        LinesWith("[video file=\""),
        ElementsAre("main.iet(2): [video file=\"nothing\"] 指定されたファイルは見つかりません。 (looked in: the "
                    "game folder; there is no pack archive)",
                    "main.iet(3): [video file=\"text\"] 指定されたファイルは非対応形式です。"));
    EXPECT_THAT(Records("mv"), ElementsAre("video:anim"));
}

// A FIFO or a folder named like a movie in the game folder is told as what it is, for a full-window movie and a
// movie layer alike, without waiting on the FIFO; neither is said to lie outside the game's folder, and the game
// goes on.
TEST_F(TagVideoTest, AFifoOrAFolderNamedLikeAMovieIsToldAsSuch)
{
    ASSERT_TRUE(testing::MakeFifo("pipe.avi"));
    std::filesystem::create_directories(m_directory.Path() + "/folder.avi");
    Boot("[video file=pipe.avi]\n[video file=folder.avi]\n[video id=a file=pipe.avi]\n[video id=b file=folder.avi]\n"
         "[tag data=after]\n[stop]\n");
    Play(100);
    EXPECT_THAT(Markers(), ElementsAre("after"));
    // The player's own lines carry no place; the layer's do.
    for (const char *text :
         {"video: \"pipe.avi\" is not played: it is a FIFO (a named pipe), not a file",
          "video: \"folder.avi\" is not played: it is a folder, not a file",
          "main.iet(3): [video file=\"pipe.avi\"] not played: it is a FIFO (a named pipe), not a file",
          "main.iet(4): [video file=\"folder.avi\"] not played: it is a folder, not a file"})
        EXPECT_EQ(LinesWith(text).size(), 1u) << text;
    EXPECT_THAT(LinesWith("below the game's folder"), IsEmpty());
    EXPECT_FALSE(Layer("a"));
    EXPECT_FALSE(Layer("b"));
}

TEST_F(TagVideoTest, WithoutTheDecoderLibraryMoviesFailWithALogLineAndTheGameGoesOn)
{
    m_directory.Write("clip.avi", ClipBytes());
    platform::SetVideoLibraryMissing(true);
    Boot("[video file=clip.avi]\n[video id=mv file=clip.avi]\n[tag data=after]\n[stop]\n");
    Play(100);
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_EQ(LinesWith("cannot be played: the movie decoder library cannot be loaded").size(), 1u);
    EXPECT_EQ(LinesWith("指定されたファイルは非対応形式です。").size(), 1u);
    EXPECT_FALSE(Layer("mv"));
}

} // namespace
} // namespace test
} // namespace tavmere
