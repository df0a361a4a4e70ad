// Fonts shipped with a game: the face name is a font file, read whole through the file factory (loose or from
// an archive) and rasterised by FreeType into 8-bit grey glyphs without hinting.
#pragma once

#include "text/CFont.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace tavmere
{

class CFile;
class CFileFactory;

class CFreeTypeFont : public CFont
{
public:
    // Largest font file read into memory; a name that leads to anything larger is not taken for a font.
    static constexpr int32_t MAX_FILE_BYTES = 256 * 1024 * 1024;

    explicit CFreeTypeFont(const std::shared_ptr<CFileFactory> &fileFactory);
    ~CFreeTypeFont() override;

    // Reads the file named face (the bytes of another live object with the same face name are shared instead)
    // and opens it at a cell height of size pixels. True on failure: mono asked, no such file, or a file
    // FreeType cannot use (logged); the renderer then asks its next font. gdiCharset, bold and italic are
    // ignored. Underline and strike-out are never drawn with these fonts.
    bool Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono) override;
    // Codes of Shift_JIS and EUC-JP text are converted to Unicode first. A character the face does not map is
    // drawn with the face's glyph 0.
    bool GetGlyph(uint16_t code, CGlyph &glyph) override;

    bool HasFace() const { return m_face != nullptr; }
    // Row of the baseline from the top of the cell.
    int GetBaseline() const { return m_baseline; }
    const std::shared_ptr<const std::vector<uint8_t>> &GetFaceBytes() const { return m_faceBytes; }

private:
    // The whole file, or null (logged when it exists but cannot be read whole).
    std::shared_ptr<const std::vector<uint8_t>> ReadFace(const std::string &face);

    std::shared_ptr<CFile> m_file;
    std::string m_faceName;
    std::shared_ptr<const std::vector<uint8_t>> m_faceBytes;
    FT_LibraryRec_ *m_library = nullptr;
    FT_FaceRec_ *m_face = nullptr;
    int m_baseline = 0;
    // Glyphs FreeType delivers in another pixel layout are converted here.
    std::vector<uint8_t> m_converted;
};

} // namespace tavmere
