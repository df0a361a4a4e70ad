// Photoshop documents.
//
// File layout (integers big-endian):
//   0  "8BPS"            4  version (u16: 1; 2 is a large document, not read)      6  reserved (6)
//   12 channels (u16)    14 height (u32)       18 width (u32)    22 depth (u16)    24 colour mode (u16, 3 = RGB)
//   26 colour mode data, image resources, layer and mask information: each a u32 length and that many bytes
//   then the merged image: compression (u16, 0 raw, 1 RLE) and its channel data to the end of the file.
// Channel data of the merged image and of every layer: channels 0, 1, 2 (red, green, blue) go to bytes 2, 1, 0
// of each four-byte pixel and the transparency to byte 3. Raw channels are width x height bytes, rows top to
// bottom. RLE channels first give the byte count (u16) of every row, then the packed rows.
//
// Layer and mask information: u32 length of the layer information, s16 layer count (negative when the first
// alpha channel is the merged image's transparency), the layer records, then the channel data of every layer in
// record order (per channel: compression, then the data). A layer record:
//   top, left, bottom, right (s32); channel count (u16); per channel id (s16) and data length (u32);
//   "8BIM"; blend key (4); opacity, clipping, flags, filler (1 each); extra data length (u32) and the extra
//   data: layer mask data and blending ranges (each a u32 length and bytes), the name (a length byte, the
//   bytes, padded so that the length byte and name fill a multiple of 4), then additional "8BIM" blocks.
#include "graphics/CPsdLoader.h"

#include "files/CFile.h"
#include "foundation/Log.h"
#include "graphics/CSurface.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tavmere
{

namespace
{

// Byte of a four-byte B, G, R, A pixel that each channel fills; -1 drops the channel.
constexpr int kAlphaByte = 3;
constexpr int kDropped = -1;

int ChannelByte(int id)
{
    switch (id)
    {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 0;
    case -1:
        return kAlphaByte;
    default:
        // Spot colour channels and masks other than the user mask have no place in the pixel.
        return kDropped;
    }
}

uint16_t Be16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// Big-endian fields from a byte buffer; every read is checked against the end.
class CByteReader
{
public:
    CByteReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    bool SeekTo(size_t position)
    {
        if (position > m_size)
            return false;
        m_pos = position;
        return true;
    }
    bool Skip(uint64_t count)
    {
        if (count > Remaining())
            return false;
        m_pos += size_t(count);
        return true;
    }
    const uint8_t *Take(uint64_t count)
    {
        if (count > Remaining())
            return nullptr;
        const uint8_t *p = m_data + m_pos;
        m_pos += size_t(count);
        return p;
    }
    bool U8(uint8_t &value)
    {
        const uint8_t *p = Take(1);
        if (p)
            value = *p;
        return p != nullptr;
    }
    bool U16(uint16_t &value)
    {
        const uint8_t *p = Take(2);
        if (p)
            value = Be16(p);
        return p != nullptr;
    }
    bool U32(uint32_t &value)
    {
        const uint8_t *p = Take(4);
        if (p)
            value = Be32(p);
        return p != nullptr;
    }
    bool S16(int16_t &value)
    {
        uint16_t u = 0;
        const bool ok = U16(u);
        value = static_cast<int16_t>(u);
        return ok;
    }
    bool S32(int32_t &value)
    {
        uint32_t u = 0;
        const bool ok = U32(u);
        value = static_cast<int32_t>(u);
        return ok;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct CHeader
{
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
};

const char *ColourModeName(uint16_t mode)
{
    switch (mode)
    {
    case 0:
        return "a bitmap (1-bit) document";
    case 1:
        return "a greyscale document";
    case 2:
        return "an indexed-colour document";
    case 4:
        return "a CMYK document";
    case 7:
        return "a multichannel document";
    case 8:
        return "a duotone document";
    case 9:
        return "a Lab document";
    default:
        return "a document of an unknown colour mode";
    }
}

// True when the document is not one this loader reads or claims an impossible size; failure then says why, or
// stays empty when the file is no Photoshop document at all.
bool ReadHeader(CFile &file, CHeader &header, std::string &failure)
{
    uint8_t bytes[26];
    if (file.Read(bytes, sizeof bytes) != int32_t(sizeof bytes) || std::memcmp(bytes, "8BPS", 4) != 0)
        return true;
    const uint16_t version = Be16(bytes + 4);
    header.channels = Be16(bytes + 12);
    header.height = Be32(bytes + 14);
    header.width = Be32(bytes + 18);
    const uint16_t depth = Be16(bytes + 22);
    const uint16_t mode = Be16(bytes + 24);
    // A large document's section lengths are eight bytes wide: read as a PSD, its image would come from the wrong
    // place.
    if (version == 2)
    {
        failure = "a large document (PSB, version 2): only PSD documents are read (save it as PSD or PNG)";
        return true;
    }
    if (version != 1)
    {
        failure =
            "version " + std::to_string(version) + " is no Photoshop version that is read (save it as PSD or PNG)";
        return true;
    }
    if (mode != 3)
    {
        failure =
            std::string(ColourModeName(mode)) + ": only RGB documents are read (convert it to RGB, or save it as PNG)";
        return true;
    }
    if (depth != 8)
    {
        failure = std::to_string(depth) + (depth == 1 ? " bit" : " bits") +
                  " per channel: only 8-bit RGB documents are read (save it with 8 bits per channel, or as PNG)";
        return true;
    }
    if (header.width > uint32_t(CSurface::MAX_SIDE) || header.height > uint32_t(CSurface::MAX_SIDE))
    {
        failure = std::to_string(header.width) + " x " + std::to_string(header.height) +
                  " pixels: a picture has at most " + std::to_string(CSurface::MAX_SIDE) + " a side";
        return true;
    }
    return false;
}

int64_t RemainingBytes(CFile &file)
{
    const int32_t size = file.GetSize();
    const int32_t position = file.Tell();
    if (size < 0 || position < 0 || position > size)
        return -1;
    return int64_t(size) - position;
}

// Reads a section's length; true when it does not fit in the file.
bool ReadSectionLength(CFile &file, const char *what, uint32_t &length, std::string &failure)
{
    uint8_t bytes[4];
    if (file.Read(bytes, 4) != 4)
    {
        failure = std::string("the file ends before its ") + what;
        return true;
    }
    length = Be32(bytes);
    if (int64_t(length) > RemainingBytes(file))
    {
        failure = std::string("its ") + what + " run past the end of the file";
        return true;
    }
    return false;
}

bool SkipSection(CFile &file, const char *what, std::string &failure)
{
    uint32_t length = 0;
    if (ReadSectionLength(file, what, length, failure))
        return true;
    if (file.Seek(int32_t(length), 1) != 0)
    {
        failure = "read error";
        return true;
    }
    return false;
}

// Reads exactly count bytes of the file into out; true on failure.
bool ReadBlock(CFile &file, int64_t count, std::vector<uint8_t> &out, std::string &failure)
{
    if (count < 0 || count > RemainingBytes(file))
    {
        failure = "image data missing";
        return true;
    }
    try
    {
        out.resize(size_t(count));
    }
    catch (const std::bad_alloc &)
    {
        failure = "out of memory";
        return true;
    }
    if (count != 0 && file.Read(out.data(), uint32_t(count)) != int32_t(count))
    {
        failure = "read error";
        return true;
    }
    return false;
}

// Whether the image resources say that the merged image is a placeholder: a document saved with "Maximize
// Compatibility" off keeps only its layers, and its version-info resource (1057) has 0 in its "has real merged
// data" byte. Resources: a four-byte signature, an id (u16), a name (length byte and bytes, padded to an even
// size), a data length (u32) and the data, padded to an even size. A walk that goes wrong finds nothing.
bool LacksMergedImage(const std::vector<uint8_t> &resources)
{
    constexpr uint16_t VERSION_INFO = 1057;
    CByteReader in(resources.data(), resources.size());
    while (in.Remaining() >= 12)
    {
        uint16_t id = 0;
        uint8_t nameLength = 0;
        uint32_t length = 0;
        if (!in.Skip(4) || !in.U16(id) || !in.U8(nameLength) || !in.Skip(nameLength + (nameLength % 2 == 0 ? 1 : 0)) ||
            !in.U32(length))
            return false;
        const uint8_t *data = in.Take(length);
        if (!data)
            return false;
        if (length % 2 != 0)
            in.Skip(1);
        // The version (u32), then the flag.
        if (id == VERSION_INFO && length >= 5)
            return data[4] == 0;
    }
    return false;
}

// The smallest number of data bytes that can fill a channel of that size, raw or packed: a packed row needs its
// count and two bytes for every 128 pixels.
int64_t MinimumChannelBytes(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return 2;
    const int64_t raw = width * height;
    const int64_t packed = height * (2 + 2 * ((width + 127) / 128));
    return 2 + std::min(raw, packed);
}

// One channel of a raw image into byte `byte` of every pixel (row may be null: the data is stepped over).
bool UnpackRaw(CByteReader &in, ISurface *surface, int byte, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        const uint8_t *src = in.Take(uint64_t(width));
        if (!src)
            return false;
        if (byte == kDropped || !surface)
            continue;
        uint8_t *row = surface->GetLine(y) + byte;
        for (int x = 0; x < width; ++x)
            row[size_t(x) * 4] = src[x];
    }
    return true;
}

// One packed row (PackBits). The row's byte count is consumed as bytes are taken, so a run that overshoots it
// still takes its bytes; bytes beyond the row's width are dropped, and pixels the row does not reach stay 0.
// A header of 128 is PackBits' no-op: ImageMagick ends every packed row with one.
bool UnpackPackedRow(CByteReader &in, uint32_t count, uint8_t *row, int width)
{
    int64_t left = count;
    int x = 0;
    while (left > 0)
    {
        uint8_t header = 0;
        if (!in.U8(header))
            return false;
        if (header == 128)
        {
            left -= 1;
        }
        else if (header > 128)
        {
            uint8_t value = 0;
            if (!in.U8(value))
                return false;
            const int copies = 257 - header;
            const int end = std::min(width, x + copies);
            if (row)
                for (int i = x; i < end; ++i)
                    row[size_t(i) * 4] = value;
            x += copies;
            left -= 2;
        }
        else
        {
            const int copies = header + 1;
            const uint8_t *src = in.Take(uint64_t(copies));
            if (!src)
                return false;
            const int end = std::min(width, x + copies);
            if (row)
                for (int i = x; i < end; ++i)
                    row[size_t(i) * 4] = src[i - x];
            x += copies;
            left -= 1 + copies;
        }
        x = std::min(x, width);
    }
    return true;
}

bool UnpackPackedRows(CByteReader &in, const uint16_t *counts, ISurface *surface, int byte, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        uint8_t *row = byte != kDropped && surface ? surface->GetLine(y) + byte : nullptr;
        if (!UnpackPackedRow(in, counts[y], row, width))
            return false;
    }
    return true;
}

// Alpha of a four-channel image. With removeMatte, partly transparent colours are taken back from the white they
// were blended with (c = ((c - 255) * 256) / a + 255); without any alpha other than 0, or without a fourth
// channel, the image is opaque.
void FinishAlpha(ISurface &surface, bool fourChannels, bool removeMatte)
{
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    bool anyAlpha = false;
    if (fourChannels)
    {
        for (int y = 0; y < height; ++y)
        {
            uint8_t *p = surface.GetLine(y);
            for (int x = 0; x < width; ++x, p += 4)
            {
                const int a = p[3];
                if (a == 0)
                    continue;
                anyAlpha = true;
                if (!removeMatte || a == 255)
                    continue;
                for (int k = 0; k < 3; ++k)
                {
                    const int c = ((p[k] - 255) * 256) / a + 255;
                    p[k] = static_cast<uint8_t>(std::max(0, std::min(255, c)));
                }
            }
        }
    }
    if (fourChannels && anyAlpha)
        return;
    for (int y = 0; y < height; ++y)
    {
        uint8_t *p = surface.GetLine(y);
        for (int x = 0; x < width; ++x)
            p[size_t(x) * 4 + 3] = 255;
    }
}

bool ReadRowCounts(CByteReader &in, size_t rows, std::vector<uint16_t> &counts)
{
    const uint8_t *bytes = in.Take(uint64_t(rows) * 2);
    if (!bytes)
        return false;
    counts.resize(rows);
    for (size_t i = 0; i < rows; ++i)
        counts[i] = Be16(bytes + i * 2);
    return true;
}

// What one layer record describes, kept until its channel data is read.
struct CLayerRecord
{
    std::string name;
    std::shared_ptr<ILayer> layer;
    std::shared_ptr<ISurface> surface;
    std::vector<int16_t> channels;
    int width = 0; // 0 when the layer is empty (its surface is not initialised)
    int height = 0;
};

enum class PARSE
{
    OK,
    NOT_READ, // a valid document this loader does not read (a user mask, another compression)
    DAMAGED,
};

PARSE ReadLayerRecord(CByteReader &in, CLayerRecord &record, ILayerFactory &layerFactory,
                      ISurfaceFactory &surfaceFactory, int64_t &pixelBytes, int64_t &minimumData, int64_t available,
                      std::string &failure)
{
    record.layer = layerFactory.Create();
    record.surface = surfaceFactory.Create();
    if (!record.layer || !record.surface)
        return PARSE::DAMAGED;
    record.layer->SetSurface(record.surface);
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint16_t channelCount = 0;
    if (!in.S32(top) || !in.S32(left) || !in.S32(bottom) || !in.S32(right) || !in.U16(channelCount))
        return PARSE::DAMAGED;
    for (uint16_t i = 0; i < channelCount; ++i)
    {
        int16_t id = 0;
        uint32_t length = 0;
        if (!in.S16(id) || !in.U32(length))
            return PARSE::DAMAGED;
        if (id == -2)
        {
            failure = "a layer with a user mask: layers with masks are not read";
            return PARSE::NOT_READ;
        }
        record.channels.push_back(id);
    }
    const uint8_t *key = nullptr;
    uint8_t opacity = 0;
    uint32_t extraLength = 0;
    if (!in.Skip(4) || !(key = in.Take(4)) || !in.U8(opacity) || !in.Skip(3) || !in.U32(extraLength))
        return PARSE::DAMAGED;
    if (extraLength > in.Remaining())
        return PARSE::DAMAGED;
    const size_t extraEnd = in.Position() + extraLength;
    uint32_t maskLength = 0, rangesLength = 0;
    uint8_t nameLength = 0;
    const uint8_t *name = nullptr;
    if (!in.U32(maskLength) || !in.Skip(maskLength) || !in.U32(rangesLength) || !in.Skip(rangesLength) ||
        !in.U8(nameLength) || !(name = in.Take(nameLength)) || in.Position() > extraEnd)
        return PARSE::DAMAGED;
    record.name.assign(reinterpret_cast<const char *>(name), nameLength);
    // The name's padding and the additional information blocks are stepped over by the extra data's length.
    in.SeekTo(extraEnd);

    record.layer->SetTop(top);
    record.layer->SetLeft(left);
    record.layer->SetAlpha(opacity);
    if (std::memcmp(key, "scrn", 4) == 0)
        record.layer->SetLayerMode(IDisplayObject::SCREEN);
    else if (std::memcmp(key, "mul ", 4) == 0)
        record.layer->SetLayerMode(IDisplayObject::MULTIPLY);

    const int64_t width = int64_t(right) - left;
    const int64_t height = int64_t(bottom) - top;
    const bool empty = width <= 0 || height <= 0;
    for (size_t i = 0; i < record.channels.size(); ++i)
        minimumData += MinimumChannelBytes(empty ? 0 : width, empty ? 0 : height);
    if (empty)
        return minimumData > available ? PARSE::DAMAGED : PARSE::OK;
    if (width > CSurface::MAX_SIDE || height > CSurface::MAX_SIDE)
        return PARSE::DAMAGED;
    pixelBytes += width * height * 4;
    if (pixelBytes > CPsdLoader::MAX_LAYER_BYTES || minimumData > available)
        return PARSE::DAMAGED;
    const ISurface::PIXEL_BITS bits = record.channels.size() == 3 ? ISurface::BITS_24 : ISurface::BITS_32;
    if (record.surface->Init(int(width), int(height), bits, 0))
        return PARSE::DAMAGED;
    record.width = int(width);
    record.height = int(height);
    return PARSE::OK;
}

PARSE ReadLayerChannels(CByteReader &in, CLayerRecord &record, std::string &failure)
{
    ISurface *surface = record.width > 0 ? record.surface.get() : nullptr;
    std::vector<uint16_t> counts;
    PARSE result = PARSE::OK;
    if (surface)
    {
        surface->Lock();
        surface->Fill(0);
    }
    for (int16_t id : record.channels)
    {
        uint16_t compression = 0;
        if (!in.U16(compression))
        {
            result = PARSE::DAMAGED;
            break;
        }
        const int byte = ChannelByte(id);
        bool ok;
        if (compression == 0)
            ok = UnpackRaw(in, surface, byte, record.width, record.height);
        else if (compression == 1)
            ok = ReadRowCounts(in, size_t(record.height), counts) &&
                 UnpackPackedRows(in, counts.data(), surface, byte, record.width, record.height);
        else
        {
            failure =
                "layer data compressed with method " + std::to_string(compression) + ": only raw and RLE data are read";
            result = PARSE::NOT_READ;
            break;
        }
        if (!ok)
        {
            result = PARSE::DAMAGED;
            break;
        }
    }
    if (surface)
    {
        if (result == PARSE::OK)
        {
            FinishAlpha(*surface, record.channels.size() == 4, false);
            surface->Commit();
        }
        surface->Unlock();
    }
    return result;
}

} // namespace

void CPsdLoader::GetExtensions(std::vector<std::string> &extensions)
{
    extensions.clear();
    extensions.push_back("psd");
    extensions.push_back("PSD");
}

bool CPsdLoader::Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file)
{
    m_failure.clear();
    if (!surface || !file)
        return true;
    std::string failure;
    const bool failed = LoadMerged(*surface, *file, failure);
    if (failed && !failure.empty())
        m_failure = "PSD: " + failure;
    return failed;
}

bool CPsdLoader::LoadMerged(ISurface &surface, CFile &file, std::string &failure)
{
    CHeader header;
    if (ReadHeader(file, header, failure))
        return true;
    if (header.channels != 3 && header.channels != 4)
    {
        failure = std::to_string(header.channels) +
                  " channels: only RGB, with or without one transparency channel, is read (delete the extra channels, "
                  "or save it as PNG)";
        return true;
    }
    uint32_t resourcesLength = 0;
    std::vector<uint8_t> resources;
    if (SkipSection(file, "colour mode data", failure) ||
        ReadSectionLength(file, "image resources", resourcesLength, failure) ||
        ReadBlock(file, resourcesLength, resources, failure) || SkipSection(file, "layer information", failure))
        return true;
    if (LacksMergedImage(resources))
    {
        failure = "saved without a merged image (\"Maximize Compatibility\" was off): save it with that option on, or "
                  "as PNG";
        return true;
    }
    uint8_t bytes[2];
    if (file.Read(bytes, 2) != 2)
    {
        failure = "image data missing";
        return true;
    }
    const uint16_t compression = Be16(bytes);
    if (compression != 0 && compression != 1)
    {
        failure = "merged image compressed with method " + std::to_string(compression) +
                  ": only raw and RLE data are read (save it as PNG)";
        return true;
    }
    const int width = int(header.width);
    const int height = int(header.height);
    const int channels = header.channels;
    const ISurface::PIXEL_BITS bits = channels == 3 ? ISurface::BITS_24 : ISurface::BITS_32;
    if (surface.Init(width, height, bits, 0))
    {
        failure = "no surface of " + std::to_string(width) + " x " + std::to_string(height);
        return true;
    }

    // Only the bytes the image needs are read: the row counts, then as many bytes as they add up to.
    const size_t rows = size_t(channels) * size_t(height);
    std::vector<uint8_t> data;
    std::vector<uint16_t> counts;
    if (compression == 0)
    {
        if (ReadBlock(file, int64_t(rows) * width, data, failure))
            return true;
    }
    else
    {
        std::vector<uint8_t> countBytes;
        if (ReadBlock(file, int64_t(rows) * 2, countBytes, failure))
            return true;
        CByteReader countReader(countBytes.data(), countBytes.size());
        ReadRowCounts(countReader, rows, counts);
        int64_t total = 0;
        for (uint16_t count : counts)
            total += count;
        if (ReadBlock(file, total, data, failure))
            return true;
    }

    CByteReader in(data.data(), data.size());
    surface.Lock();
    surface.Fill(0);
    bool ok = true;
    for (int c = 0; c < channels && ok; ++c)
    {
        const int byte = c == 3 ? kAlphaByte : ChannelByte(c);
        if (compression == 0)
            ok = UnpackRaw(in, &surface, byte, width, height);
        else
            ok = UnpackPackedRows(in, counts.data() + size_t(c) * height, &surface, byte, width, height);
    }
    if (!ok)
    {
        surface.Unlock();
        failure = "the packed image data ends early";
        return true;
    }
    FinishAlpha(surface, channels == 4, true);
    surface.Commit();
    surface.Unlock();
    return false;
}

bool CPsdLoader::LoadLayers(LayerList &layers, int &width, int &height, const std::shared_ptr<CFile> &file,
                            const std::shared_ptr<ILayerFactory> &layerFactory,
                            const std::shared_ptr<ISurfaceFactory> &surfaceFactory)
{
    m_failure.clear();
    if (!file || !layerFactory || !surfaceFactory)
        return true;
    std::string failure;
    const bool failed = ReadLayers(layers, width, height, *file, *layerFactory, *surfaceFactory, failure);
    // Nobody else tells of this failure: the log does.
    if (failed && !failure.empty())
    {
        m_failure = "PSD: " + failure;
        Log(LOG_ERROR, "PSD \"%s\": %s", file->GetPath().c_str(), failure.c_str());
    }
    return failed;
}

bool CPsdLoader::ReadLayers(LayerList &layers, int &width, int &height, CFile &file, ILayerFactory &layerFactory,
                            ISurfaceFactory &surfaceFactory, std::string &failure)
{
    CHeader header;
    if (ReadHeader(file, header, failure))
        return true;
    if (SkipSection(file, "colour mode data", failure) || SkipSection(file, "image resources", failure))
        return true;
    uint32_t sectionLength = 0;
    std::vector<uint8_t> section;
    if (ReadSectionLength(file, "layer information", sectionLength, failure) ||
        ReadBlock(file, sectionLength, section, failure))
        return true;
    width = int(header.width);
    height = int(header.height);

    // A document without layer information has no layers.
    CByteReader in(section.data(), section.size());
    uint32_t infoLength = 0;
    int16_t count = 0;
    if (!in.U32(infoLength) || infoLength < 2 || !in.S16(count))
        count = 0;
    const int layerCount = count < 0 ? -count : count;

    layers.clear();
    std::vector<CLayerRecord> records(static_cast<size_t>(layerCount));
    int64_t pixelBytes = 0;
    int64_t minimumData = 0;
    PARSE result = PARSE::OK;
    for (CLayerRecord &record : records)
    {
        result = ReadLayerRecord(in, record, layerFactory, surfaceFactory, pixelBytes, minimumData,
                                 int64_t(section.size()), failure);
        if (result != PARSE::OK)
            break;
    }
    if (result == PARSE::OK)
    {
        for (CLayerRecord &record : records)
        {
            result = ReadLayerChannels(in, record, failure);
            if (result != PARSE::OK)
                break;
        }
    }
    if (result != PARSE::OK)
    {
        if (failure.empty())
            failure = "damaged layer records or channel data";
        return true;
    }
    for (CLayerRecord &record : records)
        layers.emplace_back(std::move(record.name), std::move(record.layer));
    return false;
}

} // namespace tavmere
