// What an author is told of the file names a scenario writes: a lone backslash inside a tag's value (Windows
// separators, which the escape character eats), and, when a name is not found, where it was looked for or the
// archive entry that differs from it only in letter case.
#include "engine/FileNotes.h"

#include "engine/CEngineLog.h"

#include "files/CGameFolders.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "graphics/CImageLoaders.h"
#include "platform/Charset.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "script/CTavmereParser.h"
#include "sound/CSoundLoaders.h"

#include <algorithm>
#include <unordered_map>

namespace tavmere
{

namespace
{

// Notes kept before they are all forgotten (a game naming ever new missing files).
constexpr size_t MISSING_FILE_NOTE_LIMIT = 256;

// The notes by name: a tag that fails every frame does not search a large archive every frame. The engine has one
// thread.
std::unordered_map<std::string, std::string> &Notes()
{
    static std::unordered_map<std::string, std::string> notes;
    return notes;
}

// The notes made for a name at a place (file, line and name as the key): a tag that misses the same file each time
// round a loop gets its first note again without a search, so that a line that only repeats costs no more than
// the loader's own search.
std::unordered_map<std::string, std::string> &PlaceNotes()
{
    static std::unordered_map<std::string, std::string> notes;
    return notes;
}

// A host path shown relative to the game folder when it lies below it.
std::string BelowGame(const std::string &path)
{
    const std::string game = CGameFolders::OfProcess().GetGame();
    if (!game.empty() && path.size() > game.size() + 1 && path.compare(0, game.size(), game) == 0 &&
        path[game.size()] == '/')
    {
        return path.substr(game.size() + 1);
    }
    return path;
}

} // namespace

void WarnOfLoneEscapes(CEngineLog &log, const std::string &file, const CTavmereParser &parser)
{
    for (const CScriptParser::CLoneEscape &escape : parser.GetLoneEscapes())
    {
        // One line per line of the file: the first value tells the rule for the others.
        const CPlace place{file, escape.line, TagText(escape.tag, {{escape.key.c_str(), escape.written}})};
        if (!log.TakeWarningPlace(place, "\\", "backslash"))
        {
            continue;
        }
        log.LogAt(WARNING, place,
                  "a single \"\\\" is the escape character and is dropped: the value reads as \"%s\"; write \"/\" "
                  "between folders, or \"\\\\\" for a backslash itself",
                  escape.read.c_str());
    }
}

std::string MissingFileNote(int charset, const std::string &name, const std::vector<std::string> &extensions)
{
    if (name.empty())
    {
        return std::string();
    }
    // Found under the name or one the loader tries beside it: the file is there and its content was refused.
    std::string refusal;
    const auto opens = [&refusal](const std::string &candidate) {
        CTavmerePackFile file;
        const bool opened = !OpenConfinedFile(file, candidate);
        if (refusal.empty())
        {
            refusal = file.GetRefusal();
        }
        return opened;
    };
    if (opens(name))
    {
        return std::string();
    }
    for (const std::string &extension : extensions)
    {
        if (opens(name + "." + extension))
        {
            return std::string();
        }
    }
    // Something is there under the name that is no file to read (a folder, a link out of the game...).
    if (!refusal.empty())
    {
        return " (" + name + ": " + refusal + ")";
    }
    const auto kept = Notes().find(name);
    if (kept != Notes().end())
    {
        return kept->second;
    }
    if (Notes().size() >= MISSING_FILE_NOTE_LIMIT)
    {
        Notes().clear();
    }
    std::string &note = Notes()[name];
    if (!IsConfinedGameName(name))
    {
        note = " (the name leads out of the game: only files below the game and save folders are read)";
        return note;
    }

    const std::string current = CPackFile::GetCurrentArchivePath();
    // The current archive and its patches are named by a host path; archives named by a name's folders by
    // the game's own text.
    const auto shown = [charset, &current](const std::string &archive) {
        return !current.empty() && archive.compare(0, current.size(), current) == 0
                   ? Utf8ToCharset(BelowGame(archive), charset)
                   : archive;
    };
    // Entries of an archive match their names exactly: the one that differs in letter case alone is the answer.
    CPackFile::CSearch search = CPackFile::DescribeSearch(name);
    for (size_t i = 0; search.caseName.empty() && i < extensions.size(); ++i)
    {
        CPackFile::CSearch withExtension = CPackFile::DescribeSearch(name + "." + extensions[i]);
        if (!withExtension.caseName.empty())
        {
            search = std::move(withExtension);
        }
    }
    if (!search.caseName.empty())
    {
        note = " (" + shown(search.caseArchive) + " holds \"" + search.caseName +
               "\": names inside a pack archive match letter case exactly)";
        return note;
    }

    // The loose file's folder, below the game folder unless the name is a whole path.
    size_t folderEnd = 0;
    for (size_t i = 0; i < name.size(); i += std::max<size_t>(1, CharLength(name, i, charset)))
    {
        if (name[i] == '/' || name[i] == '\\')
        {
            folderEnd = i + 1;
        }
    }
    std::string places;
    if (folderEnd == 0)
    {
        places = "the game folder";
    }
    else
    {
        const std::string folder = name.substr(0, folderEnd);
        const bool whole = folder[0] == '/' || folder[0] == '\\';
        places = folder + (whole ? "" : " in the game folder");
        if (!platform::IsDirectory(ToHostPath(folder)))
        {
            places += " (no such folder)";
        }
    }
    for (const std::string &archive : search.archives)
    {
        places += ", " + shown(archive);
    }
    if (search.archives.empty())
    {
        places += "; there is no pack archive";
    }
    note = " (looked in: " + places + ")";
    return note;
}

std::string MissingImageNote(int charset, const std::string &name, const CImageLoaders *loaders)
{
    return MissingFileNote(charset, name, loaders ? loaders->GetLoaderExtensions() : std::vector<std::string>());
}

std::string MissingSoundNote(int charset, const std::string &name, const CSoundLoaders *loaders)
{
    return MissingFileNote(charset, name, loaders ? loaders->GetLoaderExtensions() : std::vector<std::string>());
}

std::string MissingFileNote(const CEngineLog &log, int charset, const std::string &name,
                            const std::vector<std::string> &extensions)
{
    if (log.WillWriteError())
    {
        const CPlace place = log.RunningPlace();
        std::string key = place.file;
        key += '\0';
        key += std::to_string(place.line);
        key += '\0';
        key += name;
        const auto told = PlaceNotes().find(key);
        if (told != PlaceNotes().end())
        {
            return told->second;
        }
        std::string note = MissingFileNote(charset, name, extensions);
        if (PlaceNotes().size() >= MISSING_FILE_NOTE_LIMIT)
        {
            PlaceNotes().clear();
        }
        PlaceNotes().emplace(std::move(key), note);
        return note;
    }
    // A line held back as a repeat of one written before is counted as such only when it reads the same.
    const auto kept = Notes().find(name);
    return kept != Notes().end() ? kept->second : std::string();
}

std::string MissingImageNote(const CEngineLog &log, int charset, const std::string &name, const CImageLoaders *loaders)
{
    return MissingFileNote(log, charset, name, loaders ? loaders->GetLoaderExtensions() : std::vector<std::string>());
}

std::string MissingSoundNote(const CEngineLog &log, int charset, const std::string &name, const CSoundLoaders *loaders)
{
    return MissingFileNote(log, charset, name, loaders ? loaders->GetLoaderExtensions() : std::vector<std::string>());
}

void ForgetMissingFileNotes()
{
    Notes().clear();
    PlaceNotes().clear();
}

} // namespace tavmere
