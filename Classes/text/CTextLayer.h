// The message-text display object: prints byte strings of the game's character set unit by unit into blocks of
// glyph characters, places the blocks on lines (word wrap, kinsoku, hanging indents), reports a unit that can
// never fit and a full page, lays the lines out in its text box, animates the characters in and out and draws
// them through the display tree.
//
// Ownership: the layer owns its lines, a line its blocks, a block its characters; a character shares its glyph
// layer with nothing. Tweens started on characters and blocks are finished before the objects they move are
// deleted.
#pragma once

#include "foundation/EnumFlags.h"
#include "graphics/CDisplayObject.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{

class CFontRenderer;
class ILayer;
class ILayerFactory;

class CTextLayer : public CDisplayObject
{
public:
    // Everything that shapes text in a layer: the layer box, the transform of the whole layer and of each
    // character, faces and sizes of text and ruby, spacing, colours (0xRRGGBB), alignment, style and
    // direction. A plain record: copying copies every field.
    class CProperty
    {
    public:
        // Style bits of text settings. The glyph renderer has a layout of its own (CFontRenderer::STYLE).
        enum class STYLE : int32_t
        {
            NONE = 0,
            SINGLE = 1,
            SHADOW = 2,
            OUTLINE = 4,
            BOLD = 8,
            ITALIC = 16,
            UNDERLINE = 32,
            STRIKEOUT = 64,
        };

        enum ALIGN : int32_t
        {
            ALIGN_LEFT = 0,
            ALIGN_CENTER = 1,
            ALIGN_RIGHT = 2,
            ALIGN_EQUALIZE = 3,
        };

        CProperty();
        CProperty(const CProperty &) = default;
        CProperty &operator=(const CProperty &) = default;
        ~CProperty() = default;

        // The face every layer starts with: "ＭＳ ゴシック" in Shift_JIS, whatever the game's character set.
        static const std::string &GetDefaultFace();

        int32_t m_left = 0;
        int32_t m_top = 0;
        int32_t m_width = 640;
        int32_t m_height = 480;
        int32_t m_entireAnchorX = 0;
        int32_t m_entireAnchorY = 0;
        bool m_anchorCenter = true;
        int32_t m_entireAlpha = 255;
        int32_t m_entireXScale = 0x10000; // 16.16 fixed point
        int32_t m_entireYScale = 0x10000;
        int32_t m_entireRotate = 0;
        IDisplayObject::LAYER_MODE m_layerMode = IDisplayObject::NORMAL;
        bool m_visible = true;
        int32_t m_alpha = 255;
        int32_t m_xScale = 0x10000;
        int32_t m_yScale = 0x10000;
        int32_t m_rotate = 0;
        std::string m_face;
        std::string m_rubyFace;
        uint8_t m_size = 24;
        uint8_t m_rubySize = 8;
        int32_t m_spaceTop = 0;
        int32_t m_spaceMiddle = 0;
        int32_t m_spaceBottom = 0;
        int32_t m_kerning = 0;
        int32_t m_rubyKerning = 0;
        uint32_t m_color = 0xFFFFFF;
        uint32_t m_shadowColor = 0;
        uint32_t m_outlineColor = 0;
        int32_t m_align = ALIGN_LEFT;
        STYLE m_style = STYLE::NONE;
        bool m_vertical = false;
        // Read by line wrapping and by the placing of the line-end glyph.
        bool m_hung = true;
    };

    // One text tween description, copied by value: what the "scetween" tag fills and save data and the backlog
    // store (CSaveData::CTweenInfoSerializer).
    class CTweenInfo
    {
    public:
        // The value a tween moves; any other number animates nothing.
        enum PARAM : int32_t
        {
            LEFT = 0,
            TOP = 1,
            ALPHA = 2,
            XSCALE = 3,
            YSCALE = 4,
            ROTATE = 5,
            NONE = 6,
        };

        int32_t m_param = NONE;
        // Whole blocks (a character with its ruby) instead of single characters.
        bool m_entire = false;
        // Easing curve of TTween<int>; 31 and other values outside 1..30 run linear.
        int32_t m_ease = 31;
        // Offset from the shown value: pixels, alpha steps, 16.16 fixed point for scales, degrees.
        int32_t m_diff = 0;
        int32_t m_time = 0;
        // Delay per step of the sequence, in milliseconds.
        int32_t m_delay = 0;
        // Steps in a random order (one order for every description of one call).
        bool m_randomDelay = false;
        // Round trips of every tween made; -1 endless.
        int32_t m_roundTrip = 0;
        // false: from value + diff to the shown value (appearing); true: from the shown value to value + diff.
        bool m_out = false;

        bool operator==(const CTweenInfo &other) const;
        bool operator!=(const CTweenInfo &other) const { return !(*this == other); }
    };

    // One line of a page: its blocks side by side, standing on the line's bottom edge.
    class COneLine : public CDisplayObject
    {
    public:
        // One printed unit: a character, a word of ASCII letters and digits (a number with the separators inside
        // it), or a ruby base with its ruby text above it.
        // The smallest thing that line breaking moves.
        class COneBlock : public CDisplayObject
        {
        public:
            // Line-break flags of a one-character block.
            enum FLAGS : int
            {
                NOT_AT_LINE_START = 1,
                NOT_AT_LINE_END = 2,
                OPENS_INDENT = 4,
                CLOSES_INDENT = 8,
            };

            // One glyph of a block, shown through a layer of the layer factory over a glyph-atlas cell.
            class COneChar : public CDisplayObject
            {
            public:
                // Renders the glyph of code in the layer's current property and takes the layer's next index.
                COneChar(CTextLayer *layer, uint16_t code, bool isRuby);
                COneChar() = default;
                ~COneChar() override = default;
                COneChar(const COneChar &) = delete;
                COneChar &operator=(const COneChar &) = delete;

                IDisplayObject *Clone(bool copyProperties) const override;
                void WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal) override;
                void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

                // Puts the character at its place in the block with the values it was made with.
                virtual void ApplyProperties();
                virtual int GetAdvance() const { return m_advance; }

                int GetIndex() const { return m_index; }
                int GetOffsetX() const { return m_x; }
                int GetOffsetY() const { return m_y; }
                void SetOffset(int x, int y)
                {
                    m_x = x;
                    m_y = y;
                }
                const std::shared_ptr<ILayer> &GetGlyph() const { return m_glyph; }

            protected:
                void CopyCharFrom(const COneChar &other);

                int m_index = 0;
                int m_x = 0;
                int m_y = 0;
                std::shared_ptr<ILayer> m_glyph;
                int m_advance = 0;
                // The layer property's per-character values when the character was made.
                int m_restAlpha = 255;
                int m_restXScale = 0x10000;
                int m_restYScale = 0x10000;
                int m_restRotate = 0;
            };

            // Builds the characters of text and ruby in the layer's current property and places them.
            COneBlock(CTextLayer *layer, const char *text, const char *ruby);
            COneBlock() = default;
            ~COneBlock() override = default;
            COneBlock(const COneBlock &) = delete;
            COneBlock &operator=(const COneBlock &) = delete;

            int GetWidth() const override { return m_width; }
            int GetHeight() const override { return m_height; }
            IDisplayObject *Clone(bool copyProperties) const override;
            void WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal) override;
            void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
            void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

            // Puts the block at its place on the line with the whole-text values it was made with, then its
            // characters.
            virtual void ApplyProperties();
            // Starts the description's tweens on the block (entire) or its characters, taking their delay steps
            // from the front of the queues.
            virtual void PlayTweens(const CTweenInfo &info, std::deque<int> &queue, std::deque<float> &rubyQueue,
                                    std::set<int> &handles);
            // The click-wait glyph right of the block, or below it; an empty pointer removes it.
            virtual void SetInlineGlyph(const std::shared_ptr<ILayer> &glyph, bool below);
            // Index of the first base character; 0 without one.
            virtual int GetFirstIndex() const;
            // Index of the last ruby character when there is ruby, else of the last base character; 0 without a
            // base character.
            virtual int GetLastIndex() const;

            void SetWidth(int width) { m_width = width; }
            int GetFlags() const { return m_flags; }
            int GetOffsetX() const { return m_x; }
            int GetOffsetY() const { return m_y; }
            void SetOffset(int x, int y)
            {
                m_x = x;
                m_y = y;
            }
            // A block without any character: an indent spacer (or text printed at size 0).
            bool HasNoChars() const { return m_baseChars.empty() && m_rubyChars.empty(); }
            const std::vector<std::unique_ptr<COneChar>> &GetBaseChars() const { return m_baseChars; }
            const std::vector<std::unique_ptr<COneChar>> &GetRubyChars() const { return m_rubyChars; }
            const std::shared_ptr<ILayer> &GetInlineGlyph() const { return m_inlineGlyph; }

        protected:
            int m_width = 0;
            int m_height = 0;
            int m_x = 0;
            int m_y = 0;
            int m_flags = 0;
            std::vector<std::unique_ptr<COneChar>> m_baseChars;
            std::vector<std::unique_ptr<COneChar>> m_rubyChars;
            // The layer property's whole-text values and style when the block was made.
            int m_entireAlpha = 255;
            int m_entireXScale = 0x10000;
            int m_entireYScale = 0x10000;
            int m_entireRotate = 0;
            int m_style = 0;
            std::shared_ptr<ILayer> m_inlineGlyph;
        };

        // The text box a line is placed in: the layer's box when the line got its first character (or, while it
        // has none, when it was opened). Text printed under a font thus stays in that font's box after the font
        // is undone, as it keeps its colour and size.
        struct CBox
        {
            int32_t left = 0;
            int32_t top = 0;
            int32_t width = 640;
            int32_t align = CProperty::ALIGN_LEFT;
        };

        COneLine() = default;
        ~COneLine() override = default;
        COneLine(const COneLine &) = delete;
        COneLine &operator=(const COneLine &) = delete;

        int GetWidth() const override { return m_width; }
        int GetHeight() const override { return m_height; }
        IDisplayObject *Clone(bool copyProperties) const override;
        void WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal) override;
        void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
        void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

        // Anchors every block at the whole-text anchor and puts the blocks at their places.
        virtual void ApplyLayout(const CProperty &property);
        // PlayTweens of every block whose first character index is at least start.
        virtual void PlayTweens(int start, const CTweenInfo &info, std::deque<int> &queue, std::deque<float> &rubyQueue,
                                std::set<int> &handles);
        virtual void AddBlock(std::unique_ptr<COneBlock> block);
        // Takes the last block off the line (null when it has none).
        virtual std::unique_ptr<COneBlock> PopBlock();
        // Horizontal alignment, the default height of an empty line, bottom alignment and the vertical turn.
        virtual void Align(const CProperty &property);
        virtual void SetEndGlyph(const std::shared_ptr<ILayer> &glyph);

        const std::vector<std::unique_ptr<COneBlock>> &GetBlocks() const { return m_blocks; }
        const std::shared_ptr<ILayer> &GetEndGlyph() const { return m_endGlyph; }
        // Null until the layer has given the line a box.
        const CBox *GetBox() const { return m_hasBox ? &m_box : nullptr; }

    protected:
        friend class CTextLayer;

        int m_width = 0;
        int m_height = 0;
        CBox m_box;
        bool m_hasBox = false;
        std::vector<std::unique_ptr<COneBlock>> m_blocks;
        std::shared_ptr<ILayer> m_endGlyph;
    };

    using COneBlock = COneLine::COneBlock;
    using COneChar = COneLine::COneBlock::COneChar;

    // Results of PrintText and PrintUnit besides the character count.
    enum PRINT_RESULT : int
    {
        // The unit alone can never fit the text box (too wide, lower than the box allows, or longer than a unit
        // may be): the caller drops it.
        PRINT_TOO_WIDE = -1,
        // The page is full: the caller continues with the refused unit on the next page.
        PRINT_PAGE_FULL = -2,
    };

    // Bytes of one unit at most: a longer word is cut, a longer ruby base is refused.
    static constexpr int MAX_UNIT_BYTES = 1023;

    CTextLayer(std::shared_ptr<CFontRenderer> fontRenderer, std::shared_ptr<ILayerFactory> layerFactory);
    ~CTextLayer() override;
    CTextLayer(const CTextLayer &) = delete;
    CTextLayer &operator=(const CTextLayer &) = delete;

    IDisplayObject *Clone(bool copyProperties) const override;
    void WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal) override;
    void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

    // Width of the widest line up to the current one.
    virtual int GetTextWidth() const;
    // Top of the current line plus its height.
    virtual int GetTextHeight() const;
    virtual int GetCharset() const { return m_charset; }
    // Also the font renderer's; a change of charset brings back the built-in kinsoku lists.
    virtual void SetCharset(int charset);
    // Characters that may not begin (head) and may not end (foot) a line; an empty set selects the built-in
    // list of the current charset for that side.
    virtual void SetKinsoku(const std::set<std::string> &head, const std::set<std::string> &foot);
    virtual void ResetKinsoku();
    // Opening character -> closing character of hanging indents; nest lets an indent open inside another.
    virtual void SetIndent(const std::map<std::string, std::string> &pairs, bool nest);
    // Places a block on the page; true when the page is full, the block then deleted and the page as it was.
    virtual bool AddBlock(std::unique_ptr<COneBlock> block);
    // Prints text unit by unit; a word wider than the line is broken between its characters. On PRINT_TOO_WIDE or
    // PRINT_PAGE_FULL stops there, stores where the refused unit (or character of a broken word) begins in rest
    // (when given) and returns the code; otherwise returns the character count.
    virtual int PrintText(const char *text, const char **rest);
    virtual int Print(const char *text);
    // One unit with its ruby text as one block, or a new line for a unit that begins with a line feed.
    virtual int PrintUnit(const char *unit, const char *ruby);
    virtual void NewLine();
    // Attaches the click-wait glyph after the text; an empty pointer only removes it.
    virtual void SetEndGlyph(const std::shared_ptr<ILayer> &glyph);
    // Empties the page; the old lines stay drawn while the given hide tweens run.
    virtual void ClearWithTweens(const std::vector<CTweenInfo> &infos);
    virtual void Clear();
    // Starts the appearance tweens of the characters printed since the last start (continueFromLast) or of
    // every character.
    virtual void PlayTweens(const std::vector<CTweenInfo> &infos, bool continueFromLast);
    // Finishes every appearance tween at once.
    virtual void CancelTweens();
    virtual void Invalidate();
    virtual bool IsTweenDone() const;
    virtual bool IsClearTweenDone() const;
    virtual std::unique_ptr<COneLine> CreateLine();
    virtual std::unique_ptr<COneBlock> CreateBlock(const char *text, const char *ruby);
    virtual std::unique_ptr<COneChar> CreateChar(uint16_t code, bool isRuby);
    // Positions the lines in the text box when something changed since the last layout.
    virtual void Layout();
    // The delay steps of the blocks whose first index is at least start: one per base character, one per ruby
    // character (spread over its base's steps) and one per block (base characters before it).
    virtual void CollectChars(int start, std::deque<int> &baseSeq, std::deque<float> &rubySeq,
                              std::deque<int> &blockSeq);

    // The current text settings; new values apply to blocks made afterwards and to the next layout.
    CProperty &GetProperty() { return m_property; }
    const CProperty &GetProperty() const { return m_property; }

    const std::vector<std::unique_ptr<COneLine>> &GetLines() const { return m_lines; }
    const std::vector<std::unique_ptr<COneLine>> &GetFadingLines() const { return m_fadingLines; }
    int GetCharCount() const { return m_charCount; }
    int GetCurrentLine() const { return m_currentLine; }
    int GetCurrentTop() const { return m_currentTop; }
    bool IsLayoutValid() const { return m_layoutValid; }
    const std::set<std::string> &GetNotAtLineStart() const { return m_notAtLineStart; }
    const std::set<std::string> &GetNotAtLineEnd() const { return m_notAtLineEnd; }
    const std::deque<int> &GetIndentStack() const { return m_indentStack; }
    const std::shared_ptr<CFontRenderer> &GetFontRenderer() const { return m_fontRenderer; }
    const std::shared_ptr<ILayerFactory> &GetLayerFactory() const { return m_layerFactory; }

    // The built-in kinsoku list of a charset: head (may not begin a line) or foot (may not end one).
    static const std::set<std::string> &GetBuiltInKinsoku(int charset, bool head);

protected:
    // The state Clone starts from: no renderer, no factory, no line, no kinsoku lists.
    CTextLayer();
    // Copies everything Clone copies into a layer made with the argument-less constructor.
    void CopyLayerTo(CTextLayer &clone) const;
    // The least a layer cloned without its properties needs to be printed into: one empty line.
    void StartEmptyPage();

private:
    struct CPlacementSnapshot;
    using BlockList = std::vector<std::unique_ptr<COneBlock>>;

    bool PlaceBlock(std::unique_ptr<COneBlock> block, BlockList &refused);
    // Prints the first length bytes of text one character at a time; the results of PrintText.
    int PrintCharacters(const char *text, size_t length, const char **rest);
    // An ASCII blank that does not fit on the current line any more.
    bool IsBlankAtWrap(const COneBlock &block, const char *unit, const char *ruby) const;
    bool NeedsSnapshot(const COneBlock &block) const;
    // A block that may not begin a line and does not fit after line may hang past the right edge instead.
    bool CanHangOn(const COneLine &line, const COneBlock &block) const;
    void TakeSnapshot(CPlacementSnapshot &snapshot) const;
    void RestoreSnapshot(CPlacementSnapshot &snapshot, BlockList &refused);
    void CloseCurrentLine();
    // Gives the line the layer's current box.
    void SetLineBox(COneLine &line);
    // The settings a line is aligned and laid out with: the layer's, in the line's own box.
    CProperty LineProperty(const COneLine &line) const;
    void AlignLine(COneLine &line) const;
    // How far down its box the current line begins: the lines above it that stand in other boxes do not count.
    int CurrentTopInBox() const;
    void AddIndentSpacer(COneLine &line, int x);
    void ResetPage();
    void StartTweens(const std::vector<CTweenInfo> &infos, int start, std::set<int> &handles);

    std::shared_ptr<CFontRenderer> m_fontRenderer;
    std::shared_ptr<ILayerFactory> m_layerFactory;
    CProperty m_property;
    int m_charset = 0;
    std::set<std::string> m_notAtLineStart;
    std::set<std::string> m_notAtLineEnd;
    std::map<std::string, std::string> m_indentPairs;
    bool m_indentNest = false;
    bool m_layoutValid = false;
    // Set by NewLine, cleared by the next block made: that block gets no may-not-begin or may-not-end flag.
    bool m_afterNewline = false;
    // Set while a block is being pushed down to keep a forbidden character off a line start.
    bool m_hangGuard = false;
    std::deque<std::string> m_closingStack;
    std::deque<int> m_indentStack;
    int m_currentLine = 0;
    int m_currentTop = 0;
    // Whether the page's lines were given boxes of one top (m_pageBoxTop) or of several, since the page began. While
    // every box has the layer's top, the current line begins m_currentTop down its box, and no line is looked at.
    enum class PAGE_BOX_TOPS
    {
        NONE,
        ONE,
        SEVERAL,
    };
    PAGE_BOX_TOPS m_pageBoxTops = PAGE_BOX_TOPS::NONE;
    int32_t m_pageBoxTop = 0;
    int m_charCount = 0;
    int m_tweenStart = 0;
    std::vector<std::unique_ptr<COneLine>> m_lines;
    std::vector<std::unique_ptr<COneLine>> m_fadingLines;
    std::set<int> m_appearTweens;
    std::set<int> m_clearTweens;
};

// Registers a tween of one display value of target (a CTweenInfo::PARAM) and returns its handle; 0 for any other
// param. Appearing (out false) sets the start value at once, so a character waiting for its delay already shows
// it.
int CreateTextTween(IDisplayObject *target, int param, int ease, int diff, int time, int delay, int roundTrip,
                    bool out);

template <> struct TIsFlagSet<CTextLayer::CProperty::STYLE> : std::true_type
{};

} // namespace tavmere
