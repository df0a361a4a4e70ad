// JPEG decoding over libjpeg(-turbo) from memory. libjpeg's fatal errors leave through longjmp back into the
// decoding function, which keeps only plain data in its frame and turns them into a failure result.
#include "graphics/CJpg.h"

#include "files/CFile.h"
#include "foundation/Log.h"
#include "graphics/CSurface.h"
#include "graphics/ISurface.h"
#include "platform/QuitRequest.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace tavmere
{

namespace
{

// A progressive JPEG may hold any number of scans; a damaged or hostile one could keep the decoder busy for
// minutes. Real images have a few dozen at most.
constexpr int MAX_SCANS = 1000;
// Each scan of a progressive JPEG is a pass over the coefficients of the whole picture, so the decoder's work grows
// with scans x pixels: a file of a few hundred KB that repeats its last scan a thousand times over 8000 x 8000
// pixels kept it busy for a minute. Photographs have about ten scans. The budget is 16 scans of the largest
// picture (8192 x 8192), under a second of decoding, and lets a picture of up to 1 megapixel have every one of its
// MAX_SCANS; a decode that would go past it is refused as the scan past it begins. Changed only by tests.
std::atomic<int64_t> g_scanPixelBudget{CJpg::SCAN_PIXEL_BUDGET};
// Working memory libjpeg may take for one image (coefficient buffers of progressive images).
constexpr long MAX_DECODER_MEMORY = 768L * 1024 * 1024;

struct CErrorManager
{
    jpeg_error_mgr pub; // first: libjpeg sees a jpeg_error_mgr
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned;
};

void ErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<CErrorManager *>(cinfo->err);
    if (cinfo->err->msg_code == JERR_BAD_PRECISION)
    {
        // The library here reads 8-bit samples only; say what the author can do about it.
        std::snprintf(err->message, sizeof err->message,
                      "a %d-bit JPEG: only 8-bit JPEGs are read (save it with 8 bits per channel)",
                      cinfo->err->msg_parm.i[0]);
    }
    else
    {
        (*cinfo->err->format_message)(cinfo, err->message);
    }
    std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level)
{
    auto *err = reinterpret_cast<CErrorManager *>(cinfo->err);
    if (level >= 0)
    {
        return;
    }
    // Data that ends early would be padded out with grey: a truncated image fails instead.
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
    {
        (*cinfo->err->format_message)(cinfo, err->message);
        std::longjmp(err->jump, 1);
    }
    // Other damage libjpeg steps over and goes on; say so once per image.
    if (!err->warned)
    {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        Log(LOG_WARNING, "JPEG: %s", text);
        err->warned = true;
    }
    cinfo->err->num_warnings++;
}

// Called by libjpeg for every row (or group of rows) it reads or decodes.
void Progress(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<CErrorManager *>(cinfo->err);
    // A picture being decoded holds up nothing the player asked for once they asked to quit.
    if (platform::IsQuitRequested())
    {
        std::snprintf(err->message, sizeof err->message, "stopped: the player quit while it was decoded");
        std::longjmp(err->jump, 1);
    }
    if (!cinfo->is_decompressor)
    {
        return;
    }
    const auto *info = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int scans = info->input_scan_number;
    if (scans > MAX_SCANS)
    {
        std::snprintf(err->message, sizeof err->message, "more than %d scans", MAX_SCANS);
        std::longjmp(err->jump, 1);
    }
    const int64_t budget = g_scanPixelBudget.load();
    if (int64_t(scans) * info->image_width * info->image_height > budget)
    {
        std::snprintf(err->message, sizeof err->message,
                      "%d scans or more of %u x %u pixels: more decoding than the %lld scan-pixels a JPEG may take "
                      "(save it with fewer scans, or as a baseline JPEG)",
                      scans, unsigned(info->image_width), unsigned(info->image_height), static_cast<long long>(budget));
        std::longjmp(err->jump, 1);
    }
}

struct CDecodeContext
{
    ISurface *surface = nullptr;
    const uint8_t *data = nullptr;
    size_t size = 0;
    const uint8_t *mask = nullptr;
    size_t maskSize = 0;
    std::vector<uint8_t> *scratch = nullptr;

    CErrorManager err{};
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct image{};
    jpeg_decompress_struct maskInfo{};
    bool imageCreated = false;
    bool maskCreated = false;
    bool locked = false;
    char reason[JMSG_LENGTH_MAX + 64] = {};
};

[[noreturn]] void Fail(CDecodeContext &ctx, const char *reason)
{
    std::snprintf(ctx.reason, sizeof ctx.reason, "%s", reason);
    std::longjmp(ctx.err.jump, 1);
}

// Reads the header and applies the settings every JPEG here is decoded with.
void Begin(CDecodeContext &ctx, jpeg_decompress_struct &info, const uint8_t *data, size_t size)
{
    info.err = &ctx.err.pub;
    info.progress = &ctx.progress;
    info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > unsigned(CSurface::MAX_SIDE) || info.image_height > unsigned(CSurface::MAX_SIDE) ||
        int64_t(info.image_width) * info.image_height * 4 > CSurface::MAX_BYTES)
    {
        Fail(ctx, "image too large");
    }
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.quantize_colors = FALSE;
    info.dither_mode = JDITHER_NONE;
}

// True on failure. Plain data only in this frame (longjmp target); C++ objects live in the context.
bool DecodeJpeg(CDecodeContext &ctx)
{
    ctx.err.pub.error_exit = ErrorExit;
    ctx.err.pub.emit_message = EmitMessage;
    ctx.progress.progress_monitor = Progress;
    if (setjmp(ctx.err.jump))
    {
        if (ctx.locked)
        {
            ctx.surface->Unlock();
            ctx.locked = false;
        }
        if (ctx.maskCreated)
        {
            jpeg_destroy_decompress(&ctx.maskInfo);
            ctx.maskCreated = false;
        }
        if (ctx.imageCreated)
        {
            jpeg_destroy_decompress(&ctx.image);
            ctx.imageCreated = false;
        }
        if (!ctx.reason[0])
        {
            std::snprintf(ctx.reason, sizeof ctx.reason, "%s", ctx.err.message);
        }
        return true;
    }

    size_t maskWidth = 0, maskHeight = 0;
    if (ctx.mask)
    {
        jpeg_std_error(&ctx.err.pub);
        ctx.err.pub.error_exit = ErrorExit;
        ctx.err.pub.emit_message = EmitMessage;
        ctx.maskInfo.err = &ctx.err.pub;
        jpeg_create_decompress(&ctx.maskInfo);
        ctx.maskCreated = true;
        Begin(ctx, ctx.maskInfo, ctx.mask, ctx.maskSize);
        if (ctx.maskInfo.num_components != 1)
        {
            Fail(ctx, "the mask is not a greyscale JPEG");
        }
        ctx.maskInfo.out_color_space = JCS_GRAYSCALE;
        jpeg_start_decompress(&ctx.maskInfo);
        if (ctx.maskInfo.output_components != 1)
        {
            Fail(ctx, "the mask is not a greyscale JPEG");
        }
        maskWidth = ctx.maskInfo.output_width;
        maskHeight = ctx.maskInfo.output_height;
        bool grown = true;
        try
        {
            if (ctx.scratch->size() < maskWidth * maskHeight)
            {
                ctx.scratch->resize(maskWidth * maskHeight);
            }
        }
        catch (const std::bad_alloc &)
        {
            grown = false;
        }
        if (!grown)
        {
            Fail(ctx, "out of memory");
        }
        while (ctx.maskInfo.output_scanline < ctx.maskInfo.output_height)
        {
            JSAMPROW row = ctx.scratch->data() + size_t(ctx.maskInfo.output_scanline) * maskWidth;
            if (jpeg_read_scanlines(&ctx.maskInfo, &row, 1) != 1)
            {
                Fail(ctx, "the mask ends early");
            }
        }
        jpeg_finish_decompress(&ctx.maskInfo);
        jpeg_destroy_decompress(&ctx.maskInfo);
        ctx.maskCreated = false;
    }

    jpeg_std_error(&ctx.err.pub);
    ctx.err.pub.error_exit = ErrorExit;
    ctx.err.pub.emit_message = EmitMessage;
    ctx.err.warned = false;
    ctx.image.err = &ctx.err.pub;
    jpeg_create_decompress(&ctx.image);
    ctx.imageCreated = true;
    Begin(ctx, ctx.image, ctx.data, ctx.size);
    ISurface::PIXEL_BITS bits = ISurface::BITS_24;
    if (ctx.image.num_components == 3)
    {
        // Four bytes blue, green, red and 0xFF per pixel: the rows go straight into 4-byte surface rows.
        ctx.image.out_color_space = JCS_EXT_BGRA;
        bits = ctx.mask ? ISurface::BITS_32 : ISurface::BITS_24;
    }
    else if (ctx.image.num_components == 1 && !ctx.mask)
    {
        ctx.image.out_color_space = JCS_GRAYSCALE;
        bits = ISurface::BITS_8;
    }
    else
    {
        if (ctx.image.num_components == 4)
        {
            Fail(ctx, "a CMYK JPEG: only grey and RGB JPEGs are read (save it as RGB)");
        }
        Fail(ctx, ctx.mask ? "a greyscale image cannot take a mask" : "unsupported number of colour components");
    }
    jpeg_start_decompress(&ctx.image);
    const size_t width = ctx.image.output_width;
    const size_t height = ctx.image.output_height;
    if (ctx.mask && (width != maskWidth || height != maskHeight))
    {
        Fail(ctx, "the mask's size differs from the image's");
    }
    if (ctx.surface->Init(int(width), int(height), bits, 0))
    {
        Fail(ctx, "no surface of that size");
    }
    if (size_t(ctx.image.output_components) * width != size_t(ctx.surface->GetPitch()))
    {
        Fail(ctx, "decoded rows do not match the surface");
    }
    ctx.surface->Lock();
    ctx.locked = true;
    while (ctx.image.output_scanline < ctx.image.output_height)
    {
        const size_t y = ctx.image.output_scanline;
        JSAMPROW row = ctx.surface->GetLine(int(y));
        if (jpeg_read_scanlines(&ctx.image, &row, 1) != 1)
        {
            Fail(ctx, "the image ends early");
        }
        if (ctx.mask)
        {
            const uint8_t *alpha = ctx.scratch->data() + y * width;
            for (size_t x = 0; x < width; ++x)
            {
                row[x * 4 + 3] = alpha[x];
            }
        }
    }
    ctx.surface->Commit();
    ctx.surface->Unlock();
    ctx.locked = false;
    jpeg_finish_decompress(&ctx.image);
    jpeg_destroy_decompress(&ctx.image);
    ctx.imageCreated = false;
    return false;
}

} // namespace

int64_t CJpg::SetScanPixelBudget(int64_t budget)
{
    return g_scanPixelBudget.exchange(budget);
}

void CJpg::GetExtensions(std::vector<std::string> &extensions)
{
    for (const char *e : {"jpg", "jpeg", "JPG", "JPEG"})
    {
        extensions.push_back(e);
    }
}

bool CJpg::Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file)
{
    m_failure.clear();
    if (!surface || !file)
    {
        return true;
    }
    const int32_t size = file->GetSize();
    const int32_t position = file->Tell();
    if (size < 0 || position < 0 || position > size)
    {
        return true;
    }
    const int32_t remaining = size - position;
    if (remaining > MAX_FILE_BYTES)
    {
        uint8_t head[2] = {};
        if (file->Read(head, 2) == 2 && head[0] == 0xFF && head[1] == 0xD8)
        {
            m_failure = "JPEG: a file of more than " + std::to_string(MAX_FILE_BYTES >> 20) + " MB";
        }
        return true;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(remaining) + 4096]);
    if (!data)
    {
        return true;
    }
    // Only the bytes actually read are decoded.
    const int32_t got = file->Read(data.get(), uint32_t(remaining));
    if (got <= 0)
    {
        return true;
    }
    return DecodeQuietly(surface, data.get(), size_t(got), nullptr, 0);
}

bool CJpg::Decode(const std::shared_ptr<ISurface> &surface, const uint8_t *data, size_t size, const uint8_t *mask,
                  size_t maskSize)
{
    if (!DecodeQuietly(surface, data, size, mask, maskSize))
    {
        return false;
    }
    if (!m_failure.empty())
    {
        Log(LOG_WARNING, "%s", m_failure.c_str());
    }
    return true;
}

bool CJpg::DecodeQuietly(const std::shared_ptr<ISurface> &surface, const uint8_t *data, size_t size,
                         const uint8_t *mask, size_t maskSize)
{
    m_failure.clear();
    if (!surface || !data || size <= 1 || data[0] != 0xFF || data[1] != 0xD8)
    {
        return true;
    }
    if (mask && (maskSize <= 1 || mask[0] != 0xFF || mask[1] != 0xD8))
    {
        m_failure = "JPEG: the mask is not a JPEG";
        return true;
    }
    // Sizes beyond what libjpeg's memory source takes are no image of ours.
    if (size > size_t(MAX_FILE_BYTES) || maskSize > size_t(MAX_FILE_BYTES))
    {
        m_failure = "JPEG: data too large";
        return true;
    }
    CDecodeContext ctx;
    ctx.surface = surface.get();
    ctx.data = data;
    ctx.size = size;
    ctx.mask = mask;
    ctx.maskSize = mask ? maskSize : 0;
    ctx.scratch = &m_scratch;
    jpeg_std_error(&ctx.err.pub);
    if (DecodeJpeg(ctx))
    {
        m_failure = std::string("JPEG: ") + ctx.reason;
        return true;
    }
    return false;
}

} // namespace tavmere
