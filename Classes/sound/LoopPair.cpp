// Names and opening of the "_b" partners of intro files.
#include "sound/LoopPair.h"

#include "files/CFile.h"
#include "files/GameFiles.h"
#include "foundation/CFileName.h"
#include "foundation/Log.h"

namespace tavmere
{

bool IsIntroPart(const std::string &path)
{
    const std::string stem = CFileName(path).GetPathWithoutExtension();
    return stem.size() >= 2 && stem.compare(stem.size() - 2, 2, "_a") == 0;
}

std::string GetLoopPartName(const std::string &path)
{
    const CFileName name(path);
    const std::string stem = name.GetPathWithoutExtension();
    return stem.substr(0, stem.size() >= 2 ? stem.size() - 2 : 0) + "_b." + name.GetExtension();
}

std::shared_ptr<CFile> OpenLoopPart(const CFile &file)
{
    const std::string path = file.GetPath();
    if (!IsIntroPart(path))
    {
        return nullptr;
    }
    std::shared_ptr<CFile> partner = file.Clone(false);
    // The partner is found beside the intro, so it too must not lead out of the game (a link named "_b").
    if (!partner || OpenConfinedFile(*partner, GetLoopPartName(path)))
    {
        return nullptr;
    }
    return partner;
}

void TellLoopPart(const CFile &intro, const CFile &partner)
{
    Log(LOG_TRACE,
        "sound %s: %s follows it and repeats as its loop part (a name ending in \"_a\" is played with its "
        "\"_b\" partner)",
        intro.GetPath().c_str(), partner.GetPath().c_str());
}

} // namespace tavmere
