// Keeps the files that scripts, save files and peers name inside the game's or the save directory. Every
// such name passes here before it is created, written, deleted or read; nothing else decides it.
//
// For the game's thread only: the folders held open, the folder listings kept for the look-ups that ignore case, the
// switch to the walk one folder at a time and the test seam are shared and not locked (no other thread of the engine
// opens a game's file). Only the reason of a failure (DescribeOpenFailure) is kept per thread.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace confined
{
struct CRequest;
}

// The longest path the system takes, without its closing NUL: a name whose whole path is longer is refused before it
// is looked up at all.
constexpr size_t kLongestPath = PATH_MAX - 1;

// The host path of a game name below a base directory (a host path, normally the game or the save
// directory), or "" when the name is refused. The name is relative, with '\' or '/' between folders, in
// the game's character set, and looked up ignoring case as every game name is (as ToHostPath does).
// Refused: an empty name or one holding a NUL byte; an absolute name ("/x", "\x", or a drive such as
// "C:"); a ".." component anywhere; a name whose last component is empty or "." (it names no entry); a
// base that does not exist; a name whose path below the base would be longer than the system takes (before it is
// split or looked up); and a name that leads out of the base through a symbolic link: the real path
// of the named entry must lie below the real path of the base, or, while the entry does not exist yet,
// the real path of its deepest existing folder must be the base or lie below it. A link that leads
// nowhere is refused too, since creating through it would make its target. The name is looked up from the base
// held open, as the confined opens look it up; nothing is read, written or made. A refusal leaves its reason for
// DescribeOpenFailure, and so does a look-up stopped because the player quit.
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

// Opens a host path so that what is opened is what lies below one of the folders (host paths; their real paths
// count) when it is opened, whatever links are swapped meanwhile. The folders are held open (once, while their
// paths name them) and the path is looked up from the one it lies below, so nothing is spent on the folders above
// it: a link inside is followed by its text and checked, then the real parts found are opened from the folder
// without following any link. A link put in after the check ends that open (it is tried again from the look-up a
// few times, then refused) instead of leading anywhere, and nothing outside the folders is opened at any step. A
// link that leads nowhere is refused. WRITE needs the file's folder, FOLDER the folder itself, unless makeFolders,
// which makes the missing folders inside one of the folders on the way. A FIFO, device or socket is refused
// without blocking, and so is a path longer than the system takes (before it is walked) and, for READ and WRITE, a
// path that ends in '/' or "/." (it names a folder). A walk stops when the player quits (EINTR). The descriptor
// (close-on-exec) or -1 with errno (EACCES when it leads out, ENOENT when missing, ENOTDIR when a file stands where a
// folder must be, EISDIR for a folder, EINVAL for another kind, ENAMETOOLONG) and a reason for DescribeOpenFailure.
int OpenConfinedDescriptor(const std::string &hostPath, const std::vector<std::string> &folders, CONFINED_OPEN mode,
                           bool makeFolders = false);

// Closes a descriptor that OpenConfinedDescriptor gave.
void CloseDescriptor(int descriptor);

// OpenConfinedDescriptor for a stream ("rb" or "wb"); null on failure, with its errno.
std::FILE *OpenConfinedHostFile(const std::string &hostPath, const std::vector<std::string> &folders, bool forWriting,
                                bool makeFolders = false);

// As OpenConfinedHostFile for reading a game's file: a part of the path below the folder that is missing is matched
// against its folder's entries ignoring case, as game names are (ToHostPath), in the same walk. The open is the
// check of the game's name as well: before the walk, a name is refused for its form as ConfinedHostPath refuses it
// (a NUL byte, a drive, a ".." part, a name that ends in a folder, an absolute name below none of the folders, as
// named or resolved), with WasGameNameRefused true.
std::FILE *OpenConfinedGameFile(const std::string &hostPath, const std::vector<std::string> &folders);

// Whether the last open of this thread through OpenConfinedGameFile was refused for the name's form, before anything
// was looked up.
bool WasGameNameRefused();

// Bits of ProbeLeadingFiles.
constexpr uint8_t LEADING_AS_NAMED = 1;
constexpr uint8_t LEADING_SUFFIXED = 2;
constexpr uint8_t LEADING_ANY = LEADING_AS_NAMED | LEADING_SUFFIXED;

// For each leading part of a game's file name (a host path, as OpenConfinedGameFile takes it; one entry per part
// between '/'), whether it may name a regular file below the folders: LEADING_AS_NAMED as it is, LEADING_SUFFIXED
// with the suffix added. Found in one walk down the name's folders from the folder that confines it, ignoring case
// as the opens do, opening no file; what cannot be told so (beyond a link, above the folder, a path that names the
// folder another way) may be anything. With no folders, the path is probed as an open that is not confined takes
// it: a relative one from the working folder (an absolute one may be anything). A part that is empty or "." names the
// folder it stands in (no file, but the suffixed name may be one), and a leading part whose path would be longer than
// the system takes is nothing. For searches that would otherwise open every leading part. A walk stopped because the
// player quit leaves the rest as anything: the caller asks the quit itself.
std::vector<uint8_t> ProbeLeadingFiles(const std::string &hostPath, const std::vector<std::string> &folders,
                                       const std::string &suffix);

// For spellings of one game's file (host paths as OpenConfinedGameFile takes them, differing in their last part only:
// a name and the name with each extension a loader tries), whether each may open below the folders. One walk to the
// folder they lie in and one look at its entries answer them all: false only where that folder is reached without a
// link, as named, and holds no entry of that name in any letter case (the listing the case-insensitive look-ups keep,
// read again whenever the folder changed). Whatever cannot be told so may open, and its open finds out: a name
// refused for its form or too long (the open says why), a folder reached another way, spellings in several folders.
std::vector<bool> ProbeSpellings(const std::vector<std::string> &hostPaths, const std::vector<std::string> &folders);

// The real path of a folder, held as the confined opens hold it (so asking again costs no walk over its parents);
// "" when it is no folder.
std::string RealFolderPath(const std::string &folder);

// Why the last open of this thread that failed with this errno failed, in words for a log line ("it is a FIFO (a
// named pipe), not a file", "note.txt is a file, not a folder"): the confined opens and KeepRegularFile say it;
// for any other failure, strerror's text.
std::string DescribeOpenFailure(int error);
// Records the reason of a failure and sets errno to its error (the opens do).
void SetOpenFailure(int error, const std::string &reason);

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
    // Opens the folder of an entry to be written (a host path; its folder is "." when it names none) and gives
    // the entry's name. Refused as well (ENAMETOOLONG) when the entry's path, with room for a temporary file
    // beside it, would be longer than the system takes: a file written there could never be opened again; and
    // (EISDIR) when the path ends in '/' or "/.", which names a folder, not an entry to write.
    bool OpenFolderOf(const std::string &hostEntry, const std::vector<std::string> &folders, bool makeFolders,
                      std::string &name);
    void Close();
    bool IsOpen() const { return m_descriptor >= 0; }
    // The host path of an entry directly in the held folder; "" while nothing is held.
    std::string PathOf(const std::string &name) const;
    // The held folder as a host path ("" while nothing is held).
    const std::string &GetPath() const { return m_path; }

private:
    bool Hold(const std::string &hostFolder, const std::vector<std::string> &folders,
              const confined::CRequest &request);

    int m_descriptor = -1;
    std::string m_path;
};

// Called by every confined open between the check of a path and the walk that opens it (the host path as
// given). Only tests set it, to change the file system exactly there; an empty function removes it.
void SetConfinedOpenSeam(std::function<void(const std::string &hostPath)> seam);

// For tests: the confined opens walk one folder at a time, as they do where the kernel cannot refuse links in one
// call (before Linux 5.6, or in a sandbox that forbids openat2).
void SetConfinedWalkStepwise(bool stepwise);

} // namespace platform
} // namespace tavmere
