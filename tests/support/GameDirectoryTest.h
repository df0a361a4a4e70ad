// The fixture of the tests of the game's files: a fresh directory whose "game" folder is the game's and the current
// one.
#pragma once

#include "foundation/TempDirectory.h"
#include "platform/Paths.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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
        folders.emplace((root / "game").string());
    }

    void TearDown() override { folders.reset(); }

    std::optional<CScopedGameFolders> folders;
};

} // namespace tavmere::testing
