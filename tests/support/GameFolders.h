// The run's game and save folders for the length of a test: set when made, and the ones found put back after.
#pragma once

#include "files/CGameFolders.h"

#include <string>

namespace tavmere::testing
{

class CScopedGameFolders
{
public:
    explicit CScopedGameFolders(const std::string &game, const std::string &save = std::string())
        : m_found(CGameFolders::OfProcess())
    {
        CGameFolders::SetOfProcess(CGameFolders(game, save));
    }
    ~CScopedGameFolders() { CGameFolders::SetOfProcess(m_found); }
    CScopedGameFolders(const CScopedGameFolders &) = delete;
    CScopedGameFolders &operator=(const CScopedGameFolders &) = delete;

private:
    CGameFolders m_found;
};

} // namespace tavmere::testing
