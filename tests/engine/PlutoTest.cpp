// "pluto" from scripts: round trips of nested, cyclic and shared tables, the byte format, perms, values it
// refuses, and damaged data that must fail with a clear Lua error.
#include "engine/Pluto.h"
#include "engine/LuaBinding.h"
#include "engine/LuaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace tavmere;
using ::testing::HasSubstr;

namespace
{

class PlutoTest : public ::testing::Test
{
protected:
    // Besides loading the library, this defines the globals the tests rely on: same (which treats
    // NaN as equal to NaN through a ~= a), setData, and roundTrip, which persists with perms and
    // unpersists with back, each an empty table when omitted.
    void SetUp() override
    {
        // Open, OpenLibrary and RunString return true on failure and fill the error text, hence
        // ASSERT_FALSE here and EXPECT_TRUE in RunError.
        ASSERT_FALSE(m_state.Open(m_error)) << m_error;
        ASSERT_FALSE(m_state.OpenLibrary(OpenPluto, m_error)) << m_error;
        // Deep comparison that follows cycles: a and b correspond when their structure matches, with each
        // table of a matched to one table of b (a table used as a key must also be reachable as a value).
        ASSERT_FALSE(m_state.RunString(
            "function same(a, b, seen)\n"
            "  seen = seen or {}\n"
            "  if type(a) ~= type(b) then return false end\n"
            "  if type(a) ~= 'table' then return a == b or (a ~= a and b ~= b) end\n"
            "  if seen[a] then return seen[a] == b end\n"
            "  seen[a] = b\n"
            "  for k, v in pairs(a) do\n"
            "    if type(k) ~= 'table' and not same(v, b[k], seen) then return false end\n"
            "  end\n"
            "  -- Table keys after the rest, so that the tables they name have been matched by then.\n"
            "  for k, v in pairs(a) do\n"
            "    if type(k) == 'table' and (seen[k] == nil or not same(v, b[seen[k]], seen)) then return false end\n"
            "  end\n"
            "  for k in pairs(b) do if type(k) ~= 'table' and a[k] == nil then return false end end\n"
            "  return same(getmetatable(a), getmetatable(b), seen)\n"
            "end\n"
            "function setData(p) data = p.data end\n"
            "function roundTrip(v, perms, back) return pluto.unpersist(back or {}, pluto.persist(perms or {}, v)) end",
            m_error))
            << m_error;
    }

    // A failing chunk is only recorded as a test failure, with the code and the error, and still
    // returns; a chunk that returns nothing yields a default CLuaValue.
    CLuaValue Run(const std::string &code)
    {
        std::vector<CLuaValue> results;
        std::string error;
        EXPECT_FALSE(m_state.RunString(code, error, &results)) << code << "\n" << error;
        return results.empty() ? CLuaValue() : results[0];
    }

    // The returned text is the Lua error message, which the tests match by substring.
    std::string RunError(const std::string &code)
    {
        std::string error;
        EXPECT_TRUE(m_state.RunString(code, error)) << code;
        return error;
    }

    // Makes the bytes the global "data".
    void SetData(const std::string &bytes)
    {
        // The bytes travel as a call parameter, so arbitrary bytes such as NUL or 0xFF need no
        // quoting in Lua source.
        const CLuaValue::StringMap parameters = {{"data", bytes}};
        ASSERT_EQ(m_state.CallPath("setData", nullptr, &parameters, m_error), CLuaState::CALL_OK) << m_error;
    }

    std::string Persisted(const std::string &expression)
    {
        // The expression is spliced into source and persisted with empty perms; GetString gives
        // the raw bytes for exact comparison.
        return Run("return pluto.persist({}, " + expression + ")").GetString();
    }

    CLuaState m_state;
    std::string m_error;
};

// Each int is narrowed to one char, so 0xFF becomes byte 255 and a character literal such as 'x'
// stands for its own code.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int byte : bytes)
    {
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// Every well-formed buffer starts with these five bytes: four magic letters, then format version
// 1.
const std::string HEADER = "TVPL\x01";

} // namespace

TEST_F(PlutoTest, PrimitivesRoundTrip)
{
    const char *values[] = {
        "nil",
        "true",
        "false",
        "0",
        "-0",
        "1.5",
        "-123456789",
        "2^53",
        "1e308",
        "5e-324",
        "1/0",
        "-1/0",
        "0/0",
        "''",
        "'text'",
        "'a\\0b\\255'",
        "string.rep('x', 100000)",
    };
    // Each value is built in Lua, round-tripped with empty perms and compared with same; -0 would
    // pass even if its sign were lost, since -0 == 0, which is why the division check follows.
    for (const char *value : values)
    {
        EXPECT_EQ(Run(std::string("local v = ") + value + "\nreturn same(v, roundTrip(v))"), CLuaValue::Boolean(true))
            << value;
    }
    // Negative zero keeps its sign.
    EXPECT_EQ(Run("return 1 / roundTrip(-0)"), CLuaValue::Number(-1.0 / 0.0));
}

TEST_F(PlutoTest, NestedCyclicAndSharedTablesRoundTrip)
{
    // The table mixes array entries, keys outside the array (10, 2.5, -1), a self-cycle, one table
    // shared as two values, as a list element and as a key, and a boolean key; identity checks
    // such as c.a == c.b prove sharing survives, not just equal contents.
    const CLuaValue result =
        Run("local shared = {name = 'shared'}\n"
            "local t = {1, 2, 'three', {nested = {deeper = {true, false}}}, [10] = 10, [2.5] = 'half', [-1] = 'neg',\n"
            "           a = shared, b = shared, list = {shared, shared}}\n"
            "t.self = t\n"
            "t[shared] = 'table as key'\n"
            "t[true] = 'boolean key'\n"
            "shared.back = t\n"
            "local c = roundTrip(t)\n"
            "return same(t, c) and c ~= t and c.self == c and c.a == c.b and c.list[1] == c.a and c.list[2] == c.a\n"
            "  and c[c.a] == 'table as key' and c.a.back == c and #c == 4 and c[10] == 10 and c[2.5] == 'half'\n"
            "  and c[true] == 'boolean key'");
    EXPECT_EQ(result, CLuaValue::Boolean(true));

    // Metatables come along, shared like any table; a cycle through a metatable too.
    EXPECT_EQ(Run("local mt = {kind = 'point'}\n"
                  "mt.__index = mt\n"
                  "local v = {setmetatable({x = 1}, mt), setmetatable({x = 2}, mt)}\n"
                  "local c = roundTrip(v)\n"
                  "return same(v, c) and getmetatable(c[1]) == getmetatable(c[2]) and c[2].kind == 'point'"),
              CLuaValue::Boolean(true));
    // A table whose array part has a hole keeps every entry.
    EXPECT_EQ(Run("local v = {1, 2, nil, 4, [100] = 100}\nreturn same(v, roundTrip(v))"), CLuaValue::Boolean(true));
}

TEST_F(PlutoTest, TheByteFormat)
{
    // 10.0 as a little-endian double is 00 00 00 00 00 00 24 40 (Python: struct.pack('<d', 10.0)).
    EXPECT_EQ(Persisted("{10, x = 'y'}"),
              HEADER + Bytes({5, 1, 1, 3, 0, 0, 0, 0, 0, 0, 0x24, 0x40, 4, 1, 'x', 4, 1, 'y', 0}));
    // The tags these tests show: 0 nil, 1 false, 2 true, 3 number followed by eight bytes, 4
    // string, 5 table (array count, hash count, entries, metatable), 6 reference to an earlier
    // table, 7 permanent key. In the first case, 5 1 1 is a table with one array and one hash
    // entry, 3 and eight bytes are 10, 4 1 'x' and 4 1 'y' are the pair, and the final 0 means no
    // metatable.
    EXPECT_EQ(Persisted("nil"), HEADER + Bytes({0}));
    EXPECT_EQ(Persisted("true"), HEADER + Bytes({2}));
    EXPECT_EQ(Persisted("false"), HEADER + Bytes({1}));
    // A cycle: the table is number 1, its field refers back to it; the last 0 is "no metatable".
    EXPECT_EQ(Persisted("(function() local t = {} t.me = t return t end)()"),
              HEADER + Bytes({5, 0, 1, 4, 2, 'm', 'e', 6, 1, 0}));
    // Shared: the second occurrence is a reference to table 2.
    EXPECT_EQ(Persisted("(function() local s = {} return {s, s} end)()"),
              HEADER + Bytes({5, 2, 0, 5, 0, 0, 0, 6, 2, 0}));
    // Lengths are LEB128: 300 = AC 02.
    const std::string long300 = Persisted("string.rep('z', 300)");
    // 300 is 0x12C: its low seven bits 0x2C with the continuation bit set give 0xAC, then 300 >> 7
    // = 2; five header bytes, the tag and two length bytes make the 8.
    EXPECT_EQ(long300.substr(0, 8), HEADER + Bytes({4, 0xAC, 0x02}));
    EXPECT_EQ(long300.size(), 8u + 300u);
    // A metatable is written after the entries.
    EXPECT_EQ(Persisted("setmetatable({}, {})"), HEADER + Bytes({5, 0, 0, 5, 0, 0, 0}));
}

TEST_F(PlutoTest, PermsStandForValuesThatCannotBeWritten)
{
    // Functions, userdata and whole library tables are written as their keys and looked up again.
    EXPECT_EQ(Run("local v = {f = print, lib = string, file = io.stdout, n = 5}\n"
                  "local perms = {[print] = 'print', [string] = 'string', [io.stdout] = 42}\n"
                  "local back = {print = print, string = string, [42] = io.stdout}\n"
                  "local c = roundTrip(v, perms, back)\n"
                  "return c.f == print and c.lib == string and c.file == io.stdout and c.n == 5"),
              CLuaValue::Boolean(true));
    // An empty table: tag 5, no array entries, no hash entries, no metatable.
    EXPECT_EQ(Persisted("{}"), HEADER + Bytes({5, 0, 0, 0}));
    // After tag 7 the permanent key is written as an ordinary value: the string 'p' as 4 1 'p',
    // true as the single byte 2.
    EXPECT_EQ(Run("return pluto.persist({[print] = 'p'}, print)").GetString(), HEADER + Bytes({7, 4, 1, 'p'}));
    EXPECT_EQ(Run("return pluto.persist({[print] = true}, print)").GetString(), HEADER + Bytes({7, 2}));

    // Unpersisting looks the key up in its own perms table, here empty, and names the missing key
    // in the message; number and boolean keys are printed as text.
    EXPECT_THAT(RunError("pluto.unpersist({}, pluto.persist({[print] = 'print'}, {print}))"),
                HasSubstr("pluto.unpersist: perms holds no value for the permanent key 'print'"));
    EXPECT_THAT(RunError("pluto.unpersist({}, pluto.persist({[print] = 7}, print))"), HasSubstr("permanent key '7'"));
    EXPECT_THAT(RunError("pluto.unpersist({}, pluto.persist({[print] = false}, print))"),
                HasSubstr("permanent key 'false'"));
    // A table cannot serve as a permanent key, and this is refused while persisting rather than at
    // read time.
    EXPECT_THAT(RunError("pluto.persist({[print] = {}}, print)"),
                HasSubstr("pluto.persist: the permanent key of a function value is a table"));
}

TEST_F(PlutoTest, OtherValuesRaiseClearErrors)
{
    struct Case
    {
        const char *code;
        const char *message;
    };
    // Each refusal names the type of the value; a function is found however deep it sits, as a
    // table key when perms lack it, and through a metatable. The last three cases are Lua's usual
    // argument-check messages.
    const Case cases[] = {
        {"pluto.persist({}, print)", "pluto.persist: cannot persist a function value"},
        {"pluto.persist({}, {a = {b = {function() end}}})", "pluto.persist: cannot persist a function value"},
        {"pluto.persist({}, {[print] = 1})", "pluto.persist: cannot persist a function value"},
        {"pluto.persist({}, coroutine.create(function() end))", "pluto.persist: cannot persist a thread value"},
        {"pluto.persist({}, io.stdout)", "pluto.persist: cannot persist a userdata value"},
        {"pluto.persist({}, newproxy())", "pluto.persist: cannot persist a userdata value"},
        {"pluto.persist({}, setmetatable({}, {__index = print}))", "cannot persist a function value"},
        {"pluto.persist(nil, 1)", "bad argument #1 to 'persist' (table expected, got nil)"},
        {"pluto.unpersist('perms', '')", "bad argument #1 to 'unpersist' (table expected, got string)"},
        {"pluto.unpersist({}, {})", "bad argument #2 to 'unpersist' (string expected, got table)"},
    };
    for (const Case &c : cases)
    {
        EXPECT_THAT(RunError(c.code), HasSubstr(c.message)) << c.code;
    }
}

TEST_F(PlutoTest, NestingIsBounded)
{
    // nest(n) builds a chain of n tables, each holding the next at index 1.
    const std::string build = "local function nest(n) local t = {} local top = t for i = 2, n do t[1] = {} "
                              "t = t[1] end return top end\n";
    EXPECT_EQ(Run(build + "local v = nest(" + std::to_string(PLUTO_MAX_DEPTH) + ")\nreturn same(v, roundTrip(v))"),
              CLuaValue::Boolean(true));
    // One level past PLUTO_MAX_DEPTH must fail; the expected message spells the limit as 1000, so
    // it must change with that constant.
    EXPECT_THAT(RunError(build + "pluto.persist({}, nest(" + std::to_string(PLUTO_MAX_DEPTH + 1) + "))"),
                HasSubstr("pluto.persist: tables nested deeper than 1000 levels"));

    // The same depth on the reading side, from hand-made bytes.
    auto nested = [](int depth) {
        // Each level writes 5 1 0 (one array entry, no hash) whose entry is the next level; the
        // innermost entry is nil, then one 0 per level closes it with no metatable. Depth 2 gives
        // 5 1 0 5 1 0 0 0 0.
        std::string bytes = HEADER;
        for (int i = 0; i < depth; ++i)
        {
            bytes += Bytes({5, 1, 0});
        }
        bytes += Bytes({0});
        for (int i = 0; i < depth; ++i)
        {
            bytes += Bytes({0});
        }
        return bytes;
    };
    SetData(nested(PLUTO_MAX_DEPTH));
    EXPECT_EQ(Run("return type(pluto.unpersist({}, data))"), CLuaValue::String("table"));
    SetData(nested(PLUTO_MAX_DEPTH + 1));
    EXPECT_THAT(RunError("pluto.unpersist({}, data)"), HasSubstr("tables are nested too deeply"));
}

TEST_F(PlutoTest, DamagedDataFailsWithAClearError)
{
    // The raw bytes of a NaN double for the NaN key case; memcpy copies them in the host's byte
    // order.
    std::string nan(8, '\0');
    const double quietNan = 0.0 / 0.0;
    std::memcpy(&nan[0], &quietNan, 8);
    struct Case
    {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Byte offsets count from 0, so byte 5 is the first after the header. In "table cut", 5 2 0
    // sits at bytes 5 to 7 and the two trues at 8 and 9, so reading stops at byte 10. "overlong
    // count" writes 1 as 0x81 0x00, "huge string" claims 2^32 - 1 bytes with three left, and
    // "reference ahead" names table 2 while only table 1 exists.
    const Case cases[] = {
        {"empty", "", "not pluto data (no \"TVPL\" at the start)"},
        {"short", "TVP", "not pluto data"},
        {"magic", "XVPL\x01" + Bytes({0}), "not pluto data"},
        {"version", "TVPL\x02" + Bytes({0}), "format version 2 is not supported"},
        {"no value", HEADER, "damaged data at byte 5: the data ends early"},
        {"unknown tag", HEADER + Bytes({9}), "damaged data at byte 5: unknown value tag 0x09"},
        {"tag 0xFF", HEADER + Bytes({0xFF}), "unknown value tag 0xFF"},
        {"short number", HEADER + Bytes({3, 0, 0}), "the data ends early"},
        {"long string", HEADER + Bytes({4, 5, 'a', 'b'}), "a string is longer than the data"},
        {"huge string", HEADER + Bytes({4, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}) + "abc", "a string is longer than the data"},
        {"count too large", HEADER + Bytes({4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
         "a count is too large"},
        {"count cut", HEADER + Bytes({4, 0x80}), "the data ends early"},
        {"overlong count", HEADER + Bytes({4, 0x81, 0x00, 'a'}), "a count is written with needless bytes"},
        {"array too large", HEADER + Bytes({5, 0x7F, 0, 0}), "a table is larger than the data"},
        {"hash too large", HEADER + Bytes({5, 0, 3, 0, 0, 0, 0}), "a table is larger than the data"},
        {"table cut", HEADER + Bytes({5, 2, 0, 2, 2}), "damaged data at byte 10: the data ends early"},
        {"no metatable byte", HEADER + Bytes({5, 0, 0}), "the data ends early"},
        {"reference zero", HEADER + Bytes({6, 0}), "a reference names a table that was not read"},
        {"reference ahead", HEADER + Bytes({5, 1, 0, 6, 2, 0}), "a reference names a table that was not read"},
        {"nil key", HEADER + Bytes({5, 0, 1, 0, 2, 0}), "a table key is nil"},
        {"NaN key", HEADER + Bytes({5, 0, 1, 3}) + nan + Bytes({2, 0}), "a table key is NaN"},
        {"metatable string", HEADER + Bytes({5, 0, 0, 4, 0}), "a metatable is not a table"},
        {"trailing bytes", HEADER + Bytes({0, 0}), "damaged data at byte 6: bytes follow the value"},
        {"permanent table key", HEADER + Bytes({7, 5, 0, 0, 0}), "a permanent key is not a boolean, number or string"},
        {"permanent missing", HEADER + Bytes({7, 4, 1, 'x'}), "perms holds no value for the permanent key 'x'"},
        {"permanent cut", HEADER + Bytes({7}), "the data ends early"},
    };
    for (const Case &c : cases)
    {
        SetData(c.bytes);
        const std::string error = RunError("pluto.unpersist({}, data)");
        // Every damaged-data error carries the function's name as well as the case's own message.
        EXPECT_THAT(error, HasSubstr("pluto.unpersist: ")) << c.name;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.name;
    }
}

TEST_F(PlutoTest, EveryCutAndBitFlipOfRealDataIsHandled)
{
    // The value combines a shared table, nesting, a self-cycle, a metatable, numbers, strings and
    // booleans, so cuts and flips land in every kind of record.
    const std::string good = Persisted("(function()\n"
                                       "  local s = {'shared', 1.25}\n"
                                       "  local t = {s, s, {deep = {s}}, name = 'x', flag = true, [3.5] = false}\n"
                                       "  t.me = t\n"
                                       "  return setmetatable(t, {__index = s})\n"
                                       "end)()");
    ASSERT_GT(good.size(), 40u);
    // Every proper prefix, the empty one included, must fail; ":1: " is the position Lua adds for
    // the one-line chunk, showing a raised Lua error rather than some other failure.
    for (size_t length = 0; length < good.size(); ++length)
    {
        SetData(good.substr(0, length));
        EXPECT_THAT(RunError("pluto.unpersist({}, data)"), HasSubstr(":1: pluto.unpersist: ")) << length;
    }
    // Flipped bits either still read as some value or fail cleanly; either way the state stays usable.
    int failures = 0;
    // Eight flips per byte; a flip may still decode (inside a number's bytes, say), so only the
    // errors that do occur are checked.
    for (size_t i = 0; i < good.size(); ++i)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            std::string bytes = good;
            bytes[i] = static_cast<char>(bytes[i] ^ (1 << bit));
            SetData(bytes);
            std::string error;
            if (m_state.RunString("pluto.unpersist({}, data)", error))
            {
                EXPECT_THAT(error, HasSubstr(":1: pluto.unpersist: ")) << i << " " << bit;
                ++failures;
            }
        }
    }
    // At least one flip must be rejected, and afterwards the state must still run ordinary code.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(Run("return 6 * 7"), CLuaValue::Number(42));
}
