// A view of one glyph inside a pre-rendered font file (".rft"), read like a file of its own so that the image
// loaders decode the glyph's image straight from it.
//
// The file, all integers unsigned 32-bit little-endian:
//   0          4      magic "rft0", "rft1", "rft2" (colour glyphs) or "rft3" (entry 0 is an ini header)
//   4 + 8i     4      entry i: offset of the glyph's image from the start of the file
//   8 + 8i     4      entry i: its length
// The entry table is dense over the code ranges of the version (see EntryIndex); entries may point anywhere.
#pragma once

#include "files/CFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavmere
{

class CFileFactory;

class CRenderedFontFile : public CFile
{
public:
    // Largest "rft3" header text read.
    static constexpr uint32_t MAX_HEADER_BYTES = 64 * 1024;

    explicit CRenderedFontFile(std::shared_ptr<CFileFactory> fileFactory);
    ~CRenderedFontFile() override = default;

    std::shared_ptr<CFile> Clone(bool copyState) const override;
    // Always true: a view is opened by name and code.
    bool Open(const std::string &path) override;
    // Opens name (else name + ".rft") and the window of code's entry; true on failure: no such file, an unknown
    // magic, a code outside the version's ranges, or an entry that does not lie inside the file.
    virtual bool Open(const std::string &name, uint16_t code);
    // At most the bytes left in the window.
    int32_t Read(void *buffer, uint32_t count) override;
    // Positions count from the window's start. Origin 1 returns 0 without moving when the target leaves the
    // window; any origin other than 0, 1 and 2 seeks from the start of the whole file.
    int32_t Seek(int32_t offset, int origin) override;
    // -1 outside the window.
    int32_t Tell() override;
    int32_t GetSize() override { return m_length; }
    int32_t Close() override;

    // 0 for "rft0", 1 for "rft1" and "rft2", 3 for "rft3".
    virtual int GetVersion() const { return m_version; }
    // True for "rft2" ("rft3" says so in its header).
    virtual bool IsColor32() const { return m_color32; }

    // The entry of a code in the table of a version (utf8: an "rft3" file whose header charset is "UTF-8");
    // -1 when the code has none.
    static int EntryIndex(int version, bool utf8, uint16_t code);

private:
    bool ReadWord(uint32_t &value);
    bool IsUtf8Font(const std::string &name);

    std::shared_ptr<CFileFactory> m_fileFactory;
    std::shared_ptr<CFile> m_inner;
    int32_t m_start = 0;
    int32_t m_length = 0;
    int m_version = 0;
    bool m_color32 = false;
};

} // namespace tavmere
