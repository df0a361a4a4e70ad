// The glyph renderer on 10,000 distinct Japanese glyphs at 24 pixels: drawing them into an empty cache and atlas
// (cold), then looking them up again (warm), with the FreeType font of a font file and with the system font.
// Counters: atlas_MiB is the atlas memory the 10,000 glyphs take.
#include "files/CFileFactory.h"
#include "graphics/CSurface.h"
#include "text/CFontRenderer.h"
#include "text/CFreeTypeFont.h"
#include "text/CSystemFont.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <vector>

using namespace tavmere;

namespace
{

// The font file both cases depend on: if FreeType or this face cannot be loaded, the code list
// comes back empty and each case skips.
const char kFontFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr size_t kGlyphs = 10000;

// Kana, then the CJK ideographs, extension A and the compatibility ideographs: the first 10,000 characters the
// face maps.
const std::vector<uint16_t> &JapaneseCodes()
{
    // Built on the first call and shared by every case after it, so FreeType is loaded only once
    // per run.
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> list;
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return list;
        if (FT_New_Face(library, kFontFile, 0, &face) == 0)
        {
            // The ranges are scanned in this order until kGlyphs codes are found, so later ranges
            // only fill what earlier ones leave. Codes the face has no glyph for (index 0) are
            // skipped. Every range lies below 0x10000, so the cast to uint16_t keeps each code.
            const std::pair<uint32_t, uint32_t> ranges[] = {
                {0x3041, 0x30FF}, {0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0xF900, 0xFAFF}};
            for (const auto &range : ranges)
                for (uint32_t c = range.first; c <= range.second && list.size() < kGlyphs; ++c)
                    if (FT_Get_Char_Index(face, c) != 0)
                        list.push_back(uint16_t(c));
        }
        FT_Done_FreeType(library);
        return list;
    }();
    return codes;
}

std::unique_ptr<CFontRenderer> MakeRenderer(bool systemFont)
{
    std::shared_ptr<CFont> font;
    if (systemFont)
        font = std::make_shared<CSystemFont>();
    else
        font = std::make_shared<CFreeTypeFont>(std::make_shared<CFileFactory>());
    auto renderer =
        std::make_unique<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{font}, std::make_shared<CSurfaceFactory>());
    renderer->SetCharset(CHARSET::UTF8);
    // The system case asks for a face by name, while the file case passes the font file's path as
    // the face name.
    renderer->SetFont(systemFont ? "MS Gothic" : kFontFile, 128, 24, false, false, false, false, false);
    return renderer;
}

void RenderAll(CFontRenderer &renderer, benchmark::State &state)
{
    // An empty result marks the case as errored, but the loop still goes on through the rest of
    // the codes.
    for (uint16_t code : JapaneseCodes())
        if (renderer.RenderGlyph(code, 0xFFFFFF, 0, 0).IsEmpty())
            state.SkipWithError("a glyph was not drawn");
}

void Cold(benchmark::State &state)
{
    // Argument 0 selects the font file and 1 the system font.
    const bool systemFont = state.range(0) != 0;
    // Anything short of 10,000 codes, as when the font file cannot be opened, skips the case
    // rather than timing a smaller set.
    if (JapaneseCodes().size() != kGlyphs)
    {
        state.SkipWithError("the IPA Gothic font is not installed");
        return;
    }
    for (auto _ : state)
    {
        // The cache reset and renderer setup stay outside the timing, so each timed pass draws all
        // glyphs into an empty cache.
        state.PauseTiming();
        CFontRenderer::ResetGlyphCache();
        auto renderer = MakeRenderer(systemFont);
        state.ResumeTiming();
        RenderAll(*renderer, state);
    }
    state.counters["glyphs"] = double(kGlyphs);
    // Read after the last pass and before the reset below, so it reports one full pass's atlas.
    state.counters["atlas_MiB"] = double(CFontRenderer::GetGlyphMemory()) / (1024 * 1024);
    state.SetLabel(systemFont ? "system font (fontconfig, GDI metrics)" : "FreeType font file");
    // Empties the shared cache so the next case starts cold.
    CFontRenderer::ResetGlyphCache();
}

void Warm(benchmark::State &state)
{
    if (JapaneseCodes().size() != kGlyphs)
    {
        state.SkipWithError("the IPA Gothic font is not installed");
        return;
    }
    // One untimed pass fills the cache, so the timed passes below only look glyphs up.
    CFontRenderer::ResetGlyphCache();
    auto renderer = MakeRenderer(false);
    RenderAll(*renderer, state);
    const std::vector<uint16_t> &codes = JapaneseCodes();
    for (auto _ : state)
        for (uint16_t code : codes)
            benchmark::DoNotOptimize(renderer->RenderGlyph(code, 0xFFFFFF, 0, 0));
    // Items are glyph lookups; for example, 50 iterations give 50 × 10,000 = 500,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
    CFontRenderer::ResetGlyphCache();
}

} // namespace

// A fixed five iterations, since each one is a whole cold pass.
BENCHMARK(Cold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Warm)->Unit(benchmark::kMicrosecond);
