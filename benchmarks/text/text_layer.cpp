// A message layer on the software path at 1280 x 720: a 100-page Japanese text with ruby and kinsoku characters,
// printed, laid out and drawn page by page as the engine does it (a page that fills up is cleared and printing
// goes on with the refused unit), with the engine's font list over the installed default face.
//   Page/warm    one full page (about 400 characters) cleared, printed, laid out and drawn, glyphs cached
//   Redraw       the update and draw passes of a page already laid out and drawn once (every frame's cost)
//   Book/cold    all 100 pages from an empty glyph cache
#include "JapaneseBook.h"

#include "files/CFileFactory.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/Charset.h"
#include "text/CFontRenderer.h"
#include "text/CFreeTypeFont.h"
#include "text/CLinkableTextLayer.h"
#include "text/CRenderedFont.h"
#include "text/CSystemFont.h"
#include "win32/graphics/CNullRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kPages = 100;
constexpr int kCharsPerPage = 400;

const std::vector<std::vector<CUnit>> &Book()
{
    static const std::vector<std::vector<CUnit>> book = MakeJapaneseBook(kPages, kCharsPerPage, 14);
    return book;
}

struct CStageLike
{
    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    CSurface screen;
    std::shared_ptr<CLinkableTextLayer> layer;

    CStageLike()
    {
        screen.Init(kScreenWidth, kScreenHeight, ISurface::BITS_32, 0);
        screen.Fill(0xFF203040);
        renderer->SetRenderTarget(&screen);
        auto files = std::make_shared<CFileFactory>();
        std::vector<std::shared_ptr<CFont>> fonts = {
            std::make_shared<CFreeTypeFont>(files),
            std::make_shared<CRenderedFont>(std::make_shared<CImageLoaders>(files), files),
            std::make_shared<CSystemFont>()};
        auto fontRenderer = std::make_shared<CFontRenderer>(fonts, std::make_shared<CSurfaceFactory>());
        layer = std::make_shared<CLinkableTextLayer>(fontRenderer, std::make_shared<CLayerFactory>(renderer),
                                                     std::make_shared<CSurfaceFactory>());
        layer->SetCharset(CHARSET::SJIS);
        CTextLayer::CProperty &p = layer->GetProperty();
        p.m_left = 40;
        p.m_top = 380;
        p.m_width = 1200;
        p.m_height = 320;
        p.m_size = 24;
        p.m_rubySize = 10;
        p.m_style = CTextLayer::CProperty::STYLE::SHADOW;
        p.m_shadowColor = 0x202020;
    }

    // Prints one page of the book from where the last page stopped; returns the characters printed.
    int PrintPage(size_t &unit, const char *&rest, const std::vector<CUnit> &units)
    {
        layer->Clear();
        while (unit < units.size())
        {
            const CUnit &u = units[unit];
            if (u.ruby.empty())
            {
                const char *from = rest ? rest : u.text.c_str();
                const char *stop = nullptr;
                const int result = layer->PrintText(from, &stop);
                if (result == CTextLayer::PRINT_PAGE_FULL)
                {
                    rest = stop;
                    return layer->GetCharCount();
                }
            }
            else if (layer->PrintUnit(u.text.c_str(), u.ruby.c_str()) == CTextLayer::PRINT_PAGE_FULL)
            {
                rest = nullptr;
                return layer->GetCharCount();
            }
            rest = nullptr;
            ++unit;
        }
        return layer->GetCharCount();
    }

    void Frame()
    {
        layer->Update(CMatrix2D(), 255.0f);
        layer->Draw(CMatrix2D(), 255.0f);
    }

    // The whole book page by page; returns the pages shown.
    int ShowBook(int64_t &chars)
    {
        int pages = 0;
        for (const auto &units : Book())
        {
            size_t unit = 0;
            const char *rest = nullptr;
            while (unit < units.size())
            {
                chars += PrintPage(unit, rest, units);
                Frame();
                ++pages;
            }
        }
        return pages;
    }
};

void BM_TextPage_Warm(benchmark::State &state)
{
    CStageLike stage;
    int64_t chars = 0;
    stage.ShowBook(chars); // fills the glyph cache
    size_t page = 0;
    int64_t printed = 0;
    for (auto _ : state)
    {
        const std::vector<CUnit> &units = Book()[page];
        size_t unit = 0;
        const char *rest = nullptr;
        printed += stage.PrintPage(unit, rest, units);
        stage.Frame();
        page = (page + 1) % Book().size();
    }
    state.counters["chars_per_page"] = double(printed) / double(state.iterations());
    state.SetItemsProcessed(printed);
}
BENCHMARK(BM_TextPage_Warm)->Unit(benchmark::kMicrosecond);

void BM_TextPage_Redraw(benchmark::State &state)
{
    CStageLike stage;
    size_t unit = 0;
    const char *rest = nullptr;
    stage.PrintPage(unit, rest, Book()[0]);
    stage.Frame();
    for (auto _ : state)
        stage.Frame();
    state.counters["chars"] = stage.layer->GetCharCount();
}
BENCHMARK(BM_TextPage_Redraw)->Unit(benchmark::kMicrosecond);

void BM_TextBook_Cold(benchmark::State &state)
{
    int pages = 0;
    int64_t chars = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CFontRenderer::ResetGlyphCache();
        CStageLike stage;
        state.ResumeTiming();
        pages = stage.ShowBook(chars);
    }
    state.counters["pages"] = pages;
    state.counters["glyph_MiB"] = double(CFontRenderer::GetGlyphMemory()) / (1024 * 1024);
    CFontRenderer::ResetGlyphCache();
}
BENCHMARK(BM_TextBook_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
