// Expression evaluation: a tokenizer per parenthesis level, then left-to-right reduction level by level.
#include "script/CCompute.h"

#include "foundation/StringUtil.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

namespace tavmere
{

namespace
{

// Precedence levels, tightest first; Reduce walks them in this order and applies each level's
// operators left to right, so "1 || 0 && 0" does the && first and gives 1, and "1+2*3" does the
// product first and gives 7.
const int LEVEL_MASKS[6] = {
    CCompute::OP_MUL | CCompute::OP_DIV | CCompute::OP_MOD,
    CCompute::OP_ADD | CCompute::OP_SUB,
    CCompute::OP_LT | CCompute::OP_GT | CCompute::OP_LE | CCompute::OP_GE,
    CCompute::OP_EQ | CCompute::OP_NE,
    CCompute::OP_AND,
    CCompute::OP_OR,
};

bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}

// Gives -1 for any byte that is not a hex digit, including the terminator, so the digit loops in
// MakeNumber and Evaluate stop there.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// How far the scanner moves past an operator GetOperator found: two bytes for "<=", ">=", "==",
// "!=", "&&" and "||", one for the rest.
int OperatorLength(int op)
{
    switch (op)
    {
    case CCompute::OP_LE:
    case CCompute::OP_GE:
    case CCompute::OP_EQ:
    case CCompute::OP_NE:
    case CCompute::OP_AND:
    case CCompute::OP_OR:
        return 2;
    default:
        return 1;
    }
}

// Bytes that end a name or split it: the end of the text, blanks and parentheses always; the first bytes of
// operators when an operator really starts there ("!" alone, for one, belongs to the name).
enum NAME_STOP : unsigned char
{
    NAME_GOES_ON = 0,
    NAME_ENDS = 1,
    NAME_MAY_END = 2,
};

// Built at compile time. Quote characters are not in this table because they can be changed at run
// time; the scan checks m_isQuote alongside it. Bytes of 0x80 and above stay NAME_GOES_ON.
constexpr std::array<unsigned char, 256> MakeNameStops()
{
    std::array<unsigned char, 256> kind{};
    for (const char c : {'\0', ' ', '\t', '\r', '\n', '(', ')'})
        kind[static_cast<unsigned char>(c)] = NAME_ENDS;
    for (const char c : {'*', '/', '%', '+', '-', '<', '>', '=', '!', '&', '|'})
        kind[static_cast<unsigned char>(c)] = NAME_MAY_END;
    return kind;
}

constexpr std::array<unsigned char, 256> NAME_STOPS = MakeNameStops();

// Shared by every CCompute, not kept per object: SetStopCheck on any instance changes the check
// for all of them.
bool (*g_stopCheck)() = nullptr;

// 32-bit wrapping arithmetic, done in unsigned so that overflow is defined.
int32_t Wrap(uint32_t value)
{
    // For example, Wrap(0u - 5u) gives -5, and Wrap(0x80000000u) gives -2147483648.
    return static_cast<int32_t>(value);
}

} // namespace

CCompute::CCompute() = default;

CCompute::~CCompute() = default;

// The set and the byte table are kept in step. Remembered expressions are dropped because a new
// quote character changes how the same text splits into tokens.
void CCompute::AddQuoteCharacter(char c)
{
    m_quoteChars.insert(static_cast<unsigned char>(c));
    m_isQuote[static_cast<unsigned char>(c)] = true;
    ForgetCompiled();
}

void CCompute::SetQuoteCharacters(const std::set<unsigned char> &chars)
{
    m_quoteChars = chars;
    // Cleared first, so characters left out of the new set stop counting as quotes.
    std::memset(m_isQuote, 0, sizeof m_isQuote);
    for (unsigned char c : chars)
        m_isQuote[c] = true;
    ForgetCompiled();
}

// The charset decides which bytes of a string literal are trail bytes taken without a look, so
// texts compiled under another charset could split differently.
void CCompute::SetCharset(CHARSET kind)
{
    if (kind != m_charset)
        ForgetCompiled();
    m_charset = kind;
}

// An empty result here means either an empty value or a failure; the bool overload tells them
// apart.
std::string CCompute::Compute(const char *expression)
{
    std::string result;
    Compute(expression, result);
    return result;
}

void CCompute::SetStopCheck(bool (*check)())
{
    g_stopCheck = check;
}

bool CCompute::ShouldStop()
{
    return g_stopCheck != nullptr && g_stopCheck();
}

bool CCompute::Stopping()
{
    // The check runs only on every STOP_CHECK_INTERVAL-th step, and m_steps restarts at each
    // Compute. The STOPPED reason set here survives, since Compute only writes INVALID over NONE.
    if (++m_steps % STOP_CHECK_INTERVAL != 0 || !ShouldStop())
        return false;
    m_failure = FAILURE::STOPPED;
    return true;
}

bool CCompute::Compute(const char *expression, std::string &result)
{
    m_failure = FAILURE::NONE;
    m_steps = 0;
    CVariant *value = nullptr;
    // A value that cannot have its memory gives the expression none, as a text too long for a value does: the
    // game goes on, and the author is told.
    try
    {
        // The whole text is read before result changes. The key is emptied and appended to: a plain copy into
        // its kept storage (assign would first look for an overlap).
        m_dollarNames.clear();
        // On a miss FindCompiled leaves the text in m_key, which the length test below and
        // Remember both read.
        if (Compiled *compiled = FindCompiled(expression))
        {
            value = Run(*compiled);
        }
        else
        {
            // Evaluate turns recording off on any parenthesis, so only flat expressions whose text
            // fits MAX_COMPILED_LENGTH are remembered.
            m_recording = m_key.size() <= MAX_COMPILED_LENGTH;
            m_scanNames.clear();
            const char *cursor = expression;
            value = Evaluate(cursor);
            m_recording = false;
        }
        if (!value)
        {
            result.clear();
        }
        else if (value->IsString())
        {
            // The text is copied out before ReleaseTemporaries at the end recycles the temporary
            // it may live in.
            const std::string &text = value->GetString();
            result.clear();
            result.append(text);
        }
        else
        {
            // The decimal text GetString would give, without making it the value's cached text.
            char digits[16];
            // Sixteen bytes hold the longest int32 text, "-2147483648" at eleven characters, so
            // to_chars cannot run out of room here.
            const auto written = std::to_chars(digits, digits + sizeof digits, value->GetInt());
            result.clear();
            result.append(digits, static_cast<size_t>(written.ptr - digits));
        }
    }
    catch (const std::bad_alloc &)
    {
        value = nullptr;
        m_failure = FAILURE::NO_MEMORY;
        m_recording = false;
        result.clear();
        // After running out of memory the result's buffer is given back as well.
        result.shrink_to_fit();
    }
    catch (const std::length_error &)
    {
        value = nullptr;
        m_failure = FAILURE::NO_MEMORY;
        m_recording = false;
        result.clear();
    }
    // A failure without a reason of its own becomes INVALID; STOPPED, TOO_LONG and NO_MEMORY are
    // kept.
    if (!value && m_failure == FAILURE::NONE)
        m_failure = FAILURE::INVALID;
    // Runs on every way out, after the result was copied, so no pointer to a temporary is used
    // past this call.
    ReleaseTemporaries();
    return value != nullptr;
}

void CCompute::ForgetCompiled()
{
    m_compiled.clear();
    // The recent slots point into the map's keys and values, so they are emptied with it; kept,
    // they would point at freed nodes.
    std::fill(std::begin(m_recentCompiled), std::end(m_recentCompiled), CRecentCompiled());
}

// A direct-mapped table of recent hits is tried before the map. For "a+1" the slot is (3*13 + 97*7
// + 49) % RECENT_COMPILED, that is 767 % RECENT_COMPILED; a slot only counts when its key has the
// same length and bytes.
CCompute::Compiled *CCompute::FindCompiled(const char *expression)
{
    const size_t length = std::strlen(expression);
    CRecentCompiled *recent = nullptr;
    // An empty text skips the table: expression[length - 1] would read before its start.
    if (length != 0)
    {
        recent = &m_recentCompiled[(length * 13 + static_cast<unsigned char>(expression[0]) * 7 +
                                    static_cast<unsigned char>(expression[length - 1])) %
                                   RECENT_COMPILED];
        if (recent->key != nullptr && recent->key->size() == length &&
            std::memcmp(recent->key->data(), expression, length) == 0)
            return recent->compiled;
    }
    m_key.assign(expression, length);
    const auto found = m_compiled.find(m_key);
    if (found == m_compiled.end())
        return nullptr;
    if (recent != nullptr)
        *recent = CRecentCompiled{&found->first, &found->second};
    return &found->second;
}

// Each temporary sits behind its own unique_ptr so addresses already handed out stay valid when
// the vector grows. A reused temporary keeps its old contents until the caller sets it.
CVariant &CCompute::NextTemporary()
{
    if (m_temporaryCount == m_temporaries.size())
        m_temporaries.push_back(std::make_unique<CTemporary>());
    return *m_temporaries[m_temporaryCount++];
}

void CCompute::ReleaseTemporaries()
{
    // A pool that grew past MAX_KEPT_TEMPORARIES is dropped whole; otherwise only the temporaries
    // used in this run whose text grew past MAX_KEPT_TEXT are replaced, freeing their large
    // buffers.
    if (m_temporaries.size() > MAX_KEPT_TEMPORARIES)
    {
        m_temporaries.clear();
    }
    else
    {
        for (size_t i = 0; i < m_temporaryCount; ++i)
        {
            if (m_temporaries[i]->GetTextCapacity() > MAX_KEPT_TEXT)
                *m_temporaries[i] = CTemporary();
        }
    }
    m_temporaryCount = 0;
}

// The second byte is read first, so p[0] must not be the terminator; every caller makes sure it is
// not. Two-byte forms win ("<=" is OP_LE, not OP_LT), and "!", "=", "&" or "|" alone give 0.
int CCompute::GetOperator(const char *p)
{
    const char first = p[0];
    switch (p[1])
    {
    case '&':
        return first == '&' ? OP_AND : 0;
    case '=':
        switch (first)
        {
        case '!':
            return OP_NE;
        case '<':
            return OP_LE;
        case '=':
            return OP_EQ;
        case '>':
            return OP_GE;
        default:
            return 0;
        }
    case '|':
        return first == '|' ? OP_OR : 0;
    default:
        break;
    }
    switch (first)
    {
    case '*':
        return OP_MUL;
    case '/':
        return OP_DIV;
    case '%':
        return OP_MOD;
    case '+':
        return OP_ADD;
    case '-':
        return OP_SUB;
    case '<':
        return OP_LT;
    case '>':
        return OP_GT;
    default:
        return 0;
    }
}

// Reads the digits again from the start the scanner found. The value saturates at 2147483647 after
// each digit, so "99999999999" and "0xFFFFFFFF" both give 2147483647.
CVariant *CCompute::MakeNumber(const char *start, int base)
{
    const char *p = start;
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    int64_t value = 0;
    for (;; ++p)
    {
        int digit = base == 16 ? HexValue(*p) : (IsDecimal(*p) ? *p - '0' : -1);
        if (digit < 0)
            break;
        value = value * base + digit;
        if (value > 2147483647)
            value = 2147483647;
    }
    return MakeInt(static_cast<int32_t>(value));
}

CVariant *CCompute::MakeInt(int32_t value)
{
    CVariant &temporary = NextTemporary();
    temporary.SetInt(value);
    return &temporary;
}

CVariant *CCompute::MakeString(std::string text)
{
    CVariant &temporary = NextTemporary();
    temporary.SetString(std::move(text));
    return &temporary;
}

// A name not found is set to integer 0 and looked up again; null only if that lookup still fails.
CVariant *CCompute::GetOrCreateVariable(const std::string &name)
{
    CVariant *value = Find(name);
    if (value)
        return value;
    SetInt(name, 0);
    return Find(name);
}

CVariant *CCompute::Evaluate(const char *&cursor)
{
    // Offsets of $-names are measured from here, the start of the whole text, whatever level meets
    // them.
    m_expression = cursor;
    return Evaluate(cursor, 0);
}

// One call per parenthesis level; the cursor is shared by reference, so after a group returns at
// its ")" the caller goes on right after it.
CVariant *CCompute::Evaluate(const char *&cursor, int depth)
{
    if (depth > MAX_NESTING)
        return nullptr;

    // The tokens of this level sit on top of the shared stack, above those of the levels around it; every way
    // out of this level drops them again.
    const size_t base = m_tokens.size();
    DropTokens dropTokens{m_tokens, base};
    std::vector<Token> &tokens = m_tokens;
    auto count = [&]() { return tokens.size() - base; };
    // Two operands in a row, as in "1 2" or "a 'x'", refuse the expression; this tells whether
    // another operand would follow one.
    auto lastIsOperand = [&]() { return count() != 0 && tokens.back().op == 0; };

    const char *&p = cursor;
    bool readingName = false;
    std::string name;
    const char *nameStart = p;
    // The operators met at this level, and whether an operand has no value (a group that failed).
    int operators = 0;
    bool missingValue = false;

    // Ends the name being read; false when it would follow another operand.
    auto endName = [&]() -> bool {
        readingName = false;
        if (lastIsOperand())
            return false;
        // A $-name is recorded with its offset in the text.
        if (!name.empty() && name[0] == '$')
            m_dollarNames.push_back({static_cast<size_t>(nameStart - m_expression), name});
        CVariant *variable = GetOrCreateVariable(name);
        if (!variable)
            return false;
        // The variable flag makes Remember store this operand by name rather than as a constant,
        // since its value may change between runs.
        tokens.push_back({0, variable, true});
        if (depth == 0 && m_recording)
            m_scanNames.push_back(name);
        return true;
    };

    bool closed = false;
    while (*p && !closed)
    {
        if (Stopping())
            return nullptr;
        const char c = *p;
        if (readingName)
        {
            if (IsBlank(c))
            {
                if (!endName())
                    return nullptr;
                ++p;
            }
            else if (IsQuoteCharacter(c))
            {
                return nullptr;
            }
            else if (c == '(')
            {
                ++p;
                m_recording = false;
                CVariant *part = Evaluate(p, depth + 1);
                if (!part)
                    return nullptr;
                name += part->GetString();
            }
            else if (c == ')')
            {
                if (!endName())
                    return nullptr;
                ++p;
                closed = true;
                m_recording = false;
            }
            else if (GetOperator(p) != 0)
            {
                // The operator is not consumed here; the next pass of the loop reads it outside
                // the name.
                if (!endName())
                    return nullptr;
            }
            else
            {
                // The run of plain name characters up to the next character that ends or splits the name.
                const char *run = p;
                for (++p;; ++p)
                {
                    const unsigned char next = static_cast<unsigned char>(*p);
                    const unsigned char stop = NAME_STOPS[next];
                    // NAME_STOPS['\0'] is NAME_ENDS, so the terminator always ends the run.
                    if (stop == NAME_ENDS || m_isQuote[next] || (stop == NAME_MAY_END && GetOperator(p) != 0))
                        break;
                }
                name.append(run, static_cast<size_t>(p - run));
            }
            continue;
        }

        if (IsBlank(c))
        {
            ++p;
        }
        else if (IsDecimal(c))
        {
            const char *start = p;
            int base = 10;
            if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
            {
                base = 16;
                p += 2;
                while (HexValue(*p) >= 0)
                    ++p;
            }
            else
            {
                while (IsDecimal(*p))
                    ++p;
            }
            // A "+" or "-" standing first or right after another operator is taken into the number
            // as its sign: in "2*-3" the tokens are 2, *, - when 3 is read, so the "-" is dropped
            // and -3 pushed. In "5-3" it follows an operand and stays a subtraction.
            bool negate = false;
            if (count() != 0)
            {
                if (tokens.back().op == 0)
                    return nullptr;
                const bool isSign = count() == 1 || tokens[tokens.size() - 2].op != 0;
                if (isSign)
                {
                    if (tokens.back().op == OP_SUB)
                        negate = true;
                    else if (tokens.back().op != OP_ADD)
                        return nullptr;
                    tokens.pop_back();
                }
            }
            CVariant *number = MakeNumber(start, base);
            if (negate)
                number->SetInt(Wrap(0u - static_cast<uint32_t>(number->GetInt())));
            tokens.push_back({0, number, false});
        }
        else if (IsQuoteCharacter(c))
        {
            const char *q = p + 1;
            std::string literal;
            // A backslash takes the next byte as it is, with no escapes translated, and the
            // literal ends at any quote character, not only the one that opened it.
            while (*q && !IsQuoteCharacter(*q))
            {
                if (*q == '\\')
                {
                    ++q;
                    if (!*q)
                        break;
                    literal += *q++;
                    continue;
                }
                int trail = 0;
                // A lead byte brings its trail bytes in unchecked, so a trail byte that equals a
                // quote or a backslash does not end the literal.
                if (IsLeadByte(static_cast<unsigned char>(*q), &trail, m_charset))
                {
                    literal += *q++;
                    for (int i = 0; i < trail && *q; ++i)
                        literal += *q++;
                    continue;
                }
                literal += *q++;
            }
            if (!*q)
            {
                // Unclosed: the literal adds nothing and the text is used up.
                p = q;
                continue;
            }
            // Checked only after the literal is read, so "a'x'" is refused while the cursor
            // already sits past it.
            if (lastIsOperand())
                return nullptr;
            tokens.push_back({0, MakeString(std::move(literal)), false});
            p = q + 1;
        }
        else if (int op = GetOperator(p))
        {
            tokens.push_back({op, nullptr, false});
            // Every operator met is noted here, so Reduce can skip the levels with none.
            operators |= op;
            p += OperatorLength(op);
        }
        else if (c == '(')
        {
            ++p;
            // Remember keeps every operand that is not a variable as a constant, and a group's
            // value depends on its names, so any group stops recording.
            m_recording = false;
            if (lastIsOperand())
                return nullptr;
            // A failed group still stands as an operand: the scan goes on (reading, and so creating, the
            // names after it) and the operand without a value refuses the expression afterwards.
            CVariant *group = Evaluate(p, depth + 1);
            missingValue |= group == nullptr;
            tokens.push_back({0, group, false});
        }
        else if (c == ')')
        {
            ++p;
            closed = true;
            m_recording = false;
        }
        else
        {
            readingName = true;
            name.clear();
            nameStart = p;
        }
    }
    if (readingName && !endName())
        return nullptr;

    // An empty level such as "()" gives no value.
    if (count() == 0 || missingValue)
        return nullptr;
    // Recorded before Reduce, which rewrites these tokens in place.
    if (depth == 0 && m_recording)
        Remember(base, operators);
    return Reduce(base, operators);
}

// For "1+2*3-4" the tokens are 1 + 2 * 3 - 4; level 0 leaves 1 + 6 - 4, and level 1 folds that
// left to right to 3.
CVariant *CCompute::Reduce(size_t base, int operators)
{
    std::vector<Token> &tokens = m_tokens;
    // The common shapes: a single operand, and one operator between two operands.
    if (tokens.size() - base == 1)
        return tokens[base].op == 0 ? tokens[base].value : nullptr;
    // Any single operator belongs to one level only, so one Apply gives the same value as the walk
    // over all levels.
    if (tokens.size() - base == 3 && tokens[base].op == 0 && tokens[base + 1].op != 0 && tokens[base + 2].op == 0)
        return Apply(tokens[base + 1].op, tokens[base].value, tokens[base + 2].value);
    for (int level = 0; level < 6; ++level)
    {
        const int mask = LEVEL_MASKS[level];
        // A sign taken into a number leaves no operator behind, so a level whose operators were never met
        // has nothing to do.
        if ((operators & mask) == 0)
            continue;
        // One pass over the level's tokens, each kept moved down over the ones its operators consumed: a long
        // chain of operators costs its length, not its length squared.
        size_t write = base;
        size_t read = base;
        while (read < tokens.size())
        {
            if (Stopping())
                return nullptr;
            const int op = tokens[read].op;
            if ((op & mask) == 0)
            {
                // Tokens of other levels are kept, moved down over the slots already consumed.
                tokens[write++] = tokens[read++];
                continue;
            }
            if (write == base)
            {
                // A leading "+" or "-" that was no number's sign: passed over here; the level's value
                // is then an operator, so the expression yields nothing.
                if (level == 1)
                {
                    tokens[write++] = tokens[read++];
                    continue;
                }
                return nullptr;
            }
            // An operator at the end or next to another operator refuses the expression: in "1+*2"
            // the "*" finds "+" on its left.
            if (read + 1 >= tokens.size() || tokens[write - 1].op != 0 || tokens[read + 1].op != 0)
                return nullptr;
            CVariant *result = Apply(op, tokens[write - 1].value, tokens[read + 1].value);
            if (!result)
                return nullptr;
            // The result takes the left operand's slot and the operator and right operand are
            // skipped, so "8/2/2" is (8/2)/2, which is 2.
            tokens[write - 1].value = result;
            read += 2;
        }
        tokens.resize(write);
    }
    return tokens[base].op == 0 ? tokens[base].value : nullptr;
}

void CCompute::Remember(size_t base, int operators)
{
    // A full map is cleared whole rather than losing a single entry.
    if (m_compiled.size() >= MAX_COMPILED)
        ForgetCompiled();
    Compiled &compiled = m_compiled[m_key];
    compiled.operators = operators;
    compiled.names = m_scanNames;
    compiled.dollarNames = m_dollarNames;
    for (size_t i = base; i < m_tokens.size(); ++i)
    {
        const Token &token = m_tokens[i];
        if (token.op != 0 || token.variable)
        {
            // Operators and variables carry no constant index; Run takes variables from names in
            // the order endName met them, which is the order of these tokens.
            compiled.tokens.push_back({token.op, -1});
            continue;
        }
        compiled.tokens.push_back({0, static_cast<int>(compiled.constants.size())});
        // A copy of the value, so the constant outlives the temporary pool it came from.
        compiled.constants.push_back(*token.value);
    }
}

CVariant *CCompute::Run(Compiled &compiled)
{
    const size_t base = m_tokens.size();
    DropTokens dropTokens{m_tokens, base};
    // m_dollarNames was emptied by Compute, so it only needs filling when the text had $-names.
    if (!compiled.dollarNames.empty())
        m_dollarNames = compiled.dollarNames;
    size_t name = 0;
    for (const CompiledToken &token : compiled.tokens)
    {
        if (token.op != 0)
        {
            m_tokens.push_back({token.op, nullptr, false});
        }
        else if (token.constant >= 0)
        {
            m_tokens.push_back({0, &compiled.constants[static_cast<size_t>(token.constant)], false});
        }
        else
        {
            CVariant *variable = GetOrCreateVariable(compiled.names[name++]);
            if (!variable)
                return nullptr;
            m_tokens.push_back({0, variable, true});
        }
    }
    return Reduce(base, compiled.operators);
}

// Arithmetic wraps at 32 bits and division truncates toward zero, so -7/2 is -3 and -7%2 is -1.
// "+" joins texts unless both sides are numbers, and "==" compares texts when either side is a
// string, so "'1' == 1" gives 1.
CVariant *CCompute::Apply(int op, CVariant *left, CVariant *right)
{
    switch (op)
    {
    case OP_MUL:
        return MakeInt(Wrap(static_cast<uint32_t>(left->GetInt()) * static_cast<uint32_t>(right->GetInt())));
    case OP_DIV:
    {
        const int32_t l = left->GetInt();
        const int32_t r = right->GetInt();
        // Division by zero gives no value; with no other reason recorded, Compute reports it as
        // INVALID.
        if (r == 0)
            return nullptr;
        // -2147483648 / -1 wraps to itself instead of trapping.
        if (r == -1)
            return MakeInt(Wrap(0u - static_cast<uint32_t>(l)));
        return MakeInt(l / r);
    }
    case OP_MOD:
    {
        const int32_t l = left->GetInt();
        const int32_t r = right->GetInt();
        if (r == 0)
            return nullptr;
        // x % -1 is always 0, and INT_MIN % -1 would overflow in the division.
        if (r == -1)
            return MakeInt(0);
        return MakeInt(l % r);
    }
    case OP_ADD:
        if (left->IsNumber() && right->IsNumber())
            return MakeInt(Wrap(static_cast<uint32_t>(left->GetInt()) + static_cast<uint32_t>(right->GetInt())));
        return Join(left, right);
    case OP_SUB:
        return MakeInt(Wrap(static_cast<uint32_t>(left->GetInt()) - static_cast<uint32_t>(right->GetInt())));
    case OP_LT:
        return MakeInt(left->GetInt() < right->GetInt() ? 1 : 0);
    case OP_GT:
        return MakeInt(left->GetInt() > right->GetInt() ? 1 : 0);
    case OP_LE:
        return MakeInt(left->GetInt() <= right->GetInt() ? 1 : 0);
    case OP_GE:
        return MakeInt(left->GetInt() >= right->GetInt() ? 1 : 0);
    case OP_EQ:
    case OP_NE:
    {
        bool equal;
        if (!left->IsString() && !right->IsString())
            equal = left->GetInt() == right->GetInt();
        else
            equal = left->GetString() == right->GetString();
        return MakeInt((equal == (op == OP_EQ)) ? 1 : 0);
    }
    case OP_AND:
        // Both operands were already evaluated as tokens, so neither && nor || skips its right
        // side; the result is always 0 or 1.
        return MakeInt(left->GetInt() != 0 && right->GetInt() != 0 ? 1 : 0);
    case OP_OR:
        return MakeInt(left->GetInt() != 0 || right->GetInt() != 0 ? 1 : 0);
    default:
        return nullptr;
    }
}

CVariant *CCompute::Join(CVariant *left, CVariant *right)
{
    // A text past the longest a value may take gives the expression no value.
    const std::string &head = left->GetString();
    const std::string &tail = right->GetString();
    if (head.size() + tail.size() > CVariant::MAX_TEXT_BYTES)
    {
        m_failure = FAILURE::TOO_LONG;
        return nullptr;
    }
    // The left operand of a chain "a + b + c ..." is the join before it: the chain grows that one text, and
    // costs its final length, not the sum of every partial one.
    if (dynamic_cast<CTemporary *>(left) != nullptr)
    {
        left->Append(tail);
        return left;
    }
    CVariant &joined = NextTemporary();
    std::string text;
    text.reserve(head.size() + tail.size());
    text.append(head);
    text.append(tail);
    joined.SetString(std::move(text));
    return &joined;
}

} // namespace tavmere
