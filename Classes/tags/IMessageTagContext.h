// What the message tags see of the engine besides its one object for telling mistakes: the message text's state
// and the save's page records (both the engine's, which live as long), and the few things that are the engine's
// own: the stage's current message layer, its log, the variables, the caret's queue, the backlog and events.
#pragma once

#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"
#include "text/CTextLayer.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tavmere
{

class CFontProperty;
class CLinkableTextLayer;
class CMessageTextState;
struct CPageRecords;
class CScriptBlock;
class CTavmereVariables;

class IMessageTagContext : public CTagFamilyContext
{
public:
    IMessageTagContext(ITagMistakes &mistakes, CMessageTextState &text, CPageRecords &pageRecords)
        : m_mistakes(mistakes), m_text(text), m_pageRecords(pageRecords)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CMessageTextState &GetText() const { return m_text; }
    CPageRecords &GetPageRecords() const { return m_pageRecords; }

    // The log: a line about a place at a level (the warnings of a full page are told every time, and the notices
    // of the message layers are traces), and where a block comes from without its tag shown.
    virtual void LogLine(int level, const CPlace &place, const std::string &line) = 0;
    virtual CPlace PlaceOf(const CScriptBlock &block) const = 0;

    // The variables (a load replaces the engine's), whether the player skips, the engine's random source.
    virtual CTavmereVariables &GetVariables() = 0;
    virtual bool IsSkipping() const = 0;
    virtual int GetRandom() = 0;

    // The block joins the current page's records of the current message layer.
    void RecordMessageBlock(const CScriptBlock &block);
    // A block run before the next one of the scenario, after those already queued.
    virtual void InjectBlock(const CScriptBlock &block) = 0;

    // The stage: the current message layer's text (null without a stage), whether a message layer of the name
    // exists, selecting one (mode 1: into the layer tree, -1: out of it, 0: as it is) and setting its text properties,
    // the click glyph taken off, a layer of the tree hidden until a click wait shows it. A layer path too deep or too
    // long for the tree is told and refused (true).
    virtual CLinkableTextLayer *CurrentMessageText() const = 0;
    virtual bool HasMessageLayer(const std::string &name) const = 0;
    virtual void SelectMessageLayer(const std::string &name, int mode) = 0;
    virtual void SetMessageLayerFont(const CFontProperty &font) = 0;
    virtual void HideClickGlyph() = 0;
    virtual void HideGlyphLayer(const std::string &path) = 0;
    virtual bool RefuseLayerPath(const CScriptBlock &block, const char *key) = 0;

    // The backlog: whether a page break writes the page by default, writing it, and its scroll tween lists (null
    // without a backlog).
    virtual bool IsBacklogWritten() const = 0;
    virtual void AddBacklogPage(CLinkableTextLayer &text, const std::deque<CFontProperty> &fonts,
                                const std::vector<CScriptBlock> &records) = 0;
    virtual std::vector<CTextLayer::CTweenInfo> *GetBacklogScrollTweens(bool up, bool out) = 0;

    // Events: the file the caret reads, a stored event block run (true when nothing was started), whether a call
    // may go one deeper, why a jump to the file failed, and a callback that does nothing once the engine is gone.
    virtual const std::string &GetCaretFile() const = 0;
    virtual bool RunEventBlock(const CScriptBlock &block) = 0;
    virtual bool CanCallDeeper() const = 0;
    virtual std::string MissingPlaceMessage(const std::string &file) const = 0;
    virtual std::function<void()> GuardedCallback(std::function<void()> callback) const = 0;

private:
    ITagMistakes &m_mistakes;
    CMessageTextState &m_text;
    CPageRecords &m_pageRecords;
};

} // namespace tavmere
