// The game, save and working folders of a run.
#include "files/CGameFolders.h"

#include "foundation/CDynamicVariables.h"
#include "platform/Paths.h"

#include <utility>

namespace tavmere
{

CGameFolders::CGameFolders(std::string game, std::string save, std::string working)
    : m_game(std::move(game)), m_save(std::move(save)), m_working(std::move(working))
{}

CGameFolders CGameFolders::OfProcess()
{
    // The one place the run's folders are read from the board: start-up stores them there.
    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    // No working folder is passed, so relative names count from the process's current folder,
    // which GetWorking asks for at each use.
    return CGameFolders(board.GetString("GameDataPath"), board.GetString("SaveDataPath"));
}

void CGameFolders::SetOfProcess(const CGameFolders &folders)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    board.SetString("GameDataPath", folders.m_game);
    board.SetString("SaveDataPath", folders.m_save);
}

std::string CGameFolders::GetGame() const
{
    // An unset game folder is worked out again at each call from the executable's path; Settled
    // stores the result once.
    return m_game.empty() ? platform::GetDirectoryPart(platform::GetExecutablePath()) : m_game;
}

std::string CGameFolders::GetWorking() const
{
    if (!m_working.empty())
    {
        return m_working;
    }
    // An explicit working folder wins; otherwise the current folder that Settled captured;
    // otherwise a fresh query.
    return m_current.empty() ? platform::GetCurrentDirectory() : m_current;
}

CGameFolders CGameFolders::Settled() const
{
    CGameFolders settled = *this;
    settled.m_game = GetGame();
    // Captured only when no working folder is set, since GetWorking reads m_current only then.
    settled.m_current = m_working.empty() ? platform::GetCurrentDirectory() : std::string();
    return settled;
}

CGameFolders CGameFolders::InSaveFolder() const
{
    CGameFolders folders = *this;
    if (!m_save.empty())
    {
        folders.m_working = m_save;
    }
    return folders;
}

std::vector<std::string> CGameFolders::All() const
{
    std::vector<std::string> folders;
    // Empty entries, such as an unset save folder, are dropped, so the list can hold fewer than
    // three folders.
    for (const std::string &folder : {GetGame(), m_save, GetWorking()})
    {
        if (!folder.empty())
        {
            folders.push_back(folder);
        }
    }
    return folders;
}

} // namespace tavmere
