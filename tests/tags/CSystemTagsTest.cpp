// The system, dialog and input, save and load, and movie tags on a small context of their own: what each line asks of
// the engine and in which order (waits begun and failed, the save data, the system files, the flip or the
// transition), what it leaves for the engine's frame (the dialog's result variables, the text field's rectangle, the
// movie's skip rule), and the mistakes it tells. There is no window, so a dialog or an input cannot open.
#include "tags/CSystemTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeTagMistakes.h"

#include "engine/CEngineSystem.h"
#include "engine/CLayerRecords.h"
#include "engine/CTavmereHttp.h"
#include "engine/CTavmereNames.h"
#include "engine/TagFamily.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CRect.h"
#include "foundation/TempDirectory.h"
#include "platform/QuitRequest.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"
#include "script/CTavmereVariables.h"
#include "win32/CDialog.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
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
using Texts = std::vector<std::string>;

const char *WaitName(CCaret::WAIT_KIND kind)
{
    switch (kind)
    {
    case CCaret::WAIT_KIND::DIALOG:
        return "dialog";
    case CCaret::WAIT_KIND::TEXT_FIELD:
        return "text field";
    case CCaret::WAIT_KIND::VIDEO:
        return "video";
    case CCaret::WAIT_KIND::HTTP:
        return "http";
    default:
        return "other";
    }
}

// The engine as these tags see it: the state and the dialog real (held before the context, which refers to them), the
// rest written down as "what it was asked" lines in order.
struct CFakeSystemParts
{
    CFakeTagMistakes mistakes;
    CEngineSystem system{nullptr};
    CDialog dialog;
    CLayerRecords layerRecords;
};

class CFakeSystemContext : private CFakeSystemParts, public ISystemTagContext
{
public:
    CFakeSystemContext()
        : ISystemTagContext(CFakeSystemParts::mistakes, CFakeSystemParts::system, CFakeSystemParts::dialog),
          errors(CFakeSystemParts::mistakes.errors), warnings(CFakeSystemParts::mistakes.warnings)
    {}

    CTavmereVariables &GetVariables() override { return variables; }
    CLayerRecords &GetLayerRecords() override { return layerRecords; }
    CStage *GetStage() override { return nullptr; }
    CGameWindow *GetWindow() override { return nullptr; }
    CInput *GetInput() override { return nullptr; }

    CPlace PlaceOf(const CScriptBlock &block) const override { return {"main.iet", block.GetLine(), ""}; }
    void LogAt(int level, const CPlace &place, const std::string &text) override
    {
        lines.push_back(std::to_string(level) + " " + place.Text() + (place.tag.empty() ? "" : " " + place.tag) + ": " +
                        text);
    }
    void LogAt(int level, const CPlace &place, const std::string &first, const std::string &second) override
    {
        LogAt(level, place, first + " " + second);
    }
    void SetDebugMode(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void SetDebugLevel(int level) override { calls.push_back("level " + std::to_string(level)); }
    void OpenDebugger() override { calls.push_back("debugger"); }

    uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status) override
    {
        calls.push_back(std::string("wait ") + WaitName(kind) + " " + std::to_string(static_cast<int>(status)));
        return ++lastToken;
    }
    void FailCallbackWait(uint32_t token, const CScriptBlock & /*block*/, const std::string &reason) override
    {
        calls.push_back("fail " + std::to_string(token) + ": " + reason);
    }
    void OnDialogClosed(int ok, const std::string &text) override
    {
        calls.push_back("closed " + std::to_string(ok) + " " + text);
    }
    void OnTextFieldChanged(const std::string &variable, const std::string &text) override
    {
        calls.push_back("changed " + variable + " " + text);
    }
    void OnImeFinished() override { calls.push_back("decided"); }
    CRect GameToWindowRect(const CRect &gameRect) override
    {
        calls.push_back("place " + std::to_string(gameRect.GetX()) + "," + std::to_string(gameRect.GetY()) + " " +
                        std::to_string(gameRect.GetWidth()) + "x" + std::to_string(gameRect.GetHeight()));
        return gameRect;
    }

    void SyncVolumes() override { calls.push_back("volumes"); }
    bool RefuseLayerPath(const CScriptBlock & /*block*/, const char *key) override
    {
        calls.push_back(std::string("path ") + key);
        return false;
    }
    bool RunTag(const char *name, CScriptBlock &block, bool replay) override
    {
        calls.push_back(std::string("tag ") + name + " " + block.GetAttribute("type") + (replay ? " replay" : ""));
        return hasTrans;
    }
    void SaveGame(const std::string &file) override { calls.push_back("save " + file); }
    bool LoadGame(const std::string &file, std::string &quiet) override
    {
        calls.push_back("load " + file);
        quiet = loadQuiet;
        return loadFails;
    }
    void SaveSystemData() override { calls.push_back("system"); }
    void FlipStage() override { calls.push_back("flip"); }

    CEngineSystem &State() { return CFakeSystemParts::system; }

    Texts &errors;
    Texts &warnings;
    Texts calls;
    Texts lines;
    CTavmereVariables variables;
    uint32_t lastToken = 0;
    bool hasTrans = true;
    bool loadFails = false;
    std::string loadQuiet;
};

class SystemTagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory.Path());
        Fresh();
    }
    // A context of its own for the next case of a table.
    void Fresh() { m_context = std::make_unique<CFakeSystemContext>(); }
    void TearDown() override
    {
        platform::SetQuitRequested(false);
        m_context.reset();
        CDynamicVariables::ReleaseInstance();
    }

    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines, bool replay = false) { RunFamilyLines<CSystemTags>(*m_context, lines, replay); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CSystemTags>(name); }
    std::string Var(const std::string &name) { return m_context->variables.GetString(name); }

    testing::TempDirectory m_directory;
    std::unique_ptr<CFakeSystemContext> m_context;
};

TEST_F(SystemTagsTest, EveryNameOfTheFamilyHasItsOwnHandler)
{
    const Texts names = {"video",   "dialog",    "ime",       "callnative",  "debug",   "debugprint",
                         "caption", "statusbar", "direction", "openbrowser", "mouse",   "vibrate",
                         "file",    "save",      "load",      "unison",      "httpget", "httppost"};
    for (const std::string &name : names)
        EXPECT_NE(Row(name), nullptr) << name;
    EXPECT_EQ(Row("httpget"), Row("httppost")) << "both requests share one handler";
    EXPECT_EQ(Row("lua"), nullptr) << "the \"lua\" block stays the engine's";
}

// A dialog keeps where its result goes for the close; one that cannot open (no window here) ends its wait at once
// with the result of a Cancel.
TEST_F(SystemTagsTest, ADialogKeepsWhereItsResultGoesAndOneThatCannotOpenEndsAsACancel)
{
    struct Case
    {
        const char *line;
        CDialogResult result;
        const char *okVariable; // what the OK/Cancel variable holds after the tag ("" when none is written)
    };
    const Case cases[] = {
        {"[dialog message=hello]", {"", "", 0}, ""},
        {"[dialog message=hello varname=t.ok]", {"t.ok", "", 0}, "0"},
        {"[dialog textfield=t.name textfieldsize=8]", {"", "t.name", 8}, ""},
        {"[dialog varname=t.ok textfield=t.name]", {"t.ok", "t.name", 0}, "0"},
        // Without a field its size means nothing.
        {"[dialog varname=t.ok textfieldsize=8]", {"t.ok", "", 0}, "0"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        Fresh();
        m_context->variables.SetString("t.ok", "");
        Run(c.line);
        const CDialogResult &result = m_context->State().GetDialogResult();
        EXPECT_EQ(result.varName, c.result.varName);
        EXPECT_EQ(result.textVarName, c.result.textVarName);
        EXPECT_EQ(result.textSize, c.result.textSize);
        EXPECT_EQ(Var("t.ok"), c.okVariable);
        EXPECT_THAT(m_context->calls, ElementsAre("wait dialog 9", "fail 1: the dialog could not be opened"));
    }
}

// The next dialog forgets the result variables of the one before.
TEST_F(SystemTagsTest, ADialogReplacesTheResultOfTheOneBefore)
{
    Run("[dialog varname=t.ok textfield=t.name textfieldsize=4]\n[dialog message=again]\n");
    const CDialogResult &result = m_context->State().GetDialogResult();
    EXPECT_EQ(result.varName, "");
    EXPECT_EQ(result.textVarName, "");
    EXPECT_EQ(result.textSize, 0);
}

// The text field's rectangle is kept in game coordinates, for the refits that follow; the input begins its wait before
// it exists and ends it at once when it cannot open.
TEST_F(SystemTagsTest, TheInputKeepsItsFieldRectangleAndEndsItsWaitWhenItCannotOpen)
{
    Run("[ime type=field left=10 top=21 width=101 height=30 default=abc varname=t.typed]\n");
    const CRect &rect = m_context->State().GetTextFieldRect();
    EXPECT_EQ(rect.GetX(), 10);
    EXPECT_EQ(rect.GetY(), 21);
    EXPECT_EQ(rect.GetWidth(), 101);
    EXPECT_EQ(rect.GetHeight(), 30);
    EXPECT_TRUE(m_context->State().GetTextField());
    EXPECT_THAT(m_context->calls,
                ElementsAre("wait text field 4", "place 10,21 101x30", "fail 1: the text input could not be opened"));

    Fresh();
    Run("[ime varname=t.typed]\n");
    EXPECT_TRUE(m_context->State().GetIme());
    EXPECT_FALSE(m_context->State().GetTextField());
    EXPECT_THAT(m_context->calls, ElementsAre("wait text field 4", "fail 1: the text input could not be opened"));
}

// A full-window movie keeps the key that skips it; without a player its wait ends at once and nothing is played.
TEST_F(SystemTagsTest, AFullWindowMovieKeepsItsSkipRuleAndWithoutAPlayerEndsItsWait)
{
    struct Case
    {
        const char *line;
        int skip;
    };
    const Case cases[] = {
        {"[video file=a.mpg]", 1},
        {"[video file=a.mpg skip=0]", 0},
        {"[video file=a.mpg skip=2]", 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        Fresh();
        Run(c.line);
        EXPECT_EQ(m_context->State().GetVideoSkip(), c.skip);
        EXPECT_THAT(m_context->calls, ElementsAre("wait video 7", "fail 1: no movie player"));
    }
    // A movie layer without a screen makes nothing and waits for nothing.
    Fresh();
    Run("[video id=movie file=a.mja]");
    EXPECT_THAT(m_context->calls, IsEmpty());
    EXPECT_EQ(m_context->State().GetVideoSkip(), 0);
}

TEST_F(SystemTagsTest, DebugSetsWhatItIsGivenThenOpensTheChannel)
{
    struct Case
    {
        const char *line;
        Texts calls;
    };
    const Case cases[] = {
        {"[debug]", {"debugger"}},
        {"[debug mode=2]", {"mode 2", "debugger"}},
        {"[debug level=3]", {"level 3", "debugger"}},
        {"[debug mode=1 level=4]", {"mode 1", "level 4", "debugger"}},
    };
    for (const Case &c : cases)
    {
        Fresh();
        Run(c.line);
        EXPECT_EQ(m_context->calls, c.calls) << c.line;
    }
}

TEST_F(SystemTagsTest, DebugprintWritesItsNameAndTextAtItsLevel)
{
    Run("[debugprint data=hello]\n[debugprint data=\"two words\" level=3]\n");
    EXPECT_THAT(m_context->lines, ElementsAre(std::to_string(ALWAYS) + " main.iet(1): debugprint hello",
                                              "3 main.iet(2): debugprint two words"));
}

// A library that cannot be loaded leaves an empty text, also over an older one.
TEST_F(SystemTagsTest, CallnativeOfAMissingLibraryStoresAnEmptyText)
{
    m_context->variables.SetString("t.result", "old");
    Run("[callnative module=nothere.so method=f param=x result=t.result]");
    EXPECT_EQ(Var("t.result"), "");
    EXPECT_THAT(m_context->errors, IsEmpty());
}

// What the tags of other platforms and those that need a window or a pointer do where there is none: nothing.
TEST_F(SystemTagsTest, TagsWithoutTheirDeviceDoNothing)
{
    Run("[vibrate time=100]\n[direction mode=1]\n[statusbar visible=0]\n[caption data=title]\n"
        "[mouse left=1 top=2]\n");
    EXPECT_THAT(m_context->calls, IsEmpty());
    EXPECT_THAT(m_context->errors, IsEmpty());
    EXPECT_THAT(m_context->warnings, IsEmpty());
}

// A copy from a file that is not there is told at the tag's line, with where it was looked for, and writes nothing.
TEST_F(SystemTagsTest, ACopyOfAMissingFileIsToldAndWritesNothing)
{
    Run("[file command=copy src=none.txt dst=copy.txt]");
    ASSERT_EQ(m_context->errors.size(), 1u);
    EXPECT_THAT(m_context->errors[0], ::testing::StartsWith("main.iet(1):  ファイルが見つかりません。"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_directory.Path()) / "copy.txt"));

    m_directory.Write("source.txt", "text");
    Fresh();
    Run("[file command=copy src=source.txt dst=copy.txt]\n[file command=delete target=source.txt]\n");
    EXPECT_THAT(m_context->errors, IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_directory.Path()) / "copy.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_directory.Path()) / "source.txt"));
}

// Save and load in the order the engine must see them: the game, then the system files for a save; the system files,
// then the game, then the transition of the tag (or a flip) for a load. A load that fails tells only what the save
// data kept quiet.
TEST_F(SystemTagsTest, SaveAndLoadAskTheEngineInOrder)
{
    struct Case
    {
        const char *line;
        bool loadFails;
        const char *quiet;
        bool hasTrans;
        Texts calls;
        Texts errors;
    };
    const Case cases[] = {
        {"[save file=a.dat]", false, "", true, {"save a.dat", "system"}, {}},
        {"[save file=\"\"]", false, "", true, {"save ", "system"}, {}},
        {"[save]", false, "", true, {"system"}, {}},
        {"[load file=a.dat]", false, "", true, {"system", "load a.dat", "flip"}, {}},
        {"[load file=a.dat type=fade time=100]", false, "", true, {"system", "load a.dat", "tag trans fade"}, {}},
        {"[load file=a.dat type=fade]", false, "", false, {"system", "load a.dat", "tag trans fade", "flip"}, {}},
        {"[load file=a.dat type=fade]", true, "", true, {"system", "load a.dat"}, {}},
        {"[load file=a.dat]",
         true,
         "no save of this engine",
         true,
         {"system", "load a.dat"},
         {"main.iet(1): [load file=\"a.dat\"] save file not read: a.dat (no save of this engine)"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        Fresh();
        m_context->loadFails = c.loadFails;
        m_context->loadQuiet = c.quiet;
        m_context->hasTrans = c.hasTrans;
        Run(c.line);
        EXPECT_EQ(m_context->calls, c.calls);
        EXPECT_EQ(m_context->errors, c.errors);
    }
}

TEST_F(SystemTagsTest, SaveAndLoadDoNotBeginOnceThePlayerQuit)
{
    platform::SetQuitRequested(true);
    Run("[save file=a.dat]\n[load file=a.dat type=fade]\n");
    EXPECT_THAT(m_context->calls, IsEmpty());
    EXPECT_THAT(m_context->lines,
                ElementsAre(std::to_string(TRACE) + " main.iet(1) [save]: not begun: the player quit",
                            std::to_string(TRACE) + " main.iet(2) [load]: not begun: the player quit"));
}

} // namespace
} // namespace test
} // namespace tavmere
