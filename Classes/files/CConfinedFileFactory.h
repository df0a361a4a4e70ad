// Pack-aware files that open only what lies inside the game and save folders: the files a script names by a
// setting rather than through a loader of its own (font files).
#pragma once

#include "files/CFileFactory.h"
#include "files/CTavmerePackFile.h"

namespace tavmere
{

class CConfinedFileFactory : public CFileFactory
{
public:
    // A name that leads out of the game opens nothing, as OpenConfinedFile; any other is looked up as every
    // game file is, loose and then in the mounted archives.
    class CConfinedFile : public CTavmerePackFile
    {
    public:
        bool Open(const std::string &name) override;
        std::shared_ptr<CFile> Clone(bool copyState) const override;
    };

    std::shared_ptr<CFile> Create() override;
};

} // namespace tavmere
