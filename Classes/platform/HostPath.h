// Maps game file names onto the host file system: game names use '\', the game's character set and
// Windows' case-insensitive lookup; host names use '/', UTF-8 and exact bytes. For the game's thread only: the folder
// listings kept for the look-ups that ignore case are not locked (as the confined opens, ConfinedPath.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavmere
{

// The character set (a CHARSET value) game names are written in; Shift_JIS until the engine sets it.
void SetHostPathCharset(int charset);
int GetHostPathCharset();

// A game name with '\' turned into '/' (except where the byte is the trail byte of a multibyte character)
// and converted to UTF-8, without looking at the disk.
std::string MapGameName(const std::string &gameName);

// A host path's components between '/', empty ones kept ("/a/" gives "", "a", "").
std::vector<std::string> SplitHostPath(const std::string &hostPath);

// The host path for a game name: MapGameName, and when the exact name is missing each component is matched
// case-insensitively (as Windows folds letters) against its directory, from the first component on.
// Components that match nothing are kept as they are, so the result also serves to create files.
std::string ToHostPath(const std::string &gameName);

// The entry of an open folder (a descriptor) whose name is name, or else equals it apart from the case of letters,
// as ToHostPath matches each component; false when there is none.
bool FindInFolder(int folder, const std::string &name, std::string &found);
// For each name, whether an open folder holds it as FindInFolder finds it: the folder's status is asked once and its
// kept listing read again only when that cannot be trusted, so several names cost one look at the folder.
std::vector<bool> FolderHolds(int folder, const std::vector<std::string> &names);

// Refuses an entry that is no regular file for what it is (mode: its st_mode): errno EISDIR for a folder and EINVAL
// for any other kind, with the kind named for platform::DescribeOpenFailure and, unless it is a folder (folders are
// asked for in passing), in a line of the log.
void RefuseKind(unsigned mode, const std::string &name);

// A descriptor opened without blocking (so that a FIFO without a writer cannot hold up the open) is kept when it is
// a regular file, and made to block from then on; anything else is closed, refused (RefuseKind) and false returned.
bool KeepRegularFile(int descriptor, const std::string &name);

// Opens a host path as a regular file, for reading ("rb") or for writing ("wb": created or emptied). A FIFO,
// device, socket or folder is refused (null) without blocking and without being read or written.
std::FILE *OpenRegularHostFile(const std::string &hostPath, bool forWriting);

// The host path a game name is opened by: MapGameName, a relative name put below base when base is given.
std::string MapGameNameFrom(const std::string &gameName, const std::string &base);

// Opens a game name for reading through ToHostPath and OpenRegularHostFile; null when it does not open.
// size, when given, receives the file's size at opening. With confinement given (host folders), only what
// lies below one of them when it is opened opens (platform::OpenConfinedHostFile). A relative name counts from
// base (a host folder) when it is given, else from the current folder.
std::FILE *OpenHostFileForReading(const std::string &gameName, int64_t *size = nullptr,
                                  const std::vector<std::string> *confinement = nullptr,
                                  const std::string &base = std::string());

// The size of an open regular file from its status; -1 for anything else (the caller then measures).
int64_t HostFileSize(std::FILE *handle);

// Forgets the directory listings kept for case-insensitive matching.
void ClearHostPathCache();

} // namespace tavmere
