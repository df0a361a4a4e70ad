// The pack-aware file the engine opens everything through.
#pragma once

#include "files/CPackFile.h"

namespace tavmere
{

class CTavmerePackFile : public CPackFile
{
public:
    std::shared_ptr<CFile> Clone(bool copyState) const override;
};

} // namespace tavmere
