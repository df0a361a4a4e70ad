// The fixture of the tests of the game's files: a fresh directory whose "game" folder is the game's and the current
// one.
#pragma once

#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavmere::testing
{

// A fresh directory whose "game" folder is the current one (the game's directory) for the test's lifetime.
class CGameDirectoryTest : public ::testing::Test
{
protected:
    TempDirectory scratch;
    const std::filesystem::path root = scratch.Path();

    void SetUp() override
    {
        std::filesystem::create_directories(root / "game");
        ASSERT_TRUE(platform::SetCurrentDirectory((root / "game").string()));
        CDynamicVariables::GetInstance()->SetString("GameDataPath", (root / "game").string());
    }

    void TearDown() override
    {
        CDynamicVariables::GetInstance()->SetString("GameDataPath", "");
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", "");
    }
};

} // namespace tavmere::testing
