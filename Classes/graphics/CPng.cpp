// PNG decoding and encoding over libpng. libpng reports errors by longjmp, so every function that calls into it
// keeps only plain data in its own frame; C++ objects live in the caller's frame or in the context record.
#include "graphics/CPng.h"

#include "files/CFile.h"
#include "foundation/Log.h"
#include "graphics/CSurface.h"
#include "graphics/ISurface.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tavmere
{

namespace
{

// State for one decode that must survive a longjmp: the row table is allocated before libpng is
// entered, locked tells the error path to unlock the surface, and the message is a fixed array so
// storing it allocates nothing.
struct CReadContext
{
    CFile *file = nullptr;
    ISurface *surface = nullptr;
    std::vector<png_bytep> rows;
    bool locked = false;
    char message[256] = {};
};

// State for one encode, reached through libpng's write and error callbacks; the message stays
// empty when the encoder could not be created.
struct CWriteContext
{
    CPng::COutputBuffer *buffer = nullptr;
    bool outOfMemory = false;
    char message[256] = {};
};

void StoreMessage(char (&to)[256], png_const_charp message)
{
    // Truncates to 255 characters and always terminates; a null message is replaced by a fixed
    // text.
    std::snprintf(to, sizeof to, "%s", message ? message : "unknown libpng error");
}

// libpng error callbacks must not return: the message is kept in the context and control jumps
// back to the setjmp in DecodePng or EncodePng.
void ReadError(png_structp png, png_const_charp message)
{
    auto *ctx = static_cast<CReadContext *>(png_get_error_ptr(png));
    StoreMessage(ctx->message, message);
    png_longjmp(png, 1);
}

void WriteError(png_structp png, png_const_charp message)
{
    auto *ctx = static_cast<CWriteContext *>(png_get_error_ptr(png));
    StoreMessage(ctx->message, message);
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp message)
{
    // Warnings stop neither decoding nor encoding; they are only traced.
    Log(LOG_TRACE, "PNG: %s", message ? message : "");
}

void ReadFromFile(png_structp png, png_bytep data, size_t length)
{
    auto *ctx = static_cast<CReadContext *>(png_get_io_ptr(png));
    // Lengths beyond the int32_t range are refused before reading, and any short read raises a
    // libpng error, so a file that ends early fails the decode.
    if (length > 0x7FFFFFFF || ctx->file->Read(data, uint32_t(length)) != int32_t(length))
    {
        png_error(png, "the file ends early");
    }
}

void WriteToBuffer(png_structp png, png_bytep data, size_t length)
{
    auto *ctx = static_cast<CWriteContext *>(png_get_io_ptr(png));
    CPng::COutputBuffer &b = *ctx->buffer;
    // Capacity starts at 4096 and doubles until the bytes fit: with capacity 4096, size 4000 and
    // 10000 new bytes, 8192 leaves 4192 and 16384 leaves 12384, so 16384 is taken.
    if (b.capacity - b.size < length)
    {
        size_t capacity = b.capacity > 0 ? b.capacity : 4096;
        while (capacity - b.size < length)
        {
            // Stops before a doubling would overflow size_t.
            if (capacity > (SIZE_MAX >> 1))
            {
                png_error(png, "output too large");
            }
            capacity *= 2;
        }
        // new (nothrow): a throw must not cross libpng's C frames.
        uint8_t *grown = new (std::nothrow) uint8_t[capacity];
        if (!grown)
        {
            png_error(png, "out of memory");
        }
        if (b.size > 0)
        {
            // Existing bytes move to the new block before reset replaces the old one.
            std::memcpy(grown, b.data.get(), b.size);
        }
        b.data.reset(grown);
        b.capacity = capacity;
    }
    std::memcpy(b.data.get() + b.size, data, length);
    b.size += length;
}

// Returns true on failure. Plain data only in this frame (longjmp target).
bool DecodePng(CReadContext &ctx)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, ReadError, Warning);
    if (!png)
    {
        StoreMessage(ctx.message, "cannot create the decoder");
        return true;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        StoreMessage(ctx.message, "cannot create the decoder");
        return true;
    }
    // Reached again through png_longjmp from ReadError: the surface is unlocked if the error came
    // while rows were being read into it, then the decoder is destroyed.
    if (setjmp(png_jmpbuf(png)))
    {
        if (ctx.locked)
        {
            ctx.surface->Unlock();
            ctx.locked = false;
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    png_set_read_fn(png, &ctx, ReadFromFile);
    // libpng itself refuses a side above MAX_SIDE, which also keeps the height within the
    // preallocated row table.
    png_set_user_limits(png, CSurface::MAX_SIDE, CSurface::MAX_SIDE);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    ISurface::PIXEL_BITS bits = ISurface::BITS_32;
    // Each colour type is transformed to a surface layout: grey to one byte a pixel, all others to
    // four bytes, with 0xFF alpha filled in after the colour where the file has none.
    switch (colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
        // Grey below 8 bits is widened to 8 and 16-bit grey is cut to 8.
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        else if (depth == 16)
            png_set_strip_16(png);
        bits = ISurface::BITS_8;
        break;
    case PNG_COLOR_TYPE_RGB:
        if (depth != 8 && depth != 16)
            png_error(png, "unsupported bit depth");
        if (depth == 16)
            png_set_strip_16(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        bits = ISurface::BITS_24;
        break;
    case PNG_COLOR_TYPE_PALETTE:
    {
        // Palette entries become RGB; a transparency chunk with entries becomes an alpha byte,
        // otherwise opaque alpha is filled in.
        png_set_palette_to_rgb(png);
        png_bytep trans = nullptr;
        int transCount = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS) && png_get_tRNS(png, info, &trans, &transCount, nullptr) &&
            transCount > 0)
        {
            png_set_tRNS_to_alpha(png);
            bits = ISurface::BITS_32;
        }
        else
        {
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            bits = ISurface::BITS_24;
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        if (depth == 16)
            png_set_strip_16(png);
        bits = ISurface::BITS_32;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth != 8 && depth != 16)
            png_error(png, "unsupported bit depth");
        if (depth == 16)
            png_set_strip_16(png);
        bits = ISurface::BITS_32;
        break;
    default:
        png_error(png, "unsupported colour type");
    }
    // Colour bytes are stored blue, green, red, the order the surface takes.
    png_set_bgr(png);
    // Interlaced files are read through all their passes by png_read_image.
    png_set_interlace_handling(png);
    // Applies the transformations to info, so the row size read below is that of the output rows.
    png_read_update_info(png, info);

    // Init returns true on failure; the message gives the size and the bytes a pixel against
    // CSurface::MAX_BYTES.
    if (ctx.surface->Init(int(width), int(height), bits, 0))
    {
        char tooLarge[160];
        std::snprintf(tooLarge, sizeof tooLarge, "%u x %u pixels: a picture takes at most %lld bytes, %d a pixel here",
                      unsigned(width), unsigned(height), static_cast<long long>(CSurface::MAX_BYTES),
                      bits == ISurface::BITS_8 ? 1 : 4);
        png_error(png, tooLarge);
    }
    // The transformations must give exactly the surface's row layout, or rows would be written past their end.
    if (png_get_rowbytes(png, info) != size_t(ctx.surface->GetPitch()))
    {
        // Example: an RGB image 100 pixels wide gives 400 bytes a row and needs a surface pitch of
        // exactly 400.
        png_error(png, "decoded rows do not match the surface");
    }
    ctx.surface->Lock();
    ctx.locked = true;
    // Each row pointer is a surface line, so libpng decodes straight into the locked surface.
    for (png_uint_32 y = 0; y < height; ++y)
    {
        ctx.rows[y] = ctx.surface->GetLine(int(y));
    }
    png_read_image(png, ctx.rows.data());
    png_read_end(png, nullptr);
    ctx.surface->Commit();
    ctx.surface->Unlock();
    ctx.locked = false;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
}

} // namespace

void CPng::GetExtensions(std::vector<std::string> &extensions)
{
    // Both letter cases of the extension are listed.
    extensions.push_back("png");
    extensions.push_back("PNG");
}

bool CPng::Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file)
{
    m_failure.clear();
    // These failures, like a file with neither signature nor header chunk below, leave m_failure
    // empty.
    if (!surface || !file)
    {
        return true;
    }
    // 26 bytes span the 8-byte signature, the IHDR chunk's length and type, and its first fields:
    // width at 16, height at 20, bit depth at 24 and colour type at 25.
    png_byte head[26] = {};
    const int32_t got = file->Read(head, sizeof head);
    (void)got; // missing bytes stay 0 and fail the test below
    // A file is taken for a PNG by its signature, or by its header chunk where the signature should be followed by
    // it: a signature damaged in transfer (a text-mode copy changes its line ends) still names the file's kind.
    const bool header = std::memcmp(head + 12, "IHDR", 4) == 0;
    const bool signature = png_sig_cmp(head, 0, 8) == 0;
    // Neither mark: the file is not taken for a PNG at all and no failure text is kept.
    if (!header && !signature)
    {
        return true;
    }
    // One mark without the other is a damaged PNG, and the text says which one is wrong.
    if (!signature || !header)
    {
        m_failure = signature ? "PNG: the signature is not followed by the header chunk (IHDR)"
                              : "PNG: the signature (the file's first 8 bytes) is damaged";
        return true;
    }
    // Width and height are the header's first two big-endian words (at most 2^31 - 1 in any PNG). libpng only calls a
    // side over the limit invalid header data, which reads as damage.
    const uint32_t width = png_get_uint_32(head + 16);
    const uint32_t height = png_get_uint_32(head + 20);
    const uint32_t largest = 0x7FFFFFFFu;
    // Only sides a valid PNG could hold get this message; a side of 0x80000000 or more is left to
    // libpng, which reports it as damage.
    if ((width > uint32_t(CSurface::MAX_SIDE) || height > uint32_t(CSurface::MAX_SIDE)) && width <= largest &&
        height <= largest)
    {
        m_failure = "PNG: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: a picture has at most " + std::to_string(CSurface::MAX_SIDE) + " a side";
        return true;
    }
    // Bit depth and colour type follow the size. libpng calls a pair that no PNG has invalid header data alone.
    const int depth = head[24];
    const int colourType = head[25];
    // The pairs the PNG standard allows: grey at 1 to 16 bits, palette up to 8, RGB, grey with
    // alpha and RGBA at 8 or 16; colour type 2 with 4 bits is refused here.
    const bool depthFits = (colourType == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                           (colourType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                           ((colourType == 2 || colourType == 4 || colourType == 6) && (depth == 8 || depth == 16));
    if (!depthFits)
    {
        m_failure = "PNG: colour type " + std::to_string(colourType) + " with " + std::to_string(depth) +
                    (depth == 1 ? " bit" : " bits") + " a sample: no PNG is of that kind (the header is damaged)";
        return true;
    }
    // libpng reads and checks the signature itself, so reading starts over at offset 0.
    if (file->Seek(0, 0) != 0)
    {
        return true;
    }

    CReadContext ctx;
    ctx.file = file.get();
    ctx.surface = surface.get();
    // Room for the row addresses of the tallest surface, made here so no allocation happens under longjmp.
    ctx.rows.assign(size_t(CSurface::MAX_SIDE), nullptr);
    // DecodePng returns true on failure and leaves its reason in ctx.message.
    if (DecodePng(ctx))
    {
        // Told by whoever asked for the picture, with the name it asked for.
        m_failure = std::string("PNG: ") + ctx.message;
        return true;
    }
    return false;
}

namespace
{

bool EncodePng(CWriteContext &ctx, ISurface &surface, int level, png_text *texts, int textCount, png_bytep *rows)
{
    // Same longjmp scheme as DecodePng; a failed create returns with no message, which the caller
    // reports as an encoder that could not be created.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, WriteError, Warning);
    if (!png)
    {
        return true;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return true;
    }
    bool locked = false;
    if (setjmp(png_jmpbuf(png)))
    {
        if (locked)
        {
            surface.Unlock();
        }
        png_destroy_write_struct(&png, &info);
        return true;
    }
    png_set_write_fn(png, &ctx, WriteToBuffer, nullptr);
    // Rows are written unfiltered at the caller's compression level, with colour bytes taken in
    // blue, green, red order.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    png_set_bgr(png);

    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // 8-bit surfaces become grey, 24-bit ones RGB, and any other pixel size RGBA; every sample is
    // 8 bits.
    switch (surface.GetPixelBits())
    {
    case ISurface::BITS_8:
        colourType = PNG_COLOR_TYPE_GRAY;
        break;
    case ISurface::BITS_24:
        colourType = PNG_COLOR_TYPE_RGB;
        break;
    default:
        break;
    }
    png_set_IHDR(png, info, png_uint_32(surface.GetWidth()), png_uint_32(surface.GetHeight()), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (textCount > 0)
    {
        png_set_text(png, info, texts, textCount);
    }
    png_write_info(png, info);
    // Set after png_write_info: a 24-bit surface holds four bytes a pixel and the PNG gets three.
    if (surface.GetPixelBits() == ISurface::BITS_24)
    {
        png_set_filler(png, 0, PNG_FILLER_AFTER); // drops the fourth byte
    }
    surface.Lock();
    locked = true;
    // rows must hold GetHeight() entries; EncodeWithText sizes it that way.
    for (int y = 0; y < surface.GetHeight(); ++y)
    {
        rows[y] = surface.GetLine(y);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    surface.Unlock();
    locked = false;
    png_destroy_write_struct(&png, &info);
    return false;
}

} // namespace

bool CPng::EncodeWithText(const std::shared_ptr<ISurface> &surface, COutputBuffer &buffer, int level,
                          const std::map<std::string, std::string> &texts)
{
    // Size is reset first so that any failure leaves no output; the capacity already allocated
    // stays for the next encode.
    buffer.size = 0;
    // A surface that gives no first line cannot be written.
    if (!surface || surface->GetWidth() <= 0 || surface->GetHeight() <= 0 || !surface->GetLine(0))
    {
        return true;
    }
    const ISurface::PIXEL_BITS bits = surface->GetPixelBits();
    if (bits != ISurface::BITS_8 && bits != ISurface::BITS_24 && bits != ISurface::BITS_32)
    {
        return true;
    }
    // The text is copied because png_text takes non-const pointers; chunks take pointers into
    // these strings only once both vectors are complete, so no later growth moves them.
    std::vector<std::string> keys, values;
    std::vector<png_text> chunks;
    keys.reserve(texts.size());
    values.reserve(texts.size());
    for (const auto &entry : texts)
    {
        keys.push_back(entry.first);
        values.push_back(entry.second);
    }
    for (size_t i = 0; i < keys.size(); ++i)
    {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = &keys[i][0];
        t.text = &values[i][0];
        t.text_length = values[i].size();
        chunks.push_back(t);
    }
    // The row table is allocated here, outside the longjmp frame, with one entry per surface line.
    std::vector<png_bytep> rows(size_t(surface->GetHeight()));
    CWriteContext ctx;
    ctx.buffer = &buffer;
    if (EncodePng(ctx, *surface, level, chunks.data(), int(chunks.size()), rows.data()))
    {
        // An empty message means the encoder or its info struct could not be created.
        Log(LOG_WARNING, "PNG encoding failed: %s", ctx.message[0] ? ctx.message : "cannot create the encoder");
        buffer.size = 0;
        return true;
    }
    return false;
}

bool CPng::Encode(const std::shared_ptr<ISurface> &surface, COutputBuffer &buffer, int level)
{
    // EncodeWithText with no text chunks.
    return EncodeWithText(surface, buffer, level, {});
}

} // namespace tavmere
