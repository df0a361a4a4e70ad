// How the tag families tell the author of a mistake: the tag's place, an error about it, a warning told once per
// place, the game's character set and its text, and where a missing file was looked for. One object of the engine's
// serves every family.
#pragma once

#include "engine/CMistake.h"

#include <functional>
#include <string>
#include <vector>

namespace tavmere
{

class CScriptBlock;
class CSoundLoaders;

class ITagMistakes
{
public:
    virtual ~ITagMistakes() = default;

    // The place of a tag with the parameters its line shows.
    virtual CPlace TagPlaceOf(const CScriptBlock &block, CShownParameters shown = {}) const = 0;
    // An error about the place.
    virtual void ReportError(const CPlace &place, const std::string &message) = 0;
    // A warning about the place, told each time (within the limits on the log's lines).
    virtual void ReportWarning(const CPlace &place, const std::string &message) = 0;
    // A warning told once per place and kind; the message is made only when it is told.
    virtual void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                          const std::function<std::string()> &message) = 0;
    // The game's character set, and a fixed UTF-8 message in it.
    virtual int GetCharset() const = 0;
    virtual std::string GameText(const char *utf8) const = 0;
    // Where a file that did not open was looked for (with the extensions tried), and a sound that did not load (with
    // the extensions its loaders try): made only when the error about it will be written.
    virtual std::string MissingFileNote(const std::string &name, const std::vector<std::string> &extensions) const = 0;
    virtual std::string MissingSoundNote(const std::string &name, const CSoundLoaders *loaders) const = 0;
};

} // namespace tavmere
