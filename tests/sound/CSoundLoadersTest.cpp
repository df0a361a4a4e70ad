// The sound loader registry: extension matching, fallbacks, and names with and without their extension.
#include "sound/CSoundLoaders.h"
#include "SoundTestUtil.h"
#include "files/CFile.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/TempDirectory.h"
#include "sound/CVorbis.h"
#include "sound/CVorbisLoader.h"
#include "sound/CWave.h"
#include "sound/CWaveLoader.h"

#include <gtest/gtest.h>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Records every offer with the file's name and position, reads a few bytes to move the position, and fails.
class CRecordingLoader : public ISoundLoader
{
public:
    // The call log is held by reference, so the vector must outlive the loader.
    CRecordingLoader(std::string name, std::vector<std::string> extensions, std::vector<std::string> &calls)
        : m_name(std::move(name)), m_extensions(std::move(extensions)), m_calls(calls)
    {}
    // Assignment replaces whatever the caller's vector held.
    void GetExtensions(std::vector<std::string> &extensions) override { extensions = m_extensions; }
    bool Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file) override
    {
        // The log line records which loader was offered which path, and at what read position.
        m_calls.push_back(m_name + ":" + file->GetPath() + "@" + std::to_string(file->Tell()));
        // Reads three bytes, so a later loader would see position 3 if the registry did not
        // rewind. Every expected entry shows @0.
        char skip[3];
        file->Read(skip, sizeof skip);
        sound.reset();
        // True is failure in the registry's convention, so every offer is refused and the registry
        // moves on to its next attempt.
        return true;
    }

private:
    std::string m_name;
    std::vector<std::string> m_extensions;
    std::vector<std::string> &m_calls;
};

// The engine's registry: Vorbis first, WAVE second, on the pack-file factory.
std::shared_ptr<CSoundLoaders> EngineLoaders()
{
    auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CTavmerePackFileFactory>());
    loaders->AddLoader(std::make_shared<CVorbisLoader>());
    loaders->AddLoader(std::make_shared<CWaveLoader>());
    return loaders;
}

} // namespace

// The first pass offers the file only to loaders whose extension is "x", and the second pass to
// all loaders. The third pass tries the name with each extension appended: "f.x.a" does not exist,
// so A's "a" is skipped, while "f.x.x" opens the file written as "f.x.X".
TEST(CSoundLoaders, FallbackOrderAndEveryAttemptFromTheStart)
{
    TempDirectory dir;
    dir.Write("f.x", "0123456789");
    dir.Write("f.x.b", "abcdef");
    dir.Write("f.x.X", "abcdef");
    std::vector<std::string> calls;
    CSoundLoaders loaders(std::make_shared<CTavmerePackFileFactory>());
    loaders.AddLoader(std::make_shared<CRecordingLoader>("A", std::vector<std::string>{"a", "x"}, calls));
    loaders.AddLoader(std::make_shared<CRecordingLoader>("B", std::vector<std::string>{"b"}, calls));
    loaders.AddLoader(std::make_shared<CRecordingLoader>("C", std::vector<std::string>{"x", "X"}, calls));
    // The sound starts out non-null so the test shows that a failed load resets it to null.
    std::shared_ptr<ISound> sound = std::make_shared<CWave>();
    EXPECT_TRUE(loaders.LoadFile(sound, "f.x"));
    EXPECT_EQ(sound, nullptr);
    const std::vector<std::string> expected = {
        "A:f.x@0",
        "C:f.x@0", // loaders whose extension is "x", byte for byte
        "A:f.x@0",
        "B:f.x@0",
        "C:f.x@0", // then every loader
        // then the name with each extension appended, where it opens (file names ignore case, as on Windows)
        "A:f.x.x@0",
        "B:f.x.b@0",
        "C:f.x.x@0",
        "C:f.x.X@0",
    };
    EXPECT_EQ(calls, expected);
}

TEST(CSoundLoaders, AddLoaderRefusesEmptyAndIgnoresRepeats)
{
    std::vector<std::string> calls;
    CSoundLoaders loaders(std::make_shared<CTavmerePackFileFactory>());
    auto a = std::make_shared<CRecordingLoader>("A", std::vector<std::string>{}, calls);
    // AddLoader returns true for null (refused), false for a new loader, and false again for the
    // same pointer. The single logged call below shows it was not added twice.
    EXPECT_TRUE(loaders.AddLoader(nullptr));
    EXPECT_FALSE(loaders.AddLoader(a));
    EXPECT_FALSE(loaders.AddLoader(a));
    std::vector<std::string> extensions{"keep"};
    // A loader with no extensions adds nothing, and the caller's "keep" is not cleared.
    loaders.GetExtensions(extensions);
    EXPECT_EQ(extensions, std::vector<std::string>{"keep"});

    TempDirectory dir;
    dir.Write("snd", "xyz");
    auto file = std::make_shared<CFile>();
    // CFile::Open also returns false on success.
    ASSERT_FALSE(file->Open("snd"));
    std::shared_ptr<ISound> sound;
    EXPECT_TRUE(loaders.Load(sound, file));
    EXPECT_EQ(calls, std::vector<std::string>{"A:snd@0"});
}

// Each format loader replaces the vector ("stale" is gone) and lists its extension in lower and
// upper case.
TEST(CSoundLoaders, FormatLoadersListTheirExtensions)
{
    std::vector<std::string> extensions{"stale"};
    CVorbisLoader().GetExtensions(extensions);
    EXPECT_EQ(extensions, (std::vector<std::string>{"ogg", "OGG"}));
    CWaveLoader().GetExtensions(extensions);
    EXPECT_EQ(extensions, (std::vector<std::string>{"wav", "WAV"}));
}

TEST(CSoundLoaders, NamesWithAndWithoutTheirExtension)
{
    TempDirectory dir;
    const std::string ogg = SoundFixture("mono_22050.ogg");
    const std::string wav = SoundFixture("s16_stereo_44100.wav");
    dir.Write("both.ogg", ogg);
    dir.Write("both.wav", wav);
    dir.Write("upper.WAV", wav);
    dir.Write("wave.ogg", wav);  // a WAVE file behind an Ogg name
    dir.Write("loud.OGG", ogg);  // matched by the extension list
    dir.Write("mixed.Ogg", ogg); // matched by no list: found by trying every loader
    dir.Write("noext", wav);
    struct Case
    {
        const char *name;
        bool vorbis;
    };
    auto loaders = EngineLoaders();
    // "both" has no file of that name, so the appended "ogg" of Vorbis, added first, wins over
    // "wav". "upper" opens through the appended "WAV". "wave.ogg" fails as Vorbis and falls back
    // to the WAVE loader. "mixed.Ogg" and "noext" match no list and go to every loader.
    for (const Case &c : {Case{"both", true}, Case{"upper", false}, Case{"wave.ogg", false}, Case{"loud.OGG", true},
                          Case{"mixed.Ogg", true}, Case{"noext", false}, Case{"both.wav", false}})
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ISound> sound;
        ASSERT_FALSE(loaders->LoadFile(sound, c.name));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(dynamic_cast<CVorbis *>(sound.get()) != nullptr, c.vorbis);
        // The fixtures differ in rate, 22050 for the Ogg one and 44100 for the WAVE one, which
        // shows which file was read.
        EXPECT_EQ(sound->GetFrequency(), c.vorbis ? 22050u : 44100u);
    }
    // A missing name and a file no loader decodes both return true and reset a non-null sound to
    // null.
    std::shared_ptr<ISound> sound = std::make_shared<CWave>();
    EXPECT_TRUE(loaders->LoadFile(sound, "missing"));
    EXPECT_EQ(sound, nullptr);
    dir.Write("junk.wav", "neither format");
    EXPECT_TRUE(loaders->LoadFile(sound, "junk.wav"));
    EXPECT_EQ(sound, nullptr);
}
