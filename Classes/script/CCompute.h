// The expression evaluator of scenario parameters: integers, quoted texts, variables with computed names,
// arithmetic, comparison and logic in six precedence levels.
#pragma once

#include "foundation/StringUtil.h"
#include "script/CVariables.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

class CCompute : public CVariables
{
public:
    // Operator codes: one bit each, so that a precedence level is a mask.
    enum OPERATOR : int
    {
        OP_MUL = 4,
        OP_DIV = 8,
        OP_MOD = 16,
        OP_ADD = 32,
        OP_SUB = 64,
        OP_LT = 512,
        OP_GT = 1024,
        OP_LE = 2048,
        OP_GE = 4096,
        OP_EQ = 8192,
        OP_NE = 16384,
        OP_AND = 262144,
        OP_OR = 524288,
    };

    // Parentheses (groups and computed name parts) nested deeper than this make the expression invalid,
    // so that hostile text cannot exhaust the stack.
    static constexpr int MAX_NESTING = 200;
    // Values kept for the next evaluation, and the text storage one of them may keep; beyond these an
    // evaluation's values give their storage back when it ends.
    static constexpr size_t MAX_KEPT_TEMPORARIES = 64;
    static constexpr size_t MAX_KEPT_TEXT = 1024;
    // Expressions kept in their scanned form, and the longest text kept; when the store is full it starts
    // again empty.
    static constexpr size_t MAX_COMPILED = 256;
    static constexpr size_t MAX_COMPILED_LENGTH = 128;

    CCompute();
    ~CCompute() override;

    void AddQuoteCharacter(char c);
    void SetCharset(CHARSET kind);
    CHARSET GetCharset() const { return m_charset; }
    bool IsQuoteCharacter(char c) const { return m_isQuote[static_cast<unsigned char>(c)]; }
    const std::set<unsigned char> &GetQuoteCharacters() const { return m_quoteChars; }
    void SetQuoteCharacters(const std::set<unsigned char> &chars);

    // Why the last evaluation has no value.
    enum class FAILURE
    {
        NONE,
        // An operand or operator missing, a division by 0, nesting too deep.
        INVALID,
        // A joined text would pass the longest a value may take (CVariant::MAX_TEXT_BYTES).
        TOO_LONG,
        // The memory for a value could not be had.
        NO_MEMORY,
        // The stop check said to stop (the player quits).
        STOPPED,
    };
    FAILURE GetFailure() const { return m_failure; }

    // Asked every few thousand tokens of an evaluation (and between the rounds of "$$"); true stops it without a
    // value. Null asks nothing. One for every evaluator: the player's quit is the program's.
    static void SetStopCheck(bool (*check)());
    // Tokens scanned or reduced between two questions to the stop check.
    static constexpr size_t STOP_CHECK_INTERVAL = 4096;
    // Rounds of "$$..." between two questions to the stop check.
    static constexpr size_t STOP_CHECK_ROUNDS = 64;
    // Whether the stop check says to stop now.
    static bool ShouldStop();

    // The value of the expression as text, or "" when it is invalid.
    std::string Compute(const char *expression);
    std::string Compute(const std::string &expression) { return Compute(expression.c_str()); }
    // The same value stored into result, whose storage is reused; the expression may lie inside result. False
    // when the expression is invalid (an operand or operator missing, a division by 0, ...): result is then "".
    bool Compute(const char *expression, std::string &result);

    // The operator code of the text at p (looks at p[0] and p[1]), 0 when none.
    static int GetOperator(const char *p);

    // A name of the last evaluation that begins with "$" (a variable whose name holds the "$"): where it begins in
    // the expression, and the name read.
    struct CDollarName
    {
        size_t offset;
        std::string name;
    };
    // Such names of the last evaluation, in the order they were read; empty for nearly every expression.
    const std::vector<CDollarName> &GetDollarNames() const { return m_dollarNames; }

protected:
    // Evaluates one level: returns at the NUL or just after the ")" that closes it. Null when invalid.
    CVariant *Evaluate(const char *&cursor);
    CVariant *MakeNumber(const char *start, int base);
    CVariant *MakeInt(int32_t value);
    CVariant *MakeString(std::string text);
    CVariant *GetOrCreateVariable(const std::string &name);

private:
    struct Token
    {
        int op;          // 0 for an operand
        CVariant *value; // operands only
        bool variable;   // the operand is a variable of the table, not a value of the evaluation
    };

    // An expression without parentheses, as its scan left it: its operators, the values of its numbers and
    // literals, and its names, which are looked up (and created when missing) again at every evaluation, in
    // the order the scan met them. Such an expression is evaluated from this form when it comes again.
    struct CompiledToken
    {
        int op;       // 0 for an operand
        int constant; // operands: the index of the value, or -1 for the next name
    };
    struct Compiled
    {
        std::vector<CompiledToken> tokens;
        std::vector<CVariant> constants;
        std::vector<std::string> names;
        std::vector<CDollarName> dollarNames;
        int operators = 0;
    };

    // Drops the tokens a level pushed, however it ends.
    struct DropTokens
    {
        std::vector<Token> &tokens;
        size_t base;
        ~DropTokens() { tokens.resize(base); }
    };

    CVariant *Evaluate(const char *&cursor, int depth);
    // Reduces the tokens from base up, operators (the codes met, or-ed) level by level.
    CVariant *Reduce(size_t base, int operators);
    CVariant *Run(Compiled &compiled);
    // Keeps the tokens from base up as the form of the expression in m_key.
    void Remember(size_t base, int operators);
    // The kept form of the expression, null when none; without one, m_key holds the expression.
    Compiled *FindCompiled(const char *expression);
    // Drops the kept forms.
    void ForgetCompiled();
    CVariant *Apply(int op, CVariant *left, CVariant *right);
    // A join of two texts: into the left one's own storage when it is a value of this evaluation (which no other
    // token refers to), else into a new value. Null past the longest text.
    CVariant *Join(CVariant *left, CVariant *right);
    // Counts a step of the evaluation; true when the stop check, asked every STOP_CHECK_INTERVAL steps, says to
    // stop (m_failure then says so).
    bool Stopping();
    // A value of the evaluation under way, valid until it ends.
    CVariant &NextTemporary();
    // Ends an evaluation: its values are free to be used again.
    void ReleaseTemporaries();

    std::set<unsigned char> m_quoteChars;
    bool m_isQuote[256] = {};
    // A value made by an evaluation; its type tells it from the table's variables and the kept constants.
    struct CTemporary final : CVariant
    {};

    // The values made by evaluations, kept with their text storage from one evaluation to the next; the first
    // m_temporaryCount belong to the evaluation under way. Each on its own: a value never moves while in use.
    std::vector<std::unique_ptr<CTemporary>> m_temporaries;
    FAILURE m_failure = FAILURE::NONE;
    size_t m_steps = 0;
    size_t m_temporaryCount = 0;
    // The tokens of the levels being evaluated, innermost on top, kept from one evaluation to the next.
    std::vector<Token> m_tokens;
    // Scanned forms by expression text; they depend on the quote characters and the character set only.
    std::unordered_map<std::string, Compiled> m_compiled;
    // The form last found at a place picked by the text's length and its first and last bytes (the map's own key
    // and value, which stay where they are until the map is emptied): a loop's few expressions are found by one
    // comparison each instead of a copy and a hash of their text.
    struct CRecentCompiled
    {
        const std::string *key = nullptr;
        Compiled *compiled = nullptr;
    };
    static constexpr size_t RECENT_COMPILED = 32;
    CRecentCompiled m_recentCompiled[RECENT_COMPILED];
    // The text of the expression being evaluated; while its outer level is scanned: whether its form may be
    // kept (short, no parenthesis met so far) and the names met there.
    std::string m_key;
    bool m_recording = false;
    std::vector<std::string> m_scanNames;
    // The text being evaluated, for the offsets of its names that begin with "$".
    const char *m_expression = nullptr;
    std::vector<CDollarName> m_dollarNames;
    CHARSET m_charset = CHARSET::SJIS;
};

} // namespace tavmere
