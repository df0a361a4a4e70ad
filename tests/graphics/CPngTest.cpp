/*
 * Tests the PNG decoder and encoder. Decoding is checked against fixture files and their expected
 * rows, and the tests cover failure reasons, quiet refusal of data that is not PNG, and inputs
 * that are missing or empty. Encoded output is read back in two ways: by an independent chunk
 * walker that checks every CRC with zlib and inflates the IDAT data with uncompress, and by CPng's
 * own Load, which goes through a temporary file. The remaining tests cover the order of text
 * chunks, how the output buffer grows from several starting capacities, and how encoding fails
 * without pixels.
 */
#include "graphics/CPng.h"

#include "ImageTestUtil.h"
#include "files/CFile.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <random>

#include <unistd.h>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Opens a fixture by name and records a test failure if it will not open. CFile::Open returns
// false on success. The file is returned either way, so the load that follows sees it in whatever
// state it is in.
std::shared_ptr<CFile> OpenImage(const std::string &name)
{
    auto file = std::make_shared<CFile>();
    EXPECT_FALSE(file->Open(ImagePath(name))) << name;
    return file;
}

// Joins every row at its full pitch, so any padding or fourth byte must match the expected raw
// file too.
std::string SurfaceBytes(ISurface &s)
{
    std::string bytes;
    for (int y = 0; y < s.GetHeight(); ++y)
    {
        bytes.append(reinterpret_cast<const char *>(s.GetLine(y)), size_t(s.GetPitch()));
    }
    return bytes;
}

struct Chunk
{
    std::string type;
    std::string data;
    bool crcOk;
};

// An independent reading of a PNG's chunk list, with zlib's CRC.
std::vector<Chunk> Chunks(const std::string &png)
{
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= png.size())
    {
        const auto *p = reinterpret_cast<const uint8_t *>(png.data() + at);
        const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        if (at + 12 + length > png.size())
            break;
        Chunk c;
        c.type = png.substr(at + 4, 4);
        c.data = png.substr(at + 8, length);
        const uint8_t *q = p + 8 + length;
        const uint32_t crc = uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
        c.crcOk = crc == uint32_t(::crc32(0, p + 4, 4 + length));
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

// Copies only the first size bytes of the buffer. The space beyond them, up to capacity, is not
// part of the encoded file.
std::string Encoded(const CPng::COutputBuffer &b)
{
    return std::string(reinterpret_cast<char *>(b.data.get()), b.size);
}

} // namespace

// Each fixture was written byte by byte by make_images.py, which also wrote the rows expected from it.
TEST(CPng, DecodesEachColourTypeIntoItsSurfaceFormat)
{
    struct Case
    {
        const char *file;
        ISurface::PIXEL_BITS bits;
    };
    const Case cases[] = {
        {"rgb8.png", ISurface::BITS_24},
        {"rgb16.png", ISurface::BITS_24},
        {"rgba8.png", ISurface::BITS_32},
        {"rgba16.png", ISurface::BITS_32},
        {"rgba8_interlaced.png", ISurface::BITS_32},
        {"grey8.png", ISurface::BITS_8},
        {"grey16.png", ISurface::BITS_8},
        {"grey1.png", ISurface::BITS_8},
        {"greyalpha8.png", ISurface::BITS_32},
        {"palette.png", ISurface::BITS_24},
        {"palette_trns.png", ISurface::BITS_32},
        {"grey2.png", ISurface::BITS_8},
        {"grey4.png", ISurface::BITS_8},
        {"grey8_trns.png", ISurface::BITS_8},
        {"rgb8_trns.png", ISurface::BITS_24},
        {"greyalpha16.png", ISurface::BITS_32},
        {"palette4.png", ISurface::BITS_24},
        {"palette2_trns.png", ISurface::BITS_32},
    };
    // Every fixture is 7x5. 16-bit samples come out as 8-bit ones. Grey with alpha becomes 32-bit.
    // A palette becomes 24-bit, or 32-bit when it has tRNS. Grey and RGB images with tRNS keep
    // their 8-bit and 24-bit formats.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.file);
        auto surface = std::make_shared<CSurface>();
        CPng png;
        ASSERT_FALSE(png.Load(surface, OpenImage(c.file)));
        EXPECT_EQ(surface->GetWidth(), 7);
        EXPECT_EQ(surface->GetHeight(), 5);
        EXPECT_EQ(surface->GetPixelBits(), c.bits);
        EXPECT_EQ(SurfaceBytes(*surface), ReadFileBytes(ImagePath(std::string(c.file) + ".raw")));
    }
}

// The reason goes to whoever asked for the picture (the registry tells it with the name), not to the log.
TEST(CPng, DamagedFilesFailWithTheirReason)
{
    const struct
    {
        const char *file;
        const char *reason;
    } cases[] = {
        {"bad_truncated.png", "PNG: the file ends early"},
        {"bad_header_only.png", "PNG: the file ends early"},
        {"bad_crc.png", "PNG: IDAT: "}, // the damaged data fails to inflate before its checksum is reached
        {"bad_zlib.png", "PNG: "},
        {"bad_huge.png", "PNG: "},
        {"bad_big.png", "PNG: "},
        {"bad_depth.png", "PNG: colour type 2 with 4 bits a sample: no PNG is of that kind (the header is damaged)"},
        {"bad_signature.png", "PNG: the signature (the file's first 8 bytes) is damaged"},
    };
    // Load returns true on failure, and the reason must begin with the expected text. Since "PNG:
    // " is 5 characters, a reason longer than 5 has something after the prefix, and that part must
    // not appear in any log line. The same CPng is then reused for a good file, which must clear
    // the reason.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        LogCapture log;
        auto surface = std::make_shared<CSurface>();
        CPng png;
        EXPECT_TRUE(png.Load(surface, OpenImage(c.file)));
        EXPECT_EQ(png.GetFailure().rfind(c.reason, 0), 0u) << png.GetFailure();
        EXPECT_GT(png.GetFailure().size(), 5u);
        for (const auto &line : log.lines)
            EXPECT_EQ(line.text.find(png.GetFailure().substr(5)), std::string::npos) << line.text;
        // A huge header must not have been given a buffer.
        EXPECT_LE(int64_t(surface->GetWidth()) * surface->GetHeight(), int64_t(16384) * 4096);
        ASSERT_FALSE(png.Load(surface, OpenImage("rgb8.png")));
        EXPECT_EQ(png.GetFailure(), "");
    }
}

// Data that is not PNG, a CFile that was never opened and a null surface all fail with an empty
// reason. The surface is left without pixel rows, so other loaders can try the same data.
TEST(CPng, NonPngDataIsRefusedQuietly)
{
    const std::string names[] = {"rgb8.png.raw", "grey8.png.raw"};
    for (const std::string &name : names)
    {
        LogCapture log;
        auto surface = std::make_shared<CSurface>();
        CPng png;
        EXPECT_TRUE(png.Load(surface, OpenImage(name)));
        EXPECT_EQ(png.GetFailure(), ""); // probing other formats is no error
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(surface->GetLine(0), nullptr);
    }
    auto empty = std::make_shared<CFile>();
    EXPECT_TRUE(CPng().Load(std::make_shared<CSurface>(), empty));
    EXPECT_TRUE(CPng().Load(nullptr, OpenImage("rgb8.png")));
}

TEST(CPng, EncodeWritesTheFormatOfTheSurfaceAndDecodesBack)
{
    struct Case
    {
        ISurface::PIXEL_BITS bits;
        int colourType;
        int bytesPerPixel; // in the PNG
    };
    // Each surface format has its PNG colour type: grey is 0 with 1 byte a pixel, RGB is 2 with 3
    // bytes, and RGBA is 6 with 4 bytes.
    const Case cases[] = {{ISurface::BITS_8, 0, 1}, {ISurface::BITS_24, 2, 3}, {ISurface::BITS_32, 6, 4}};
    // A fixed seed keeps the random pixels, and so the expected bytes, the same on every run.
    std::mt19937 rng(5);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.bits);
        auto surface = std::make_shared<CSurface>();
        ASSERT_FALSE(surface->Init(9, 4, c.bits, 0));
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < surface->GetPitch(); ++i)
                surface->GetLine(y)[i] = uint8_t(rng());

        CPng png;
        CPng::COutputBuffer buffer;
        ASSERT_FALSE(png.Encode(surface, buffer, 6));
        const std::string file = Encoded(buffer);
        const auto chunks = Chunks(file);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(chunks[0].type, "IHDR");
        // In IHDR, after the 4-byte width and 4-byte height, byte 8 is the bit depth and byte 9 is
        // the colour type.
        EXPECT_EQ(uint8_t(chunks[0].data[8]), 8);            // bit depth
        EXPECT_EQ(uint8_t(chunks[0].data[9]), c.colourType); // colour type
        EXPECT_EQ(chunks.back().type, "IEND");

        // Inflate the image data ourselves: every row has filter 0 (none) and holds R, G, B(, A) or grey.
        std::string compressed;
        for (const Chunk &ch : chunks)
        {
            EXPECT_TRUE(ch.crcOk) << ch.type;
            if (ch.type == "IDAT")
                compressed += ch.data;
        }
        // Each row is one filter byte plus 9 pixels, so an RGBA row is 1 + 36 = 37 bytes and the 4
        // rows hold 148 bytes once inflated.
        const size_t rowBytes = 1 + 9 * size_t(c.bytesPerPixel);
        std::vector<uint8_t> raw(rowBytes * 4);
        uLongf rawSize = uLongf(raw.size());
        ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef *>(compressed.data()),
                             uLong(compressed.size())),
                  Z_OK);
        ASSERT_EQ(rawSize, raw.size());
        for (int y = 0; y < 4; ++y)
        {
            const uint8_t *row = raw.data() + y * rowBytes;
            EXPECT_EQ(row[0], 0);
            for (int x = 0; x < 9; ++x)
            {
                const uint8_t *px = surface->GetLine(y) + x * surface->GetBytesPerPixel();
                const uint8_t *out = row + 1 + x * c.bytesPerPixel;
                if (c.bits == ISurface::BITS_8)
                {
                    EXPECT_EQ(out[0], px[0]);
                    continue;
                }
                // The surface stores blue, green, red, so PNG's red comes from byte 2 and its blue
                // from byte 0. Alpha stays in byte 3.
                EXPECT_EQ(out[0], px[2]);
                EXPECT_EQ(out[1], px[1]);
                EXPECT_EQ(out[2], px[0]);
                if (c.bits == ISurface::BITS_32)
                {
                    EXPECT_EQ(out[3], px[3]);
                }
            }
        }

        // And through our own decoder: a BITS_24 surface comes back with 0xFF in every fourth byte.
        auto decoded = std::make_shared<CSurface>();
        {
            // The decoder reads from a CFile, so the encoded bytes go to a unique temporary file,
            // which is deleted after loading.
            char path[] = "/tmp/tavmere-png-XXXXXX";
            const int fd = mkstemp(path);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
            close(fd);
            auto f = std::make_shared<CFile>();
            ASSERT_FALSE(f->Open(path));
            ASSERT_FALSE(png.Load(decoded, f));
            unlink(path);
        }
        ASSERT_EQ(decoded->GetPixelBits(), c.bits);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
            {
                // A BITS_24 surface uses 4 bytes a pixel, so the decoder must fill the fourth byte
                // with 0xFF, whatever the random source held there.
                const int bpp = surface->GetBytesPerPixel();
                for (int b = 0; b < bpp; ++b)
                {
                    const uint8_t want =
                        (c.bits == ISurface::BITS_24 && b == 3) ? 0xFF : surface->GetLine(y)[x * bpp + b];
                    EXPECT_EQ(decoded->GetLine(y)[x * bpp + b], want);
                }
            }
    }
}

TEST(CPng, TextsBecomeTextChunksInKeyOrderBeforeTheImageData)
{
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(surface->Init(3, 3, ISurface::BITS_32, 0));
    surface->Fill(0x80402010);
    CPng::COutputBuffer buffer;
    // std::map keeps its keys sorted, so Comment is written before Title. Each tEXt chunk holds
    // the keyword, a NUL byte and the text, and all of them come between IHDR and IDAT.
    const std::map<std::string, std::string> texts = {{"Title", "save 1"}, {"Comment", "day 3, evening"}};
    ASSERT_FALSE(CPng().EncodeWithText(surface, buffer, -1, texts));
    const auto chunks = Chunks(Encoded(buffer));
    std::vector<std::string> order;
    for (const Chunk &c : chunks)
        order.push_back(c.type == "tEXt" ? c.type + ":" + c.data : c.type);
    const std::vector<std::string> expected = {"IHDR", std::string("tEXt:Comment") + '\0' + "day 3, evening",
                                               std::string("tEXt:Title") + '\0' + "save 1", "IDAT", "IEND"};
    EXPECT_EQ(order, expected);
}

TEST(CPng, OutputBufferGrowsByDoublingFromAnySize)
{
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(surface->Init(64, 64, ISurface::BITS_32, 0));
    std::mt19937 rng(3);
    for (int y = 0; y < 64; ++y)
        for (int i = 0; i < surface->GetPitch(); ++i)
            surface->GetLine(y)[i] = uint8_t(rng()); // incompressible: about 16 KiB of output

    std::string reference;
    // Starting capacities of 0, 16 and 102400 must all give the same bytes. For a start of 16 or
    // more, the capacity is the start doubled until it holds the output. For example, 16 doubles
    // 11 times to 32768 for about 16.4 KiB. 102400 is already large enough and stays as it is.
    for (size_t start : {size_t(0), size_t(16), size_t(102400)})
    {
        SCOPED_TRACE(start);
        CPng::COutputBuffer buffer;
        buffer.data.reset(start ? new uint8_t[start] : nullptr);
        buffer.capacity = start;
        // The stale size of 5 must be thrown away. If it were kept, the output would start with 5
        // leftover bytes and would not match the reference.
        buffer.size = 5; // emptied by the encoder
        ASSERT_FALSE(CPng().Encode(surface, buffer, 9));
        EXPECT_GE(buffer.capacity, buffer.size);
        EXPECT_GT(buffer.size, 16000u);
        if (start >= 16)
        {
            size_t c = start;
            while (c < buffer.size)
                c *= 2;
            EXPECT_EQ(buffer.capacity, c);
        }
        if (reference.empty())
            reference = Encoded(buffer);
        EXPECT_EQ(Encoded(buffer), reference);
    }
}

TEST(CPng, EncodingASurfaceWithoutPixelsFails)
{
    CPng::COutputBuffer buffer;
    // A surface that was never initialised and a null surface both fail, and the buffer is left
    // holding no bytes.
    EXPECT_TRUE(CPng().Encode(std::make_shared<CSurface>(), buffer, -1));
    EXPECT_TRUE(CPng().Encode(nullptr, buffer, -1));
    EXPECT_EQ(buffer.size, 0u);
}
