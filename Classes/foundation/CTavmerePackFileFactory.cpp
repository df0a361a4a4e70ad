// The factory of pack-aware files.
#include "foundation/CTavmerePackFileFactory.h"

#include "foundation/CTavmerePackFile.h"

namespace tavmere
{

std::shared_ptr<CFile> CTavmerePackFileFactory::Create()
{
    return std::make_shared<CTavmerePackFile>();
}

} // namespace tavmere
