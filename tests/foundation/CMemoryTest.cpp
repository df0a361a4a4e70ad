/*
 * Tests CMemory, a byte buffer that either owns a copy of its bytes or views a start and size
 * inside storage shared through GetStorage. A view points straight into that storage, so a write
 * through one holder shows in all the others. The storage stays alive while any view holds it. A
 * view's start and size are clamped to the storage length, or to the parent view for MakeView.
 * SetSize shrinks the visible size without shrinking the storage and cannot grow it beyond the
 * storage.
 */
#include "foundation/CMemory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tavmere;

TEST(CMemory, CopyConstructorOwnsItsBytes)
{
    char text[] = "abcdef";
    // The constructor copies from the pointer, so changing text afterwards leaves the buffer's
    // bytes as they were.
    CMemory memory(text, 6);
    text[0] = 'X';
    ASSERT_EQ(memory.GetSize(), 6u);
    EXPECT_EQ(std::memcmp(memory.GetData(), "abcdef", 6), 0);
    EXPECT_EQ(memory.GetStart(), 0u);
}

TEST(CMemory, NewStorageIsZeroed)
{
    // Unfilled room written and given back first: the zero-filled block likely takes its place on the heap.
    {
        auto dirty = CMemory::Unfilled(16);
        ASSERT_EQ(dirty->GetSize(), 16u);
        std::memset(dirty->GetData(), 0xAB, 16);
        // Shrinking the size to 4 keeps the capacity at 16.
        dirty->SetSize(4);
        EXPECT_EQ(dirty->GetCapacity(), 16u);
    }
    // Unlike Unfilled, the size constructor must hand back zeroed bytes, even where the heap may
    // reuse the dirtied block.
    CMemory memory(16);
    ASSERT_EQ(memory.GetSize(), 16u);
    for (uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(memory.GetData()[i], 0);
    }
}

TEST(CMemory, ViewsShareStorageWithoutCopying)
{
    CMemory whole("0123456789", 10);
    // Arguments are storage, start 4 and size 3, which covers "456".
    CMemory view(whole.GetStorage(), 4, 3);
    EXPECT_EQ(view.GetData(), whole.GetData() + 4);
    EXPECT_EQ(std::memcmp(view.GetData(), "456", 3), 0);
    view.GetData()[0] = 'x';
    EXPECT_EQ(whole.GetData()[4], 'x');
    EXPECT_EQ(view.GetStorage().get(), whole.GetStorage().get());

    // MakeView offsets are relative to the view, so start 1 inside a view at 4 lands at absolute
    // 5.
    auto inner = view.MakeView(1, 2);
    EXPECT_EQ(inner->GetStart(), 5u);
    EXPECT_EQ(std::memcmp(inner->GetData(), "56", 2), 0);
}

TEST(CMemory, StorageOutlivesTheBufferThatMadeIt)
{
    std::shared_ptr<CMemory> view;
    {
        auto whole = std::make_shared<CMemory>("header-body", 11);
        view = std::make_shared<CMemory>(whole->GetStorage(), 7, 4);
    }
    EXPECT_EQ(std::memcmp(view->GetData(), "body", 4), 0);
}

TEST(CMemory, ViewsNeverReachPastTheirStorage)
{
    struct Case
    {
        uint32_t start, size, expectStart, expectSize;
    };
    // Each row gives start and size, then the expected start and size in 10 bytes of storage. A
    // start past the end moves to 10 with size 0. The size is cut to 10 - start, so start 3 with
    // UINT32_MAX gives 7 rather than a wrapped sum.
    const Case cases[] = {
        {0, 10, 0, 10}, {2, 100, 2, 8}, {10, 1, 10, 0}, {50, 5, 10, 0}, {3, UINT32_MAX, 3, 7}, {UINT32_MAX, 1, 10, 0},
    };
    CMemory whole(10);
    for (const Case &c : cases)
    {
        CMemory view(whole.GetStorage(), c.start, c.size);
        EXPECT_EQ(view.GetStart(), c.expectStart) << c.start << "+" << c.size;
        EXPECT_EQ(view.GetSize(), c.expectSize) << c.start << "+" << c.size;
    }
    // The view covers bytes 4..7, so MakeView(2, 100) starts at 6. It is cut to the parent's end,
    // leaving 2 bytes rather than the storage's 4.
    auto sub = CMemory(whole.GetStorage(), 4, 4).MakeView(2, 100);
    EXPECT_EQ(sub->GetStart(), 6u);
    EXPECT_EQ(sub->GetSize(), 2u);
}

TEST(CMemory, ShorteningKeepsTheStorage)
{
    CMemory memory(1024);
    memory.SetSize(10);
    EXPECT_EQ(memory.GetSize(), 10u);
    EXPECT_EQ(memory.GetStorage()->size(), 1024u);
    // Growing past the storage's 1024 bytes stops at 1024.
    memory.SetSize(5000);
    EXPECT_EQ(memory.GetSize(), 1024u);
}
