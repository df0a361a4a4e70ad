// Running tag lines through one family's rows on a context, as the tag table runs them: the fake-context tests of
// every family share these.
#pragma once

#include "engine/TagFamily.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <gtest/gtest.h>

#include <string>

namespace tavmere
{

// The family's row that holds the name; null when none does.
template <class TFamily> const CTagFamilyRow *FamilyRow(const std::string &name)
{
    for (const CTagFamilyRow &row : TFamily::GetRows())
    {
        for (const char *each : row.names)
        {
            if (name == each)
            {
                return &row;
            }
        }
    }
    return nullptr;
}

// Parses the lines (UTF-8, each block on its own line of "main.iet") and runs each block through the family's row
// of its name; a block no row of the family names fails the test.
template <class TFamily> void RunFamilyLines(CTagFamilyContext &context, const std::string &lines, bool replay = false)
{
    CTavmereParser parser;
    parser.SetText(lines.c_str(), CHARSET::UTF8);
    parser.Parse();
    CTavmereParser::BlockList blocks;
    parser.TakeBlocks(blocks);
    for (CScriptBlock block : blocks)
    {
        const CTagFamilyRow *row = FamilyRow<TFamily>(block.GetTagName());
        ASSERT_NE(row, nullptr) << block.GetTagName();
        row->handler(context, block, replay);
    }
}

} // namespace tavmere
