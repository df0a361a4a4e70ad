// Picture formats the engine does not read, told by their first bytes, so that a GIF or WebP saved under a ".png"
// name is refused with what it is rather than as a file of no known kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavmere
{

// How many of a file's first bytes ForeignPictureKind looks at.
constexpr size_t FOREIGN_PICTURE_HEAD = 32;

// "a GIF picture", "a WebP picture", ... for the first bytes of a file in a picture format the engine does not read;
// null for anything else. size is how many bytes head holds (a short file may hold fewer than FOREIGN_PICTURE_HEAD).
const char *ForeignPictureKind(const uint8_t *head, size_t size);

} // namespace tavmere
