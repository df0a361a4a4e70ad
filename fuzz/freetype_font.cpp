// Fuzzes font-file loading: the input is a font file as a game might ship it, opened by CFreeTypeFont at a size
// and drawn through the glyph renderer with every decoration, so that odd glyph metrics reach the atlas too.
#include "GlyphFuzz.h"
#include "ImageFuzzFiles.h"
#include "foundation/Log.h"
#include "graphics/CSurface.h"
#include "text/CFontRenderer.h"
#include "text/CFreeTypeFont.h"

using namespace tavmere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (SetLogSink([](int, const std::string &) {}), true);
    (void)quiet;
    auto files = std::make_shared<fuzzing::CMemoryFileFactory>(data, size);
    auto font = std::make_shared<CFreeTypeFont>(files);
    CFontRenderer renderer({font}, std::make_shared<CSurfaceFactory>());
    // The last byte picks the size and the style, so that the font's bytes stay a font.
    const uint8_t tail = size > 0 ? data[size - 1] : 0;
    // Mostly small sizes (drawing a large glyph costs much under the sanitizers), the largest now and then.
    const uint8_t pixelSize = static_cast<uint8_t>((tail & 0xE0) == 0xE0 ? 255 : (tail & 0x1F) + 4);
    renderer.SetCharset(tail & 0x40 ? CHARSET::UTF8 : CHARSET::SJIS);
    if (renderer.SetFont("font.ttf", 128, pixelSize, false, false, tail & 0x02, tail & 0x04, false))
        return 0;
    renderer.SetShadow(tail & 0x08);
    renderer.SetOutline(tail & 0x10);
    static const uint16_t kCodes[] = {'A', 'g', ' ', 0x82A0, 0x889F, 0x3042, 0xB1, 0xFFFF, 0xD800, 0x7F};
    for (uint16_t code : kCodes)
    {
        fuzzing::TouchCell(renderer.RenderGlyph(code, 0xFFFFFF, 0x000000, 0x808080));
    }
    CFontRenderer::ResetGlyphCache();
    return 0;
}
