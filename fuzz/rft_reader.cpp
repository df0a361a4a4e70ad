// Fuzzes pre-rendered fonts: the input is an ".rft" file (every name opens to it), read through CRenderedFont and
// CRenderedFontFile views, its glyph images decoded and drawn into the atlas.
#include "GlyphFuzz.h"
#include "ImageFuzzFiles.h"
#include "foundation/Log.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "text/CFontRenderer.h"
#include "text/CRenderedFont.h"
#include "text/CRenderedFontFile.h"

#include <string>

using namespace tavmere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (SetLogSink([](int, const std::string &) {}), true);
    (void)quiet;
    auto files = std::make_shared<fuzzing::CMemoryFileFactory>(data, size);
    auto loaders = std::make_shared<CImageLoaders>(files);
    loaders->AddLoader(std::make_shared<CPng>());
    loaders->AddLoader(std::make_shared<CJpg>());

    // The charset of an "rft3" file is decided once per name: a few names let both tables be reached.
    const std::string face = "face" + std::to_string(size > 4 ? data[4] & 7 : 0);
    static const uint16_t kCodes[] = {0x20, 'A', 0x7E, 0xA1, 0x8140, 0x82A0, 0xE040, 0xF9FC, 0x3000, 0x3042, 0xFFFF};

    // Views alone: windows, reads and seeks must stay inside the file.
    for (uint16_t code : kCodes)
    {
        CRenderedFontFile view(files);
        if (view.Open(face + "_24.rft", code))
            continue;
        uint8_t buffer[64];
        while (view.Read(buffer, sizeof buffer) > 0)
        {}
        view.Seek(-3, 2);
        view.Seek(5, 1);
        view.Read(buffer, sizeof buffer);
    }

    auto font = std::make_shared<CRenderedFont>(loaders, files);
    CFontRenderer renderer({font}, std::make_shared<CSurfaceFactory>());
    for (int charset : {CHARSET::SJIS, CHARSET::UTF8})
    {
        renderer.SetCharset(charset);
        if (renderer.SetFont(face, 128, 24, false, false, true, true, false))
            break;
        renderer.SetShadow(charset == CHARSET::UTF8);
        renderer.SetOutline(true);
        for (uint16_t code : kCodes)
        {
            fuzzing::TouchCell(renderer.RenderGlyph(code, 0xFFFFFF, 0x000000, 0x808080));
        }
    }
    CFontRenderer::ResetGlyphCache();
    return 0;
}
