// What an author is told of the file names a scenario writes: a lone backslash inside a tag's value (Windows
// separators, which the escape character eats), and, when a name is not found, where it was looked for or the
// archive entry that differs from it only in letter case.
#pragma once

#include <string>
#include <vector>

namespace tavmere
{

class CEngineLog;
class CImageLoaders;
class CSoundLoaders;
class CTavmereParser;

// Tag values of a file just read in which a single backslash was eaten as the escape character: each told once
// per line, with the value as written and as read, through the engine's log.
void WarnOfLoneEscapes(CEngineLog &log, const std::string &file, const CTavmereParser &parser);

// For the line that says a file was not found (names and the result in the game's character set): where the name
// was looked for (the folder, the archives searched), or the archive entry that equals it but for letter case; ""
// when the name, or the name with one of the extensions a loader tries, opens (then the file was there and its
// content was refused).
std::string MissingFileNote(int charset, const std::string &name, const std::vector<std::string> &extensions);
// MissingFileNote with the extensions that the image or the sound loaders try (none without loaders).
std::string MissingImageNote(int charset, const std::string &name, const CImageLoaders *loaders);
std::string MissingSoundNote(int charset, const std::string &name, const CSoundLoaders *loaders);

// The same for an error line about the running tag of the log: made only when the line will be written
// (CEngineLog::WillWriteError); past the limits, where the line is only counted, the note an earlier line got for the
// name, or "".
std::string MissingFileNote(const CEngineLog &log, int charset, const std::string &name,
                            const std::vector<std::string> &extensions);
std::string MissingImageNote(const CEngineLog &log, int charset, const std::string &name, const CImageLoaders *loaders);
std::string MissingSoundNote(const CEngineLog &log, int charset, const std::string &name, const CSoundLoaders *loaders);

// The notes are kept by name until the files may have changed (a new engine, a reload of the scenarios).
void ForgetMissingFileNotes();

} // namespace tavmere
