// Web file synchronisation: keeps one file of the save directory in step with the copy a web server holds for
// a player account (the "unison" tag).
#pragma once

#include "files/CGameFolders.h"

#include <cstdint>
#include <string>

namespace tavmere
{

// How long each of the synchronisation's requests may take before it is given up.
constexpr uint32_t kSyncFileTimeout = 30000;

// Asks the server for its copy's time ("mode=info"), downloads its copy when that is newer ("mode=down"),
// uploads the local file when that is newer (a multipart POST with "mode=up"), and does nothing when both are
// equal. file is relative to the save folder of the folders given (the run's when none are) and must stay inside
// the game or save folder; server is the URL of the server's script. Runs to the end inside the call, waiting in 1 ms
// sleeps, each request at most timeoutMilliseconds. The result is "" on success, else the message (in the game's
// character set) that says what failed, or the server's own "NG" message.
std::string SyncFileWithServer(const CGameFolders &folders, const std::string &file, const std::string &server,
                               const std::string &appname, const std::string &id, const std::string &pass,
                               uint32_t timeoutMilliseconds = kSyncFileTimeout);
std::string SyncFileWithServer(const std::string &file, const std::string &server, const std::string &appname,
                               const std::string &id, const std::string &pass,
                               uint32_t timeoutMilliseconds = kSyncFileTimeout);

} // namespace tavmere
