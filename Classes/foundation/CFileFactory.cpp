// The factory of plain files.
#include "foundation/CFileFactory.h"

#include "foundation/CFile.h"

namespace tavmere
{

std::shared_ptr<CFile> CFileFactory::Create()
{
    return std::make_shared<CFile>();
}

} // namespace tavmere
