// Shared by the font and text tests: where Debian's font packages put their files, a file factory that counts
// opens, a glyph's pixels row by row, and a font of hand-made bitmaps.
#pragma once

#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "text/CFont.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

// fonts-ipafont-gothic, fonts-ipafont-mincho and fonts-dejavu-core.
inline const char *kIpaGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline const char *kIpaMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
inline const char *kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Plain files whose successful opens are counted by name.
class CCountingFileFactory : public CFileFactory
{
public:
    class CCountingFile : public CFile
    {
    public:
        explicit CCountingFile(std::map<std::string, int> *opens) : m_opens(opens) {}
        bool Open(const std::string &path) override
        {
            const bool failed = CFile::Open(path);
            if (!failed)
                ++(*m_opens)[path];
            return failed;
        }

    private:
        std::map<std::string, int> *m_opens;
    };

    std::shared_ptr<CFile> Create() override { return std::make_shared<CCountingFile>(&opens); }

    std::map<std::string, int> opens;
};

// A glyph's 8-bit pixels, its rows one after the other without the pitch's padding.
inline std::vector<uint8_t> Pixels(const CFont::CGlyph &g)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < g.h; ++i)
        out.insert(out.end(), g.bits + i * g.pitch, g.bits + i * g.pitch + g.w);
    return out;
}

// A font of hand-made bitmaps (for the glyph renderer and the text layers above it): code -> glyph. Records what the
// renderer asks.
class CFakeFont : public CFont
{
public:
    struct CBitmap
    {
        std::vector<uint8_t> bytes;
        CGlyph glyph;
    };

    bool Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono) override
    {
        created.push_back(face);
        lastCharsetArg = gdiCharset;
        lastBold = bold;
        lastItalic = italic;
        lastMono = mono;
        if (refuse)
            return true;
        m_size = size;
        return false;
    }
    bool GetGlyph(uint16_t code, CGlyph &glyph) override
    {
        ++asked[code];
        auto it = glyphs.find(code);
        if (it == glyphs.end())
            return true;
        glyph = it->second.glyph;
        glyph.bits = it->second.bytes.empty() ? nullptr : it->second.bytes.data();
        return false;
    }
    void SetLines(int underlinePosition, int underlineSize, int strikeoutPosition, int strikeoutSize)
    {
        m_underlinePosition = underlinePosition;
        m_underlineSize = underlineSize;
        m_strikeoutPosition = strikeoutPosition;
        m_strikeoutSize = strikeoutSize;
    }
    // Grey (1 byte a pixel) rows, padded with 0xEE to a pitch of w + 2 so that reading past w shows.
    void AddGrey(uint16_t code, const std::vector<std::vector<uint8_t>> &rows, int x, int y, int advance, int height)
    {
        CBitmap &b = glyphs[code];
        const int w = rows.empty() ? 0 : int(rows[0].size());
        for (const auto &row : rows)
        {
            b.bytes.insert(b.bytes.end(), row.begin(), row.end());
            b.bytes.push_back(0xEE);
            b.bytes.push_back(0xEE);
        }
        b.glyph = {nullptr, advance, height, x, y, w, int(rows.size()), 1, w + 2};
    }
    void AddColour(uint16_t code, const std::vector<std::vector<uint32_t>> &rows, int x, int y, int advance, int height)
    {
        CBitmap &b = glyphs[code];
        const int w = int(rows[0].size());
        for (const auto &row : rows)
            for (uint32_t bgra : row)
                for (int k = 0; k < 4; ++k)
                    b.bytes.push_back(uint8_t(bgra >> (8 * k)));
        b.glyph = {nullptr, advance, height, x, y, w, int(rows.size()), 4, w * 4};
    }
    // 1-bit rows (MSB first), each padded to four bytes.
    void AddMono(uint16_t code, const std::vector<std::vector<int>> &rows, int x, int y, int advance, int height)
    {
        CBitmap &b = glyphs[code];
        const int w = int(rows[0].size());
        for (const auto &row : rows)
        {
            uint8_t bytes[4] = {0, 0, 0, 0};
            for (int j = 0; j < w; ++j)
                if (row[j])
                    bytes[j >> 3] |= uint8_t(0x80 >> (j & 7));
            b.bytes.insert(b.bytes.end(), bytes, bytes + 4);
        }
        b.glyph = {nullptr, advance, height, x, y, w, int(rows.size()), 1, 4};
    }
    // A glyph without image: only its advance.
    void AddBlank(uint16_t code, int advance, int height) { glyphs[code].glyph = {nullptr, advance, height}; }

    std::map<uint16_t, CBitmap> glyphs;
    std::map<uint16_t, int> asked;
    std::vector<std::string> created;
    bool refuse = false;
    int lastCharsetArg = -1;
    bool lastBold = false, lastItalic = false, lastMono = false;
};

} // namespace testing
} // namespace tavmere
