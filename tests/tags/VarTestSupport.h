// An engine over a scratch game for the "var" tag, in a Shift_JIS or a UTF-8 game (the test's parameter): the
// game and save directories are on the settings board, "main.iet" is the current file, and single tags can be
// dispatched with exact bytes as if from the first line of "main.iet".
#pragma once

#include "engine/EngineTestSupport.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CPackFile.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "platform/HostPath.h"
#include "script/CScriptBlock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class VarTest : public EngineTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Errors only: no trace lines between the messages the tests look for.
        Engine().SetDebugLevel(CTavmere::ERROR);
        const int charset = GetParam();
        Engine().SetCharset(charset);
        Engine().GetVariables().SetCharset(static_cast<CHARSET>(charset));
        SetHostPathCharset(charset);
        std::filesystem::create_directories(SaveDirectory());
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", m_directory.Path());
        board.SetString("SaveDataPath", SaveDirectory());
        // Messages of single tags name this file; RunScenario loads it.
        Engine().GetCaret().Reset("main.iet", 0);
    }

    void TearDown() override
    {
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", "");
        board.SetString("SaveDataPath", "");
        SetHostPathCharset(CHARSET::SJIS);
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        EngineTest::TearDown();
    }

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
};

inline std::string CharsetName(const ::testing::TestParamInfo<int> &info)
{
    return info.param == CHARSET::UTF8 ? "Utf8Game" : "ShiftJisGame";
}

} // namespace test
} // namespace tavmere
