// Copies of display objects as the type they were made as: IDisplayObject::Clone hands back a plain pointer to the
// interface, which owners of lines, blocks, characters and glyph layers want back in their own pointer types.
#pragma once

#include "graphics/IDisplayObject.h"

#include <memory>

namespace tavmere
{

// A copy with its properties (Clone(true)), or null when the copy is not a T.
template <class T> std::unique_ptr<T> CloneOwned(const T &object)
{
    IDisplayObject *copy = object.Clone(true);
    if (auto *typed = dynamic_cast<T *>(copy))
        return std::unique_ptr<T>(typed);
    delete copy;
    return nullptr;
}

// The same for a shared object; an empty pointer stays empty.
template <class T> std::shared_ptr<T> CloneShared(const std::shared_ptr<T> &object)
{
    if (!object)
        return nullptr;
    return std::shared_ptr<T>(CloneOwned<T>(*object));
}

} // namespace tavmere
