// Large pages for large blocks of memory that are filled once from start to end (a scenario's text and the tables
// made of it): the system faults them in 2 MB at a time instead of 4 KB, which spares a long file tens of thousands
// of page faults.
#pragma once

#include <cstddef>

namespace tavmere
{
namespace platform
{

// The size of a large page; blocks this many bytes apart start on one.
constexpr size_t LARGE_PAGE = 2u * 1024u * 1024u;

// The system's own page size (4 KB where it cannot be asked).
size_t SmallPageSize();

// Asks for large pages behind the block: the whole large pages inside it get them when first touched, its ragged
// ends keep small ones. Only advice: a system without large pages, or short of them, gives small pages as before.
// A block under two large pages is passed over.
void AdviseLargePages(void *data, size_t bytes);

} // namespace platform
} // namespace tavmere
