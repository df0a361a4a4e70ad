// A sound format's loader: the file extensions it knows and the opening of a source of its kind on an open file.
#pragma once

#include "sound/ISound.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CFile;

class ISoundLoader
{
public:
    virtual ~ISoundLoader() = default;
    // A format loader empties the list and appends its extensions, lower-case form first.
    virtual void GetExtensions(std::vector<std::string> &extensions) = 0;
    // Opens a new source on the file from its current position; true on failure, with sound emptied.
    virtual bool Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file) = 0;
};

// What format loaders share: makes a source of kind T and opens it on the file; false with the source in sound, true
// with sound emptied.
template <typename T> bool OpenSound(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file)
{
    auto source = std::make_shared<T>();
    if (source->Open(file))
    {
        sound.reset();
        return true;
    }
    sound = std::move(source);
    return false;
}

} // namespace tavmere
