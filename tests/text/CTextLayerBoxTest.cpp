// How full a text box is when a page's lines stand in several boxes: only the lines printed in a box fill it, on
// the page, on a copy of the page made at any point, and on the page after a clear.
#include "text/TextLayerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Prints UTF-8 source text as Shift_JIS game text; true when the page was full.
bool PrintIsFull(CTextLayer &layer, const std::string &utf8)
{
    const std::string game = Sjis(utf8);
    const char *rest = nullptr;
    return layer.PrintText(game.c_str(), &rest) == CTextLayer::PRINT_PAGE_FULL;
}

// One step of a case: the box's top the text is printed under (its height stays two lines of 24 pixels), or a
// clear of the page.
struct Step
{
    int top;
    const char *text;
    bool full;
};
constexpr int CLEAR = -1;

struct Case
{
    const char *what;
    std::vector<Step> steps;
};

} // namespace

TEST(CTextLayerBox, OnlyTheLinesPrintedInABoxFillIt)
{
    const Case cases[] = {
        {"one box", {{0, "あ\nい", false}, {0, "\nう", true}}},
        {"the box moved down fills by its own lines",
         {{0, "あ\nい\n", false}, {100, "う\nえ", false}, {100, "\nお", true}}},
        {"the box moved up fills by its own lines",
         {{100, "あ\nい\n", false}, {0, "う\nえ", false}, {0, "\nお", true}}},
        {"back in the first box after the second",
         {{100, "あ\n", false}, {0, "い\nう\n", false}, {100, "え", false}, {100, "\nお", true}}},
        {"a line left before its first character takes the box it is printed in",
         {{0, "あ\n", false}, {100, "い\nう", false}, {100, "\nえ", true}}},
        {"three boxes", {{0, "あ\n", false}, {50, "い\n", false}, {100, "う\nえ", false}, {50, "\nお", false}}},
        {"a new page after one in two boxes",
         {{100, "あ\nい\n", false}, {0, "う", false}, {CLEAR, "", false}, {0, "え\nお", false}, {0, "\nか", true}}},
        {"a new page in the second box",
         {{0, "あ\n", false}, {CLEAR, "", false}, {100, "い\nう", false}, {100, "\nえ", true}}},
    };
    for (const Case &c : cases)
    {
        // The page printed step by step, and a copy of it made before each step that the step is printed on.
        for (const bool copied : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (copied ? ", on a copy" : ""));
            CTweenRegistryGuard tweens;
            CFontRenderer::ResetGlyphCache();
            std::shared_ptr<CTextLayer> layer = MakeFixedBoxLayer(5, 2);
            for (size_t i = 0; i < c.steps.size(); ++i)
            {
                SCOPED_TRACE(i);
                const Step &step = c.steps[i];
                if (copied)
                {
                    std::shared_ptr<CTextLayer> copy(dynamic_cast<CTextLayer *>(layer->Clone(true)));
                    ASSERT_NE(copy, nullptr);
                    layer = copy;
                }
                if (step.top == CLEAR)
                {
                    layer->Clear();
                    continue;
                }
                layer->GetProperty().m_top = step.top;
                EXPECT_EQ(PrintIsFull(*layer, step.text), step.full);
            }
        }
    }
    CFontRenderer::ResetGlyphCache();
}
