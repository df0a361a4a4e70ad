// The game's files as scripts, save files and peers name them: the opens, writes and deletes kept inside the game's
// folders (CGameFolders; the run's own unless others are given). For the game's thread only, as the confined opens
// below them.
#pragma once

#include "files/CGameFolders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

class CFile;
namespace platform
{
class CConfinedFolder;
}

// The last-write time of a file as local calendar seconds; 0 when the file cannot be opened. With out
// given, the broken-down time is copied there as nine ints: seconds, minutes, hours, day of month,
// month - 1, year - 1900, day of week, day of year (0) and the daylight-saving flag (0).
int64_t GetFileModificationTime(const std::string &path, int *out = nullptr);

// The host path for a file that a script, a save file or a peer names, kept inside the game and save
// directories: a relative name counts from the working directory (which must lie inside one of them), an
// absolute one must begin with the game or the save directory. Symbolic links are resolved and ".." is
// refused (platform::ConfinedHostPath holds the rules). "" when the name is refused.
std::string ConfinedGamePath(const std::string &path, const CGameFolders &folders = CGameFolders::OfProcess());

// Whether a file that a script, a save file or a peer names may be read: it stays inside the game and save
// directories (ConfinedGamePath) or, relative, below the working directory. A name found only in the mounted
// archives passes, as it leads nowhere on disk.
bool IsConfinedGameName(const std::string &name, const CGameFolders &folders = CGameFolders::OfProcess());

// Makes a file open loose files only inside the game folders (CGameFolders::All), judged on what is opened
// rather than on a name checked before, and count a relative name from the folders' working folder: for the readers
// that check a name and then open it.
void ConfineToGameFolders(CFile &file, const CGameFolders &folders = CGameFolders::OfProcess());

// Opens for reading a file that a script, a save file or a peer names: a name that leads out of the game and
// save directories (absolute elsewhere, "..", a link out) opens nothing; any other is looked up as every game
// file is (loose, then in the mounted archives), the loose file confined as ConfineToGameFolders does. False on
// success, true when refused or not found; a refused name leaves its reason as the file's refusal (CFile::GetRefusal),
// as a loose file refused when it is opened does.
bool OpenConfinedFile(CFile &file, const std::string &name, const CGameFolders &folders = CGameFolders::OfProcess());

// The spellings of one name that a loader tries (the name, then the name with each extension), opened as
// OpenConfinedFile opens them, with the folders asked once and one look at the folder they lie in for all of them
// (CFile::ProbeLooseSpellings): a spelling missing there is looked for in the archives alone. For one look-up: the
// folder's entries are those it saw at its first open.
class CConfinedSpellings
{
public:
    CConfinedSpellings(const std::string &name, const std::vector<std::string> &extensions,
                       const CGameFolders &folders = CGameFolders::OfProcess());

    size_t Count() const { return m_names.size(); }
    // 0: the name as given; i: the name with extension i - 1.
    const std::string &Name(size_t i) const { return m_names[i]; }
    // Opens spelling i into file as OpenConfinedFile would: false on success, true when refused or not found.
    bool Open(CFile &file, size_t i);

private:
    CGameFolders m_folders;
    std::vector<std::string> m_names;
    std::vector<bool> m_mayBeLoose;
};

// The folder of a file that a script, a save file or a peer names to be written, held open with its missing folders
// made (platform::CConfinedFolder::OpenFolderOf), and the file's path through it: what is written there stays inside
// the game and save folders whatever links are swapped meanwhile. "" when the name is refused by ConfinedGamePath
// (errno EACCES) or its folder cannot be made or held; errno, and platform::DescribeOpenFailure says why (outside
// the game and save folders, a file where a folder must be, a path longer than the system takes...).
std::string HoldGameFileFolder(const std::string &path, platform::CConfinedFolder &folder,
                               const CGameFolders &folders = CGameFolders::OfProcess());

// Deletes a file under the rules of ConfinedGamePath (a folder is not deleted), through its folder held open (a
// folder turned into a link out of the game folders after the check removes nothing). A refused name is a warning
// in the log. False on success; true when the path is refused or the file cannot be deleted.
bool DeleteGameFile(const std::string &path, const CGameFolders &folders = CGameFolders::OfProcess());

// The run's game directory (CGameFolders::GetGame): where native libraries may be loaded from and files may be
// created.
std::string GetGameDirectory();
// The run's save directory; "" when none is set.
std::string GetSaveDirectory();

} // namespace tavmere
