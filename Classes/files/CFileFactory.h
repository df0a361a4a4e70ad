// Hands out new, closed file objects, so that loaders can open files without knowing where they live.
#pragma once

#include <memory>

namespace tavmere
{

class CFile;

class CFileFactory
{
public:
    virtual ~CFileFactory() = default;
    // A new closed file; the caller opens it.
    virtual std::shared_ptr<CFile> Create();
};

} // namespace tavmere
