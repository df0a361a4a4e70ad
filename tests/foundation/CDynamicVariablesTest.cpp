/*
 * Tests CDynamicVariables, a board of named values that each hold one kind: bool, int, string or
 * string map, with one process-wide instance. Reading an absent key, or a key through another
 * kind's accessor, gives that kind's empty value. TryGetBool and TryGetString return true and
 * leave their output alone when they find nothing, and return false after filling it from a found
 * value.
 */
#include "foundation/CDynamicVariables.h"

#include <gtest/gtest.h>

using namespace tavmere;

TEST(CDynamicVariables, AbsentKeysReadAsEmptyValues)
{
    CDynamicVariables board;
    EXPECT_FALSE(board.GetBool("x"));
    EXPECT_EQ(board.GetInt("x"), 0);
    EXPECT_EQ(board.GetString("x"), "");
    EXPECT_TRUE(board.GetMap("x").empty());

    bool flag = true;
    std::string text = "kept";
    EXPECT_TRUE(board.TryGetBool("OpenGLES2Capable", flag));
    EXPECT_TRUE(board.TryGetString("GameDataPath", text));
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "kept");
}

TEST(CDynamicVariables, StoringReplacesAValueOfAnyKind)
{
    CDynamicVariables board;
    board.SetInt("k", 5);
    EXPECT_EQ(board.GetInt("k"), 5);
    board.SetString("k", "five");
    EXPECT_EQ(board.GetString("k"), "five");
    // The int is gone: reading with another kind's accessor answers as absent.
    EXPECT_EQ(board.GetInt("k"), 0);
    board.SetBool("k", true);
    EXPECT_TRUE(board.GetBool("k"));
    EXPECT_EQ(board.GetString("k"), "");
    std::string text = "kept";
    EXPECT_TRUE(board.TryGetString("k", text));
    EXPECT_EQ(text, "kept");

    board.SetMap("ApplicationArguments", {{"fsr", ""}, {"0", "game"}});
    const auto arguments = board.GetMap("ApplicationArguments");
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments.at("0"), "game");
}

TEST(CDynamicVariables, TryGetFillsFoundValues)
{
    CDynamicVariables board;
    board.SetString("GameDataPath", "/games/x");
    board.SetBool("flag", false);
    std::string path;
    bool flag = true;
    EXPECT_FALSE(board.TryGetString("GameDataPath", path));
    EXPECT_EQ(path, "/games/x");
    EXPECT_FALSE(board.TryGetBool("flag", flag));
    EXPECT_FALSE(flag);
}

TEST(CDynamicVariables, InstanceLivesUntilReleased)
{
    CDynamicVariables *board = CDynamicVariables::GetInstance();
    board->SetInt("ini.Width", 1024);
    EXPECT_EQ(CDynamicVariables::GetInstance(), board);
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 1024);
    CDynamicVariables::ReleaseInstance();
    // After ReleaseInstance, GetInstance builds a fresh, empty board, so the 1024 is gone; the
    // last of the two following calls runs with no instance alive.
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 0);
    CDynamicVariables::ReleaseInstance();
    CDynamicVariables::ReleaseInstance();
}
