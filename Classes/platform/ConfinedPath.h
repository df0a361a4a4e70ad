// Keeps the files that scripts, save files and peers name inside the game's or the save directory. Every
// such name passes here before it is created, written, deleted or read; nothing else decides it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{

// The host path of a game name below a base directory (a host path, normally the game or the save
// directory), or "" when the name is refused. The name is relative, with '\' or '/' between folders, in
// the game's character set, and looked up ignoring case as every game name is (ToHostPathBelow).
// Refused: an empty name or one holding a NUL byte; an absolute name ("/x", "\x", or a drive such as
// "C:"); a ".." component anywhere; a name whose last component is empty or "." (it names no entry); a
// base that does not exist; and a name that leads out of the base through a symbolic link: the real path
// of the named entry must lie below the real path of the base, or, while the entry does not exist yet,
// the real path of its deepest existing folder must be the base or lie below it. A link that leads
// nowhere is refused too, since creating through it would make its target. Nothing is opened or made.
std::string ConfinedHostPath(const std::string &baseDirectory, const std::string &gameName);

// Whether a host path lies below a directory, comparing the texts ("/a/bc" is not below "/a/b"). Equal
// paths count only when orEqual is true.
bool IsPathBelow(const std::string &path, const std::string &directory, bool orEqual);

// What a confined open makes of the entry it reaches.
enum class CONFINED_OPEN
{
    READ,   // an existing regular file, for reading
    WRITE,  // a regular file created or emptied, for writing
    FOLDER, // a folder, held only to name entries in it (no reading or writing through it)
};

// Opens a host path so that what is opened is what lies below one of the folders (host paths; their real
// paths count) when it is opened, whatever links are swapped meanwhile. The path's real path is found and
// checked, then opened by walking it from the root one folder at a time without following any link: a
// link put in after the check ends the walk (it is tried again from the start a few times, then refused)
// instead of leading anywhere, and nothing outside the folders is opened at any step. A link that leads
// nowhere is refused. WRITE needs the file's folder, FOLDER the folder itself, unless makeFolders, which
// makes the missing folders inside one of the folders on the way. A FIFO, device or socket is refused
// without blocking. The descriptor (close-on-exec) or -1: errno EACCES when refused, ENOENT when missing.
int OpenConfinedDescriptor(const std::string &hostPath, const std::vector<std::string> &folders, CONFINED_OPEN mode,
                           bool makeFolders = false);

// Closes a descriptor that OpenConfinedDescriptor gave.
void CloseDescriptor(int descriptor);

// OpenConfinedDescriptor for a stream ("rb" or "wb"); null on failure, with its errno.
std::FILE *OpenConfinedHostFile(const std::string &hostPath, const std::vector<std::string> &folders, bool forWriting,
                                bool makeFolders = false);

// A folder held open for the entries made, renamed and removed in it, so that a link swapped in for the
// folder (or one of its parents) after it was checked changes nothing: PathOf names an entry through the
// held folder itself ("/proc/self/fd/N/name"), for the path-based calls of the file system, which then
// reach no other folder. Where the process has no /proc, entries are named by the folder's real path.
class CConfinedFolder
{
public:
    CConfinedFolder() = default;
    ~CConfinedFolder();
    CConfinedFolder(const CConfinedFolder &) = delete;
    CConfinedFolder &operator=(const CConfinedFolder &) = delete;

    // Opens hostFolder under the rules of OpenConfinedDescriptor (FOLDER), making the missing folders when
    // makeFolders. False on success; true, with errno, when refused or missing.
    bool Open(const std::string &hostFolder, const std::vector<std::string> &folders, bool makeFolders);
    void Close();
    bool IsOpen() const { return m_descriptor >= 0; }
    // The host path of an entry directly in the held folder; "" while nothing is held.
    std::string PathOf(const std::string &name) const;
    // The held folder as a host path ("" while nothing is held).
    const std::string &GetPath() const { return m_path; }

private:
    int m_descriptor = -1;
    std::string m_path;
};

// Called by every confined open between the check of a path and the walk that opens it (the host path as
// given). Only tests set it, to change the file system exactly there; an empty function removes it.
void SetConfinedOpenSeam(std::function<void(const std::string &hostPath)> seam);

} // namespace platform
} // namespace tavmere
