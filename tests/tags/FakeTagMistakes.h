// The engine's object for telling mistakes as the tag families' tests see it: the errors and warnings kept as lines
// ("file(line): [tag ...] message"), each warning once per place and kind, UTF-8 text, the notes of the game folder.
#pragma once

#include "engine/FileNotes.h"
#include "engine/ITagMistakes.h"
#include "script/CScriptBlock.h"

#include <set>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class CFakeTagMistakes : public ITagMistakes
{
public:
    CPlace TagPlaceOf(const CScriptBlock &block, CShownParameters shown) const override
    {
        CPlace place;
        place.file = "main.iet";
        place.line = block.GetLine();
        place.tag = TagText(block.GetTagName(), shown);
        return place;
    }
    void ReportError(const CPlace &place, const std::string &message) override
    {
        errors.push_back(place.Text() + ": " + place.tag + " " + message);
    }
    void ReportWarning(const CPlace &place, const std::string &message) override
    {
        warnings.push_back(place.Text() + ": " + place.tag + " " + message);
    }
    void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                  const std::function<std::string()> &message) override
    {
        if (warnedPlaces.insert(place.Text() + what + kind).second)
            warnings.push_back(place.Text() + ": " + place.tag + " " + message());
    }
    int GetCharset() const override { return 0; }
    std::string GameText(const char *utf8) const override { return utf8; }
    std::string MissingFileNote(const std::string &name, const std::vector<std::string> &extensions) const override
    {
        return tavmere::MissingFileNote(0, name, extensions);
    }
    std::string MissingSoundNote(const std::string &name, const CSoundLoaders *loaders) const override
    {
        return tavmere::MissingSoundNote(0, name, loaders);
    }

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::set<std::string> warnedPlaces;
};

} // namespace test
} // namespace tavmere
