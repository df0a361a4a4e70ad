// The interface of an image decoder: the file extensions it handles and the decoding of an open file.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CFile;
class ISurface;

class IImageLoader
{
public:
    virtual ~IImageLoader() = default;
    // Appends the extensions this loader handles (without the dot, case as written) to the list.
    virtual void GetExtensions(std::vector<std::string> &extensions) = 0;
    // Decodes the open file from its current position into the surface; true on failure. A failed load may
    // leave the surface initialised and partly written.
    virtual bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) = 0;
    // Why the last Load refused a file of this loader's own kind (damaged, or a variant it does not read), in words
    // for the author; "" after a success, and when the file was not of its kind (another loader may read it).
    virtual std::string GetFailure() const { return std::string(); }
};

} // namespace tavmere
