// An engine over a scratch game for the "var" tag, in a Shift_JIS or a UTF-8 game (the test's parameter), with
// what the state queries read open to the test. The game and save directories are on the settings board, and
// single tags can be dispatched with exact bytes as if from the first line of "main.iet".
#pragma once

#include "engine/EngineTestSupport.h"
#include "files/CPackFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "platform/HostPath.h"
#include "script/CScriptBlock.h"
#include "support/GameFolders.h"
#include "tags/TagVar.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

// The engine with what the "var" tag's state queries read open to the test: the sound managers and ids are set
// through the engine's sound, and addSources adds to the sources the engine collects (a stage's layer tree, message
// records...).
class CVarTestEngine : public CTavmere
{
public:
    CVarTestEngine() : CTavmere(nullptr) {}
    using CTavmere::m_charset;

    std::function<void(CVarSources &)> addSources;

protected:
    void CollectVarSources(CVarSources &sources) override
    {
        CTavmere::CollectVarSources(sources);
        if (addSources)
            addSources(sources);
    }
};

class VarTest : public EngineTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        auto engine = std::make_unique<CVarTestEngine>();
        m_varEngine = engine.get();
        m_engine = std::move(engine);
        Engine().GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        // Errors only: no trace lines between the messages the tests look for.
        Engine().GetServices().log.SetDebugMode(2);
        Engine().GetServices().log.SetDebugLevel(ERROR);
        // As the boot sets the character set from the settings.
        const int charset = GetParam();
        m_varEngine->m_charset = charset;
        Engine().GetVariables().SetCharset(static_cast<CHARSET>(charset));
        SetHostPathCharset(charset);
        std::filesystem::create_directories(SaveDirectory());
        m_folders.emplace(m_directory.Path(), SaveDirectory());
        // Messages of single tags name this file; RunScenario loads it.
        Engine().GetCaret().Reset("main.iet", 0);
    }

    void TearDown() override
    {
        m_folders.reset();
        SetHostPathCharset(CHARSET::SJIS);
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        EngineTest::TearDown();
    }

    CVarTestEngine &VarEngine() { return *m_varEngine; }

    bool IsUtf8() const { return GetParam() == CHARSET::UTF8; }

    // A text written in UTF-8 here, as the game holds it.
    std::string G(const std::string &utf8) const { return IsUtf8() ? utf8 : Utf8ToCharset(utf8, CHARSET::SJIS); }

    std::string SaveDirectory() const { return m_directory.Path() + "/save"; }

    // Runs one "var" tag with exactly these parameters, at line 1 of the current file.
    void RunVar(const CScriptBlock::AttributeMap &parameters)
    {
        CScriptBlock block("var", 1);
        block.SetAttributes(parameters);
        Engine().DispatchTag(block, false);
    }

    bool Exists(const std::string &name) { return Engine().GetVariables().Find(name) != nullptr; }

    // N.size and the elements N.0 ... it counts.
    std::vector<std::string> List(const std::string &name)
    {
        std::vector<std::string> items;
        const int size = Engine().GetVariables().GetInt(name + ".size");
        for (int i = 0; i < size; ++i)
            items.push_back(Var(name + "." + std::to_string(i)));
        return items;
    }

    // The error lines logged so far.
    std::vector<std::string> Errors() const { return Lines(); }

    CVarTestEngine *m_varEngine = nullptr;
    std::optional<tavmere::testing::CScopedGameFolders> m_folders;
};

inline std::string CharsetName(const ::testing::TestParamInfo<int> &info)
{
    return info.param == CHARSET::UTF8 ? "Utf8Game" : "ShiftJisGame";
}

} // namespace test
} // namespace tavmere
