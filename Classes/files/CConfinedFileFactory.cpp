// The factory of files kept inside the game and save folders.
#include "files/CConfinedFileFactory.h"

#include "files/GameFiles.h"

namespace tavmere
{

bool CConfinedFileFactory::CConfinedFile::Open(const std::string &name)
{
    ConfineToGameFolders(*this);
    return CTavmerePackFile::Open(name);
}

std::shared_ptr<CFile> CConfinedFileFactory::CConfinedFile::Clone(bool copyState) const
{
    auto file = std::make_shared<CConfinedFile>();
    if (copyState)
    {
        file->CopyFrom(*this);
    }
    return file;
}

std::shared_ptr<CFile> CConfinedFileFactory::Create()
{
    return std::make_shared<CConfinedFile>();
}

} // namespace tavmere
