// The backlog's stored form: a page's block byte for byte, the order and ids of the backlog's fields, a save and
// load round trip compared page by page, and damaged saves, which load into a consistent backlog or none.
#include "text/BackLogTestSupport.h"

#include "engine/CSaveData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

using INFO = CTextLayer::CTweenInfo;
using Bytes = std::vector<uint8_t>;

// Writes the value low byte first, the order the archive uses: 0x01020304 goes out as 04 03 02 01.
void Put32(Bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Copies the float's bit pattern into an integer with memcpy and writes it as any other 32-bit
// word, so 71.5f lands in the block as its IEEE bits.
void PutFloat(Bytes &out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// Reads back what Put32 wrote, low byte first; in.at throws on a read past the end, so a short
// buffer fails the test instead of reading beyond it.
uint32_t Get32(const Bytes &in, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(in.at(at + size_t(i))) << (8 * i);
    return value;
}

Bytes ToBytes(const std::shared_ptr<CMemory> &memory)
{
    return Bytes(memory->GetData(), memory->GetData() + memory->GetSize());
}

// An empty input writes nothing, so the result is the buffer of a stream never written to; the
// absent-fields check loads from exactly that.
std::shared_ptr<CMemory> ToMemory(const Bytes &bytes)
{
    CBinaryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    return stream.GetBuffer();
}

// The block of a page with box (0, 0, 71.5, 31) and annotation "ab", assembled by hand: an index of the four
// indexed fields (id 0 is not indexed), then the values in the order written.
Bytes PageBlock()
{
    Bytes block;
    // A count word plus four id/offset pairs of 8 bytes gives 36. Id 0 (minX) is unindexed and
    // sits at 36, so each indexed id's value lies 4 * id further on: minY at 40, maxX at 44, maxY
    // at 48 and the annotation at 52.
    const uint32_t header = 4 + 4 * 8;
    Put32(block, 4);
    for (uint32_t id = 1; id <= 4; ++id)
    {
        Put32(block, id);
        Put32(block, header + 4 * id);
    }
    PutFloat(block, 0.0f);
    PutFloat(block, 0.0f);
    PutFloat(block, 71.5f);
    PutFloat(block, 31.0f);
    // The annotation is a 32-bit length followed by its raw bytes, with no terminator.
    Put32(block, 2);
    block.push_back('a');
    block.push_back('b');
    return block;
}

class CBackLogSave : public CBackLogFixture
{
protected:
    // The save data's tween serializer is registered as an extension so that CTweenInfo values in
    // the scroll tween lists can be written and read by these tests.
    void SetUp() override
    {
        CBackLogFixture::SetUp();
        RegisterSerializerExtension(tweenInfo);
    }
    void TearDown() override
    {
        // Unregisters before the base teardown, the reverse of SetUp's order.
        UnregisterSerializerExtension(tweenInfo);
        CBackLogFixture::TearDown();
    }

    // A second backlog over the same host and message layer, the target of every load here.
    std::shared_ptr<CBackLog> NewBackLog() { return std::make_shared<CBackLog>(&host, messageLayer); }

    // Every page shows its own text (distinct sizes of the fixed font), and can be stepped to.
    static void ExpectConsistent(CBackLog &b, const std::string &name)
    {
        // Each of the three queues must hold one entry per page, and the count must stay within
        // the backlog's limit.
        const size_t count = b.GetTagLists().size();
        EXPECT_EQ(b.GetPages().size(), count) << name;
        EXPECT_EQ(b.GetFontStacks().size(), count) << name;
        EXPECT_LE(count, CBackLog::MAX_PAGES) << name;
        for (const auto &page : b.GetPages())
        {
            // A loaded page has no rendered object and no place in the column yet; those are only
            // made when the view is reset.
            EXPECT_GE(page.GetHeight(), 0) << name;
            EXPECT_FALSE(page.GetObject()) << name;
            EXPECT_TRUE(page.GetViewBox().IsEmpty()) << name;
        }
        auto layer = MakeFixedLayer();
        // With no pages, both ShowLastPage and ResetView return true, and nothing more can be
        // stepped through.
        if (count == 0)
        {
            EXPECT_TRUE(b.ShowLastPage(layer)) << name;
            EXPECT_TRUE(b.ResetView()) << name;
            return;
        }
        // With pages, ShowLastPage returns false. After count - 1 upward steps, the first page
        // must be among those displayed, so every page is reachable.
        ASSERT_FALSE(b.ShowLastPage(layer)) << name;
        for (size_t i = 1; i < count; ++i)
            EXPECT_FALSE(b.Step(true, false)) << name;
        EXPECT_EQ(b.GetDisplayedPageMin(), 0) << name;
        b.Close();
        ASSERT_FALSE(b.ResetView()) << name;
        b.Update(CMatrix2D(), 255.0f);
        b.Draw(CMatrix2D(), 255.0f);
        // Scrolls far past the top; after an update the displayed range must still lie within 0
        // and count - 1.
        b.SetTop(-100000);
        b.Update(CMatrix2D(), 255.0f);
        EXPECT_GE(b.GetDisplayedPageMin(), 0) << name;
        EXPECT_LT(b.GetDisplayedPageMax(), static_cast<int>(count)) << name;
        b.Close();
    }

    std::shared_ptr<ISerializerExtension> tweenInfo = std::make_shared<CSaveData::CTweenInfoSerializer>();
};

} // namespace

TEST_F(CBackLogSave, APageIsItsBoxAndAnnotation)
{
    // The box's bottom edge is inclusive, so a maxY of 31 gives a height of 31 - 0 + 1 = 32.
    CBackLog::CPage page(CBackLog::CBox{0.0f, 0.0f, 71.5f, 31.0f}, "ab");
    CSerializer writer;
    page.Save(writer);
    EXPECT_EQ(ToBytes(writer.GetBuffer()), PageBlock());

    CBackLog::CPage loaded;
    CSerializer reader;
    reader.SetBuffer(ToMemory(PageBlock()));
    loaded.Load(reader);
    EXPECT_EQ(loaded.GetBox().maxX, 71.5f);
    EXPECT_EQ(loaded.GetBox().maxY, 31.0f);
    EXPECT_EQ(loaded.GetHeight(), 32);
    EXPECT_EQ(loaded.GetAnnotation(), "ab");

    // Absent fields leave the members as they were.
    CBackLog::CPage kept(CBackLog::CBox{1.0f, 2.0f, 3.0f, 4.0f}, "kept");
    // A buffer with no fields: Load has nothing to read and leaves the box and annotation
    // untouched.
    CSerializer empty;
    empty.SetBuffer(ToMemory({}));
    kept.Load(empty);
    EXPECT_EQ(kept.GetBox().minY, 2.0f);
    EXPECT_EQ(kept.GetAnnotation(), "kept");
}

TEST_F(CBackLogSave, FieldsAreWrittenPagesFirst)
{
    auto layer = NewLayer();
    layer->Print(Sjis("あいう").c_str());
    backlog->AddPage(*layer, {FontOfSize(20)}, {PrintBlock("あいう")}, true, "ab");
    // The up-out list is the only non-empty tween list, so only field 6 should count one object.
    backlog->GetScrollTweens(true, true).push_back(TweenInfo(INFO::ALPHA, -255, 100, 0, true));
    const Bytes bytes = ToBytes(SaveBackLog(*backlog));

    // The index: seven fields, by id; their values lie in the order pages, font stacks, tag lists, down in, down
    // out, up in, up out.
    ASSERT_EQ(Get32(bytes, 0), 7u);
    // Sized 8 so the index can be read by id, 1 through 7; slot 0 stays unused.
    std::vector<uint32_t> positions(8, 0);
    for (uint32_t i = 0; i < 7; ++i)
    {
        // Index entry i sits at 4 + 8 * i as an id word followed by an offset word.
        ASSERT_EQ(Get32(bytes, 4 + 8 * i), i + 1);
        positions[i + 1] = Get32(bytes, 8 + 8 * i);
    }
    // Pages have the highest id, 7, yet their value starts right after the 60-byte index (4 + 7 *
    // 8).
    EXPECT_EQ(positions[7], 4u + 7u * 8u) << "pages come first";
    const uint32_t order[] = {7, 1, 2, 3, 4, 5, 6};
    for (size_t i = 1; i < 7; ++i)
        EXPECT_LT(positions[order[i - 1]], positions[order[i]]);

    // Pages: a count, then each page as an object: its length and its block.
    const size_t p = positions[7];
    EXPECT_EQ(Get32(bytes, p), 1u);
    const uint32_t length = Get32(bytes, p + 4);
    // The page's length-prefixed object must be byte for byte what CPage::Save writes on its own.
    const Bytes page(bytes.begin() + long(p + 8), bytes.begin() + long(p + 8 + length));
    CSerializer pageWriter;
    backlog->GetPages()[0].Save(pageWriter);
    EXPECT_EQ(page, ToBytes(pageWriter.GetBuffer()));
    // Three 24-pixel characters span 72 pixels, and the inclusive right edge gives 71.
    EXPECT_EQ(backlog->GetPages()[0].GetBox().maxX, 71.0f);

    // Font stacks and tag lists are containers of containers; the tween lists hold one object each or none.
    EXPECT_EQ(Get32(bytes, positions[1]), 1u) << "one stack";
    EXPECT_EQ(Get32(bytes, positions[1] + 4), 1u) << "of one font";
    EXPECT_EQ(Get32(bytes, positions[2]), 1u) << "one tag list";
    EXPECT_EQ(Get32(bytes, positions[2] + 4), 1u) << "of one block";
    // Ids 3, 4 and 5 are the down-in, down-out and up-in lists, all empty, so each holds a count
    // of 0.
    for (uint32_t id = 3; id <= 5; ++id)
        EXPECT_EQ(Get32(bytes, positions[id]), 0u);
    EXPECT_EQ(Get32(bytes, positions[6]), 1u);

    // Read back field by field with the archive's own readers.
    CSerializer reader;
    // Fields are read by id in an order different from the one written, which shows the index, not
    // the position, decides where each one is found.
    reader.SetBuffer(ToMemory(bytes));
    std::deque<CBackLog::FontStack> stacks;
    reader.Read(stacks, CBackLog::FIELD_FONT_STACKS);
    ASSERT_EQ(stacks.size(), 1u);
    ASSERT_EQ(stacks[0].size(), 1u);
    EXPECT_EQ(stacks[0][0].m_size, 20);
    std::deque<CBackLog::TagList> tags;
    reader.Read(tags, CBackLog::FIELD_TAG_LISTS);
    ASSERT_EQ(tags.size(), 1u);
    // The page's annotation was copied into its print block when the page was added.
    EXPECT_EQ(tags[0][0].GetAttribute("annotation"), "ab");
    CBackLog::TweenList upOut;
    reader.Read(upOut, CBackLog::FIELD_UP_OUT);
    ASSERT_EQ(upOut.size(), 1u);
    EXPECT_EQ(upOut[0], TweenInfo(INFO::ALPHA, -255, 100, 0, true));
}

TEST_F(CBackLogSave, ARoundTripKeepsEveryPage)
{
    const CScriptBlock close = Tag("/font");
    const CBackLog::FontStack stack = {FontOfSize(16), FontOfSize(20), FontOfSize(24)};
    // The first page closes two fonts of the stack; the fourth keeps no fonts at all, and the
    // fifth has an empty stack and ASCII text.
    AddPage({PrintBlock("あ"), close, PrintBlock("い"), close, PrintBlock("う")}, stack, true, "first");
    AddPage({Tag("ruby", {{"text", Sjis("かんじ")}}), PrintBlock("漢字"), Tag("/ruby"), Tag("rt"), PrintBlock("え")},
            stack);
    AddPage({Tag("font", {{"size", "30"}}), PrintBlock("お"), close, Tag("voice", {{"file", "v1"}, {"size", "20"}}),
             PrintBlock("か"), Tag("/voice")},
            stack, true, "third");
    AddPage({Tag("font", {{"size", "30"}}), PrintBlock("きく"), close}, stack, false);
    AddPage({PrintBlock("ab c")}, {}, true, "fifth");
    backlog->GetScrollTweens(false, false) = {TweenInfo(INFO::ALPHA, -255, 300, 20), TweenInfo(INFO::TOP, 16, 300, 0)};
    backlog->GetScrollTweens(false, true) = {TweenInfo(INFO::ALPHA, -255, 200, 0, true)};
    backlog->GetScrollTweens(true, false) = {TweenInfo(INFO::LEFT, -40, 150, 10)};
    // Sets flags the constructor does not cover, so the round trip checks every tween member.
    INFO shuffled = TweenInfo(INFO::ALPHA, -255, 100, 5, true);
    shuffled.m_randomDelay = true;
    shuffled.m_entire = true;
    shuffled.m_ease = 7;
    shuffled.m_roundTrip = 2;
    backlog->GetScrollTweens(true, true) = {shuffled};
    ASSERT_EQ(backlog->GetPages().size(), 5u);

    auto loaded = NewBackLog();
    LoadBackLog(*loaded, SaveBackLog(*backlog));
    ASSERT_EQ(loaded->GetPages().size(), 5u);
    ASSERT_EQ(loaded->GetFontStacks().size(), 5u);
    ASSERT_EQ(loaded->GetTagLists().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        const auto &was = backlog->GetPages()[i];
        const auto &now = loaded->GetPages()[i];
        EXPECT_EQ(now.GetAnnotation(), was.GetAnnotation()) << "page " << i;
        EXPECT_EQ(now.GetBox().minX, was.GetBox().minX) << "page " << i;
        EXPECT_EQ(now.GetBox().minY, was.GetBox().minY) << "page " << i;
        EXPECT_EQ(now.GetBox().maxX, was.GetBox().maxX) << "page " << i;
        EXPECT_EQ(now.GetBox().maxY, was.GetBox().maxY) << "page " << i;
        EXPECT_EQ(now.GetHeight(), was.GetHeight()) << "page " << i;
        // View boxes and rendered objects are not part of the stored form; a loaded page starts
        // without them.
        EXPECT_TRUE(now.GetViewBox().IsEmpty()) << "page " << i;
        EXPECT_FALSE(now.GetObject()) << "page " << i;
        ASSERT_EQ(loaded->GetFontStacks()[i].size(), backlog->GetFontStacks()[i].size()) << "page " << i;
        for (size_t f = 0; f < backlog->GetFontStacks()[i].size(); ++f)
            EXPECT_EQ(loaded->GetFontStacks()[i][f].ToString(), backlog->GetFontStacks()[i][f].ToString())
                << "page " << i << " font " << f;
        EXPECT_EQ(loaded->GetTagLists()[i], backlog->GetTagLists()[i]) << "page " << i;
        EXPECT_EQ(RenderedAdvances(*loaded, i), RenderedAdvances(*backlog, i)) << "page " << i << " rendered";
    }
    // Page 0 starts in C (24), falls to B (20) after one "/font" and to A (16) after the second.
    EXPECT_EQ(RenderedAdvances(*loaded, 0), (std::vector<int>{24, 20, 16}));
    for (bool up : {false, true})
        for (bool out : {false, true})
            EXPECT_EQ(loaded->GetScrollTweens(up, out), backlog->GetScrollTweens(up, out)) << up << out;

    // The same bytes again.
    EXPECT_EQ(ToBytes(SaveBackLog(*loaded)), ToBytes(SaveBackLog(*backlog)));
}

TEST_F(CBackLogSave, DamagedSavesLoadIntoAConsistentBacklog)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case writes only some fields, with counts that disagree. The table shows the number of
    // tag lists deciding the number of pages: "fewer tag lists" keeps 2 pages and 2 stacks.
    // Missing page records are made up as empty records, and missing stacks as empty stacks. An
    // upside-down, NaN or endless box gives height 0, a huge box is held to 1 << 24, and 150 pages
    // are cut to the 101 newest.
    struct Case
    {
        const char *name;
        int pages;      // page records written; -1 leaves the field out
        int fontStacks; // stacks of one font each (size 20); -1 leaves the field out
        int tagLists;   // one-character pages; -1 leaves the field out
        CBackLog::CBox box;
        size_t expectedPages;
        size_t expectedStacksOfOneFont;
        // -1 skips the height check for a case whose pages differ from each other.
        int expectedHeight; // of every page
    } cases[] = {
        {"well formed", 3, 3, 3, {0, 0, 99, 31}, 3, 3, 32},
        {"fewer font stacks", 3, 1, 3, {0, 0, 99, 31}, 3, 1, 32},
        {"more font stacks", 3, 5, 3, {0, 0, 99, 31}, 3, 3, 32},
        {"no font stacks", 3, -1, 3, {0, 0, 99, 31}, 3, 0, 32},
        {"fewer page records", 1, 3, 3, {0, 0, 99, 31}, 3, 3, -1},
        {"no page records", -1, 3, 3, {0, 0, 99, 31}, 3, 3, 0},
        {"fewer tag lists", 3, 3, 2, {0, 0, 99, 31}, 2, 2, 32},
        {"no tag lists", 3, 3, -1, {0, 0, 99, 31}, 0, 0, 0},
        {"nothing", -1, -1, -1, {0, 0, 99, 31}, 0, 0, 0},
        {"more than a backlog keeps", 150, 150, 150, {0, 0, 99, 31}, 101, 101, 32},
        {"a box upside down", 2, 2, 2, {0, 40, 99, 0}, 2, 2, 0},
        {"a box not a number", 2, 2, 2, {0, nan, 99, 31}, 2, 2, 0},
        {"a box without end", 2, 2, 2, {0, 0, 99, inf}, 2, 2, 0},
        {"a box higher than any screen", 2, 2, 2, {0, -3e38f, 99, 3e38f}, 2, 2, 1 << 24},
    };
    for (const auto &c : cases)
    {
        std::deque<CBackLog::CPage> pages;
        for (int i = 0; i < c.pages; ++i)
            pages.emplace_back(c.box, "p" + std::to_string(i));
        std::deque<CBackLog::FontStack> stacks(size_t(std::max(c.fontStacks, 0)), CBackLog::FontStack{FontOfSize(20)});
        std::deque<CBackLog::TagList> tags;
        for (int i = 0; i < c.tagLists; ++i)
            tags.push_back({PrintBlock("あ")});
        CSerializer writer;
        // A negative count leaves the field out of the archive entirely, which differs from
        // writing an empty container.
        if (c.pages >= 0)
            writer.Write(pages, CBackLog::FIELD_PAGES);
        if (c.fontStacks >= 0)
            writer.Write(stacks, CBackLog::FIELD_FONT_STACKS);
        if (c.tagLists >= 0)
            writer.Write(tags, CBackLog::FIELD_TAG_LISTS);

        auto loaded = NewBackLog();
        LoadBackLog(*loaded, writer.GetBuffer());
        // The page count comes from the tag lists, so it is checked first and is the bound of the
        // loop below.
        ASSERT_EQ(loaded->GetTagLists().size(), c.expectedPages) << c.name;
        ExpectConsistent(*loaded, c.name);
        size_t withFont = 0;
        for (size_t i = 0; i < c.expectedPages; ++i)
        {
            const size_t stackSize = loaded->GetFontStacks()[i].size();
            withFont += stackSize;
            // Pages without their stack are drawn in the layer's own style; the others in their font.
            EXPECT_EQ(RenderedAdvances(*loaded, i), (std::vector<int>{stackSize ? 20 : 24})) << c.name << " " << i;
        }
        EXPECT_EQ(withFont, c.expectedStacksOfOneFont) << c.name;
        if (c.expectedHeight >= 0)
        {
            for (const auto &page : loaded->GetPages())
                EXPECT_EQ(page.GetHeight(), c.expectedHeight) << c.name;
        }
        // 150 pages were written and 101 kept, so the 49 oldest went and the first kept is p49.
        if (c.pages == 150)
        {
            EXPECT_EQ(loaded->GetPages().front().GetAnnotation(), "p49") << c.name << ": the newest are kept";
        }
        if (std::string(c.name) == "fewer page records")
        {
            EXPECT_EQ(loaded->GetPages()[0].GetHeight(), 32) << "the record that came keeps its place";
            EXPECT_EQ(loaded->GetPages()[1].GetHeight(), 0) << "made-up records are empty";
            EXPECT_EQ(loaded->GetPages()[2].GetAnnotation(), "");
        }
    }
}

TEST_F(CBackLogSave, CutShortSavesNeverBreakTheBacklog)
{
    for (int i = 0; i < 6; ++i)
        AddPage({PrintBlock("あい"), Tag("voice", {{"file", "v"}}), PrintBlock("う"), Tag("/voice")},
                {FontOfSize(20), FontOfSize(16)}, true, "n" + std::to_string(i));
    backlog->GetScrollTweens(false, false) = {TweenInfo(INFO::ALPHA, -255, 300, 20)};
    const Bytes bytes = ToBytes(SaveBackLog(*backlog));
    // Prefixes growing by 3 bytes end both on and between 4-byte word boundaries, cutting the
    // index, counts, lengths and values part way.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        auto loaded = NewBackLog();
        LoadBackLog(*loaded, ToMemory(Bytes(bytes.begin(), bytes.begin() + long(cut))));
        ExpectConsistent(*loaded, "cut at " + std::to_string(cut));
    }
    // Counts and lengths that claim more or less than there is: of the pages, the font stacks and the tag lists,
    // and of the first page, stack and list in each.
    CSerializer index;
    // Reads only the index of the intact save, to learn where each field's value starts.
    index.SetBuffer(ToMemory(bytes));
    // For pages, stacks and tag lists, offset 0 is the field's count. Offset 4 is the first page's
    // object length, or the count of the first stack or list. Each is overwritten with a small, a
    // large and the largest 32-bit claim.
    for (uint32_t id : {CBackLog::FIELD_PAGES, CBackLog::FIELD_FONT_STACKS, CBackLog::FIELD_TAG_LISTS})
        for (uint32_t offset : {0u, 4u})
            for (uint32_t claim : {7u, 1000u, 0xFFFFFFFFu})
            {
                Bytes damaged = bytes;
                const size_t at = index.GetFieldIndex().at(id) + offset;
                // Writes the claim low byte first, as Put32 does, directly over the existing word.
                for (int i = 0; i < 4; ++i)
                    damaged[at + size_t(i)] = uint8_t(claim >> (8 * i));
                auto loaded = NewBackLog();
                LoadBackLog(*loaded, ToMemory(damaged));
                ExpectConsistent(*loaded, "field " + std::to_string(id) + " +" + std::to_string(offset) + " claims " +
                                              std::to_string(claim));
            }
}
