// The factory of plain files.
#include "files/CFileFactory.h"

#include "files/CFile.h"

namespace tavmere
{

std::shared_ptr<CFile> CFileFactory::Create()
{
    return std::make_shared<CFile>();
}

} // namespace tavmere
