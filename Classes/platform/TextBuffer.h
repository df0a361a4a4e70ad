// A file's text held whole for one reading from its start to its end: pages of its own with a NUL after the text,
// of which the pages already read can be given back to the system while the rest is still being read.
#pragma once

#include <cstddef>
#include <cstdio>

namespace tavmere
{
namespace platform
{

class CTextBuffer
{
public:
    CTextBuffer() = default;
    ~CTextBuffer() { Free(); }
    CTextBuffer(const CTextBuffer &) = delete;
    CTextBuffer &operator=(const CTextBuffer &) = delete;

    // Room for capacity bytes of text and the NUL after them, the text empty; false when the system gives none.
    bool Allocate(size_t capacity);
    // The first length bytes of the open host file as the text, mapped where they lie in the
    // system's file cache instead of being copied into cleared memory, with the NUL after them; false, with
    // nothing held, when the file is shorter now or cannot be mapped (the caller reads it instead). Pages written
    // (the NUL) are the buffer's own; the file is never changed. While it is held, a page that another program cut
    // from the file reads as zeros, as if the text ended there (WasCut tells).
    bool MapFile(std::FILE *file, size_t length);
    // Whether a mapped file was cut shorter while it was held: its text ends early, in zeros from the cut (or from
    // the first page it lost).
    bool WasCut() const;
    void Free();

    char *Data() { return m_data; }
    const char *Data() const { return m_data; }
    size_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }
    // Sets the length of the text (at most the capacity) and puts the NUL after it.
    void SetLength(size_t length);
    // The text is given back in whole steps of this many bytes from its start: each giving back makes the system
    // flush the address caches of every processor the engine's threads ran on, which a step of a few pages would
    // pay hundreds of times over a long file. A long text lies in large pages (platform/LargePages.h), of which a
    // step is one.
    static constexpr size_t RELEASE_STEP = 2u * 1024u * 1024u;
    // Gives the whole steps that lie before the point back to the system: what lay there reads as zeros from then
    // on, or, for a mapped file, as the file again. A point outside the text is passed over.
    void ReleaseBefore(const char *point);

private:
    char *m_data = nullptr;
    size_t m_mapped = 0;
    size_t m_capacity = 0;
    size_t m_length = 0;
    // The bytes from the start already given back (a whole number of pages).
    size_t m_released = 0;
    // The guard of a mapped file's pages and a descriptor of the file, -1 for room of its own.
    int m_guard = -1;
    int m_descriptor = -1;
};

} // namespace platform
} // namespace tavmere
