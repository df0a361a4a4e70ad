// The engine's file factory: every file it makes finds loose files and archive entries alike.
#pragma once

#include "files/CFileFactory.h"

namespace tavmere
{

class CTavmerePackFileFactory : public CFileFactory
{
public:
    // A new closed CTavmerePackFile.
    std::shared_ptr<CFile> Create() override;
};

} // namespace tavmere
