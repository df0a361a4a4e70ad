// Where save files go: the host path a save name stands for inside the save directory, the folder held open for
// writing into it, where a name was looked for in words for a log line, and the clean-up of interrupted saves.
// The save data and the tags that write files beside the saves (screenshots) share these.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{
class CConfinedFolder;
}

class CSaveFolder
{
public:
    // The host path a save name stands for, below the save directory (the working directory when none is set),
    // matched without regard to letter case; "" when the name is refused: empty, holding a NUL byte, absolute or
    // with a drive, with a ".." component, naming no file, or leading out through a link.
    static std::string SaveFileHostPath(const std::string &file);
    // The folder save names count from: the save directory, or the working directory when none is set.
    static std::string SaveBaseDirectory();
    // Where a save name was looked for, in words for a log line: its folder part, and the save folder by its path
    // (or as the game folder, where saves go when the game names no other).
    static std::string DescribeSaveFolder(const std::string &file);
    // Holds the folder of a save file's host path (SaveFileHostPath) open, made when missing, for writing
    // into it whatever links are swapped meanwhile; the file's name in it goes to name. True on failure.
    static bool OpenSaveFolder(const std::string &hostPath, platform::CConfinedFolder &folder, std::string &name);
    // Removes the temporaries that saves interrupted by a killed process left in the save directory.
    static void RemoveStaleTemporaries();
    // Makes the save folder again, as start-up made it, when it went away while the game ran (removed, or moved
    // aside); made tells whether it did. True on failure, with why in reason (a file in its place, no right to make
    // it): the names below it are refused until then.
    static bool RemakeSaveFolder(std::string &reason, bool &made);
};

} // namespace tavmere
