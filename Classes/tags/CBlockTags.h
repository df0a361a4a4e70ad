// Block structure and macro files: "if", "elseif" and "loop" test a value and the parser's goto moves the caret,
// both to a block index the parser wrote when it read the file; "macroadd" and "macrodel" edit the list of files
// searched for macros. None of them records for replay. They see the engine through IBlockTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IBlockTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: the caret, the scenarios and the macro list are the engine's.
class CBlockTags
{
public:
    explicit CBlockTags(IBlockTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CBlockTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagIf(CScriptBlock &block, bool replay);
    void TagGoto(CScriptBlock &block, bool replay);
    void TagMacroadd(CScriptBlock &block, bool replay);
    void TagMacrodel(CScriptBlock &block, bool replay);

private:
    // The caret goes on at the block index the parser stored in the block (tagName names the block in a log line;
    // null for the goto).
    void ContinueAtIndex(const CScriptBlock &block, const char *tagName);

    IBlockTagContext &m_context;
};

} // namespace tavmere
