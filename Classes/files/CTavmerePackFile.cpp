// The engine's pack-aware file.
#include "files/CTavmerePackFile.h"

namespace tavmere
{

std::shared_ptr<CFile> CTavmerePackFile::Clone(bool copyState) const
{
    auto file = std::make_shared<CTavmerePackFile>();
    if (copyState)
    {
        file->CopyFrom(*this);
    }
    return file;
}

} // namespace tavmere
