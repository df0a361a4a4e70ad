// The folders a game's files are named in: the game's own, the save folder, and the working folder that a relative
// name counts from. Given to what opens, writes or deletes the files a script, a save file or a peer names.
#pragma once

#include <string>
#include <vector>

namespace tavmere
{

class CGameFolders
{
public:
    // No folders: the game's is the executable's, there is no save folder, and relative names count from the
    // process's current folder.
    CGameFolders() = default;
    CGameFolders(std::string game, std::string save, std::string working = std::string());

    // The folders of this run as start-up stored them on the settings board; relative names count from the
    // process's current folder, which start-up makes the game's.
    static CGameFolders OfProcess();
    // Makes these the run's game and save folders (the working folder is not stored: the run's counts from the
    // process's current folder); what OfProcess gives from then on.
    static void SetOfProcess(const CGameFolders &folders);

    // Host paths. The game's folder is the executable's when none is set.
    std::string GetGame() const;
    // "" when the game has no save folder.
    const std::string &GetSave() const { return m_save; }
    // Where a relative name counts from: the working folder set, else the process's current folder.
    std::string GetWorking() const;
    // Whether relative names count from a folder of their own rather than the process's current folder.
    bool HasWorking() const { return !m_working.empty(); }

    // The same folders with relative names counting from the save folder: for the names a game means in its save
    // folder. Without a save folder, the same folders.
    CGameFolders InSaveFolder() const;

    // The same folders with the executable's folder and the process's current folder read once, now, instead of at
    // each use: for a run of opens that would each ask for them (the process's folder does not move after start-up).
    CGameFolders Settled() const;

    // The game, save and working folders that are set, as host paths: what the confined opens keep inside.
    std::vector<std::string> All() const;

private:
    std::string m_game;
    std::string m_save;
    std::string m_working;
    // The process's current folder as Settled read it; "" to ask for it at each use.
    std::string m_current;
};

} // namespace tavmere
