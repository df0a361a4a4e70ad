// Expression evaluation: a tokenizer per parenthesis level, then left-to-right reduction level by level.
#include "script/CCompute.h"

#include <cstring>

namespace tavmere
{

namespace
{

const int LEVEL_MASKS[6] = {
    CCompute::OP_MUL | CCompute::OP_DIV | CCompute::OP_MOD,
    CCompute::OP_ADD | CCompute::OP_SUB,
    CCompute::OP_LT | CCompute::OP_GT | CCompute::OP_LE | CCompute::OP_GE,
    CCompute::OP_EQ | CCompute::OP_NE,
    CCompute::OP_AND,
    CCompute::OP_OR,
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}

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

// 32-bit wrapping arithmetic, done in unsigned so that overflow is defined.
int32_t Wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

} // namespace

CCompute::CCompute() = default;

CCompute::~CCompute() = default;

void CCompute::AddQuoteCharacter(char c)
{
    m_quoteChars.insert(static_cast<unsigned char>(c));
    m_isQuote[static_cast<unsigned char>(c)] = true;
}

void CCompute::SetQuoteCharacters(const std::set<unsigned char> &chars)
{
    m_quoteChars = chars;
    std::memset(m_isQuote, 0, sizeof m_isQuote);
    for (unsigned char c : chars)
        m_isQuote[c] = true;
}

void CCompute::SetCharset(CHARSET kind)
{
    m_charset = kind;
}

std::string CCompute::Compute(const char *expression)
{
    const char *cursor = expression;
    CVariant *value = Evaluate(cursor);
    std::string result = value ? value->GetString() : std::string();
    m_temporaries.clear();
    return result;
}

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
    m_temporaries.emplace_back();
    m_temporaries.back().SetInt(value);
    return &m_temporaries.back();
}

CVariant *CCompute::MakeString(std::string text)
{
    m_temporaries.emplace_back();
    m_temporaries.back().SetString(std::move(text));
    return &m_temporaries.back();
}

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
    return Evaluate(cursor, 0);
}

CVariant *CCompute::Evaluate(const char *&cursor, int depth)
{
    if (depth > MAX_NESTING)
        return nullptr;

    const char *&p = cursor;
    std::vector<Token> tokens;
    tokens.reserve(8);
    bool readingName = false;
    std::string name;

    // Ends the name being read; false when it would follow another operand.
    auto endName = [&]() -> bool {
        readingName = false;
        if (!tokens.empty() && tokens.back().op == 0)
            return false;
        CVariant *variable = GetOrCreateVariable(name);
        if (!variable)
            return false;
        tokens.push_back({0, variable});
        return true;
    };

    bool closed = false;
    while (*p && !closed)
    {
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
            }
            else if (GetOperator(p) != 0)
            {
                if (!endName())
                    return nullptr;
            }
            else
            {
                name += c;
                ++p;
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
            bool negate = false;
            if (!tokens.empty())
            {
                if (tokens.back().op == 0)
                    return nullptr;
                const bool isSign = tokens.size() == 1 || tokens[tokens.size() - 2].op != 0;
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
            tokens.push_back({0, number});
        }
        else if (IsQuoteCharacter(c))
        {
            const char *q = p + 1;
            std::string literal;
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
            if (!tokens.empty() && tokens.back().op == 0)
                return nullptr;
            tokens.push_back({0, MakeString(std::move(literal))});
            p = q + 1;
        }
        else if (int op = GetOperator(p))
        {
            tokens.push_back({op, nullptr});
            p += OperatorLength(op);
        }
        else if (c == '(')
        {
            ++p;
            if (!tokens.empty() && tokens.back().op == 0)
                return nullptr;
            // A failed group still stands as an operand: the scan goes on (reading, and so creating, the
            // names after it) and the operand without a value refuses the expression afterwards.
            tokens.push_back({0, Evaluate(p, depth + 1)});
        }
        else if (c == ')')
        {
            ++p;
            closed = true;
        }
        else
        {
            readingName = true;
            name.clear();
        }
    }
    if (readingName && !endName())
        return nullptr;

    if (tokens.empty())
        return nullptr;
    for (const Token &token : tokens)
    {
        if (token.op == 0 && !token.value)
            return nullptr;
    }

    for (int level = 0; level < 6; ++level)
    {
        const int mask = LEVEL_MASKS[level];
        size_t i = 0;
        while (i < tokens.size())
        {
            const int op = tokens[i].op;
            if ((op & mask) == 0)
            {
                ++i;
                continue;
            }
            if (i == 0)
            {
                // A leading "+" or "-" that was no number's sign: passed over here; the level's value
                // is then an operator, so the expression yields nothing.
                if (level == 1)
                {
                    ++i;
                    continue;
                }
                return nullptr;
            }
            if (i + 1 >= tokens.size() || tokens[i - 1].op != 0 || tokens[i + 1].op != 0)
                return nullptr;
            CVariant *result = Apply(op, tokens[i - 1].value, tokens[i + 1].value);
            if (!result)
                return nullptr;
            tokens[i - 1].value = result;
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                         tokens.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        }
    }
    return tokens.front().op == 0 ? tokens.front().value : nullptr;
}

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
        if (r == -1)
            return MakeInt(0);
        return MakeInt(l % r);
    }
    case OP_ADD:
        if (left->IsNumber() && right->IsNumber())
            return MakeInt(Wrap(static_cast<uint32_t>(left->GetInt()) + static_cast<uint32_t>(right->GetInt())));
        return MakeString(left->GetString() + right->GetString());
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
        return MakeInt(left->GetInt() != 0 && right->GetInt() != 0 ? 1 : 0);
    case OP_OR:
        return MakeInt(left->GetInt() != 0 || right->GetInt() != 0 ? 1 : 0);
    default:
        return nullptr;
    }
}

} // namespace tavmere
