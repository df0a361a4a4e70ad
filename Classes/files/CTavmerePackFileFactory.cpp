// The factory of pack-aware files.
#include "files/CTavmerePackFileFactory.h"

#include "files/CTavmerePackFile.h"

namespace tavmere
{

std::shared_ptr<CFile> CTavmerePackFileFactory::Create()
{
    return std::make_shared<CTavmerePackFile>();
}

} // namespace tavmere
