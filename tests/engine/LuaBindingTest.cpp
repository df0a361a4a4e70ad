// The Lua binding: a probe class registered like the engine's bridge class, scripts calling its methods with
// right and wrong arguments, the engine's calls into Lua by dotted path and through a filter table, and
// errors of every kind caught with their text.
#include "engine/LuaBinding.h"
#include "engine/LuaTestSupport.h"
#include "platform/QuitRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

using namespace tavmere;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{

// Follows the bridge's argument rules: a wrong argument stores an error text and returns nil or an empty
// table, never a Lua error.
class CProbe
{
public:
    // Counts every probe built, whether by the fixture or by Probe() from Lua; with the
    // destructor's counter, the ownership test tells from the difference how many objects Lua
    // built and destroyed.
    CProbe() { ++s_constructed; }
    ~CProbe() { ++s_destroyed; }
    // Copying is deleted, so each construction and destruction is one real object and the two
    // counters stay one per probe.
    CProbe(const CProbe &) = delete;
    CProbe &operator=(const CProbe &) = delete;

    // Fails for any first argument that is not a string: the wrong-argument cases expect a number,
    // a table, nil and a missing argument all to land here. Text with an embedded NUL comes back
    // whole (three bytes for "a\0b").
    void Echo(CLuaCall &call)
    {
        std::string text;
        if (!call.GetString(1, text))
        {
            m_lastError = "echo: bad argument";
            // An empty value reaches the script as nil, which the wrong-argument test checks by
            // type; the stored text is the only sign of the failure.
            call.Return(CLuaValue());
            return;
        }
        call.Return(CLuaValue::String(text));
    }

    // GetInteger truncates toward zero and clamps to the int32 range, so sum(40, 2.9) adds 40 and
    // 2 and gives 42.
    void Sum(CLuaCall &call)
    {
        int32_t a = 0;
        int32_t b = 0;
        if (!call.GetInteger(1, a) || !call.GetInteger(2, b))
        {
            m_lastError = "sum: bad argument";
            call.Return(CLuaValue());
            return;
        }
        // The two int32 values are added as doubles, so clamped arguments cannot overflow:
        // sum(3e9, -1) is 2147483647 + -1 = 2147483646.
        call.Return(CLuaValue::Number(static_cast<double>(a) + b));
    }

    // GetStringMap keeps only entries whose key and value are both strings: from {a='1', b=2,
    // [1]='x', c={}, d='4', [true]='y'} only a and d survive.
    void Pairs(CLuaCall &call)
    {
        CLuaValue::StringMap entries;
        if (!call.GetStringMap(1, entries))
        {
            m_lastError = "pairs: bad argument";
            // On failure an empty table is returned rather than nil, so script code that indexes
            // the result goes on; the test checks next(r) == nil.
            call.Return(CLuaValue::Table());
            return;
        }
        call.Return(CLuaValue::Table(entries));
    }

    // Returns nothing and ignores whether GetValue succeeded; the read value is kept for the test
    // to inspect afterwards.
    void Describe(CLuaCall &call)
    {
        CLuaValue value;
        call.GetValue(1, value);
        m_lastValue = value;
    }

    void Field(CLuaCall &call)
    {
        CLuaValue file;
        CLuaValue index;
        // Both fields are read raw, so a metatable's __index never runs; an absent field is not a
        // failure and comes back as nil.
        if (!call.GetField(1, "file", file) || !call.GetField(1, "index", index))
        {
            m_lastError = "field: bad argument";
            call.Return(CLuaValue::Table());
            return;
        }
        // Two results are pushed, so the script receives file and index as two values.
        call.Return(file);
        call.Return(index);
    }

    // Holds a reference to the first argument, so the value stays alive until the reference is
    // released or moved; the method returns no values (select('#') gives 0).
    void Keep(CLuaCall &call) { m_kept = call.GetObject(1); }

    // Returns four values, the last a nil that select('#') still counts; the table uses number
    // keys 0 and 1, so s[2] is nil.
    void Nested(CLuaCall &call)
    {
        CLuaValue stack = CLuaValue::Table();
        stack.Set(0.0,
                  CLuaValue::Table().Set("file", CLuaValue::String("main.iet")).Set("index", CLuaValue::Number(3)));
        stack.Set(1.0, CLuaValue::Table().Set("file", CLuaValue::String("sub.iet")).Set("index", CLuaValue::Number(0)));
        call.Return(stack);
        call.Return(CLuaValue::Boolean(true));
        call.Return(CLuaValue::Boolean(false));
        call.Return(CLuaValue());
    }

    // The binding turns the exception into a Lua error whose text is the method name, a colon and
    // the exception's message ("throw: probe failure").
    void Throw(CLuaCall &) { throw std::runtime_error("probe failure"); }

    // Calls back into Lua by name, as "tag" does when a dispatched tag runs a hook.
    void Call(CLuaCall &call)
    {
        // The result of GetString is not checked: a missing name leaves an empty string, which
        // CallPath reports as not found.
        std::string name;
        call.GetString(1, name);
        // Passing s_self makes the called function receive this probe as its first argument. Any
        // result but CALL_OK, not-found included, counts as a failure; an error's text lands in
        // m_lastError, so an inner error stays inside this method and the outer Lua code runs on.
        if (s_state->CallPath(name, s_self, nullptr, m_lastError) != CLuaState::CALL_OK)
        {
            ++m_failedCalls;
        }
    }

    void LastError(CLuaCall &call) { call.Return(CLuaValue::String(m_lastError)); }

    // Built once as a function-local static; each entry pairs the name scripts use after ':' with
    // the member that handles it.
    static const std::vector<TLuaClass<CProbe>::CMethod> &Methods()
    {
        static const std::vector<TLuaClass<CProbe>::CMethod> methods = {
            {"echo", &CProbe::Echo},           {"sum", &CProbe::Sum},     {"pairs", &CProbe::Pairs},
            {"describe", &CProbe::Describe},   {"field", &CProbe::Field}, {"keep", &CProbe::Keep},
            {"nested", &CProbe::Nested},       {"throw", &CProbe::Throw}, {"call", &CProbe::Call},
            {"lastError", &CProbe::LastError},
        };
        return methods;
    }

    // Written by each failing method, and by Call with the text of an inner Lua error; cleared
    // only by the test.
    std::string m_lastError;
    CLuaValue m_lastValue;
    // Refers to a value inside m_state; TearDown releases it because the probe itself is destroyed
    // after the state.
    CLuaObject m_kept;
    int m_failedCalls = 0;

    // Counters shared by every probe; tests compare them before and after, never their absolute
    // values.
    static int s_constructed;
    static int s_destroyed;
    // Set in SetUp and cleared in TearDown, because a method receives only the call and needs the
    // state and the wrapped object to call back into Lua.
    static CLuaState *s_state;
    static const CLuaObject *s_self;
};

int CProbe::s_constructed = 0;
int CProbe::s_destroyed = 0;
CLuaState *CProbe::s_state = nullptr;
const CLuaObject *CProbe::s_self = nullptr;

class LuaBindingTest : public ::testing::Test
{
protected:
    // Order matters: the state must be open before the class is registered, the class registered
    // before the probe is wrapped, and the statics set before any script can reach Call. Each step
    // returns true on failure.
    void SetUp() override
    {
        ASSERT_FALSE(m_state.Open(m_error)) << m_error;
        ASSERT_FALSE(TLuaClass<CProbe>::Register(m_state, "Probe", CProbe::Methods(), m_error)) << m_error;
        ASSERT_FALSE(TLuaClass<CProbe>::Wrap(m_state, &m_probe, m_self, m_error)) << m_error;
        CProbe::s_state = &m_state;
        CProbe::s_self = &m_self;
        // Scripts reach the object the way game scripts do: as the first argument of a call from the engine.
        Run("function keepProbe(lua) probe = lua end");
        // The only way scripts get the global probe: keepProbe receives m_self as its first
        // argument and stores it.
        ASSERT_EQ(m_state.CallPath("keepProbe", &m_self, nullptr, m_error), CLuaState::CALL_OK) << m_error;
    }

    // m_kept is released here while m_state still exists; otherwise it would be released only when
    // m_probe dies, after the state it refers to.
    void TearDown() override
    {
        m_probe.m_kept.Release();
        CProbe::s_state = nullptr;
        CProbe::s_self = nullptr;
    }

    // RunString returns true on failure; EXPECT rather than ASSERT lets a test go on with an empty
    // result list.
    std::vector<CLuaValue> Run(const std::string &code)
    {
        std::vector<CLuaValue> results;
        std::string error;
        EXPECT_FALSE(m_state.RunString(code, error, &results)) << code << "\n" << error;
        return results;
    }

    // Nil when the chunk returned nothing; any further results are dropped.
    CLuaValue RunOne(const std::string &code)
    {
        const std::vector<CLuaValue> results = Run(code);
        return results.empty() ? CLuaValue() : results[0];
    }

    // Expects the chunk to fail and hands back the error text for matching.
    std::string RunError(const std::string &code)
    {
        std::string error;
        EXPECT_TRUE(m_state.RunString(code, error)) << code;
        return error;
    }

    // Declared first: the wrapped object outlives the state that refers to it.
    CProbe m_probe;
    // Declared after m_probe, so it is destroyed first; m_self is declared after it and goes
    // before the state it belongs to.
    CLuaState m_state;
    CLuaObject m_self;
    std::string m_error;
};

CLuaValue Str(const char *text)
{
    return CLuaValue::String(text);
}

} // namespace

// ---- methods called from Lua

TEST_F(LuaBindingTest, MethodsTakeTheirArgumentsAndReturnResults)
{
    EXPECT_EQ(RunOne("return probe:echo('hello')"), Str("hello"));
    // The string is built with an explicit length of three so the NUL inside it is part of the
    // expected value.
    EXPECT_EQ(RunOne("return probe:echo('a\\0b')"), CLuaValue::String(std::string("a\0b", 3)));
    EXPECT_EQ(RunOne("return probe:sum(40, 2.9)"), CLuaValue::Number(42));

    // s[0].file reads the table returned by Nested; select('#') on a second call counts the
    // trailing nil, so the results are 4, not 3.
    const std::vector<CLuaValue> results =
        Run("local s, t, f, n = probe:nested()\n"
            "return s[0].file, s[0].index, s[1].file, s[2], t, f, n, select('#', probe:nested())");
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(results[0], Str("main.iet"));
    EXPECT_EQ(results[1], CLuaValue::Number(3));
    EXPECT_EQ(results[2], Str("sub.iet"));
    EXPECT_TRUE(results[3].IsNil());
    EXPECT_EQ(results[4], CLuaValue::Boolean(true));
    EXPECT_EQ(results[5], CLuaValue::Boolean(false));
    EXPECT_TRUE(results[6].IsNil());
    EXPECT_EQ(results[7], CLuaValue::Number(4));
    // A method that pushes nothing leaves the script zero results rather than a nil.
    EXPECT_EQ(RunOne("return select('#', probe:keep(1))"), CLuaValue::Number(0));
}

TEST_F(LuaBindingTest, WrongArgumentsStoreTheErrorAndTheScriptGoesOn)
{
    struct Case
    {
        const char *call;
        const char *error;
        CLuaValue::TYPE result;
    };
    // probe:echo(nil, 'late') fails although a string follows: only the first argument is read.
    const Case cases[] = {
        {"probe:echo(5)", "echo: bad argument", CLuaValue::NIL},
        {"probe:echo()", "echo: bad argument", CLuaValue::NIL},
        {"probe:echo({})", "echo: bad argument", CLuaValue::NIL},
        {"probe:echo(nil, 'late')", "echo: bad argument", CLuaValue::NIL},
        {"probe:sum('1', 2)", "sum: bad argument", CLuaValue::NIL},
        {"probe:sum(1)", "sum: bad argument", CLuaValue::NIL},
        {"probe:pairs('a=1')", "pairs: bad argument", CLuaValue::TABLE},
        {"probe:field(true)", "field: bad argument", CLuaValue::TABLE},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.call);
        // Cleared before each case, so the stored text is the one this call wrote.
        m_probe.m_lastError.clear();
        // after is nil before the call and set to true only after it; reading true afterwards
        // proves the bad argument raised no Lua error that stopped the chunk.
        const std::vector<CLuaValue> results = Run(std::string("after = nil\nlocal r = ") + c.call +
                                                   "\nafter = true\nreturn r, type(r) == 'table' and next(r) == nil");
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].GetType(), c.result);
        if (c.result == CLuaValue::TABLE)
        {
            EXPECT_EQ(results[1], CLuaValue::Boolean(true));
        }
        EXPECT_EQ(RunOne("return after"), CLuaValue::Boolean(true));
        EXPECT_EQ(m_probe.m_lastError, c.error);
    }
}

TEST_F(LuaBindingTest, NumbersBecomeInt32ByTruncation)
{
    struct Case
    {
        double number;
        int32_t expected;
    };
    // Truncation goes toward zero (-1.9 gives -1), values beyond the int32 range and infinities
    // clamp to its ends, and NaN gives 0.
    const Case cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {0.0, 0},
        {2147483647.0, INT32_MAX},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {1.0 / 0.0, INT32_MAX},
        {-1.0 / 0.0, INT32_MIN},
        {0.0 / 0.0, 0},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(LuaNumberToInt32(c.number), c.expected) << c.number;
    }
    EXPECT_EQ(RunOne("return probe:sum(3e9, -1)"), CLuaValue::Number(2147483646.0));
    // NaN becomes 0 and -7.5 truncates to -7, so the sum is -7.
    EXPECT_EQ(RunOne("return probe:sum(0/0, -7.5)"), CLuaValue::Number(-7));
}

TEST_F(LuaBindingTest, TablesAreReadRawAndOnlyForTheirTypes)
{
    // b has a number value, [1] and [true] have keys that are not strings, and c holds a table, so
    // two entries remain.
    const CLuaValue pairs = RunOne("return probe:pairs({a = '1', b = 2, [1] = 'x', c = {}, d = '4', [true] = 'y'})");
    ASSERT_EQ(pairs.GetType(), CLuaValue::TABLE);
    EXPECT_EQ(pairs.GetEntries().size(), 2u);
    EXPECT_EQ(*pairs.Find("a"), Str("1"));
    EXPECT_EQ(*pairs.Find("d"), Str("4"));

    // A block description as "tag" receives it: entry 1 the name, nested tables without their entries.
    Run("probe:describe({'wait', time = 500, data = 'Hello', inner = {1, 2}})");
    const CLuaValue &block = m_probe.m_lastValue;
    ASSERT_EQ(block.GetType(), CLuaValue::TABLE);
    EXPECT_EQ(block.GetEntries().size(), 4u);
    EXPECT_EQ(*block.Find("time"), CLuaValue::Number(500));
    EXPECT_EQ(*block.Find("data"), Str("Hello"));
    EXPECT_EQ(block.Find("inner")->GetType(), CLuaValue::TABLE);
    EXPECT_TRUE(block.Find("inner")->GetEntries().empty());
    bool sawName = false;
    for (const CLuaValue::Entry &entry : block.GetEntries())
    {
        sawName |= entry.first == CLuaValue::Number(1) && entry.second == Str("wait");
    }
    EXPECT_TRUE(sawName);
    Run("probe:describe(print)");
    // Values with no copy, such as functions, come back as Other carrying their Lua type name.
    EXPECT_EQ(m_probe.m_lastValue, CLuaValue::Other("function"));

    // Fields are read raw: __index is not consulted, so no script code runs while arguments are read.
    const std::vector<CLuaValue> fields =
        Run("local t = setmetatable({file = 'main.iet'}, {__index = function() error('ran') end})\n"
            "return probe:field(t)");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], Str("main.iet"));
    EXPECT_TRUE(fields[1].IsNil());
}

TEST_F(LuaBindingTest, MethodsNeedTheirObject)
{
    // probe.echo('x') passes 'x' as self, an empty table is no probe either, and io.stdout is
    // userdata of another kind; all three fail with the bad-self message naming the method.
    EXPECT_THAT(RunError("probe.echo('x')"), HasSubstr("bad self for method 'echo' (call it as object:echo(...))"));
    EXPECT_THAT(RunError("probe.echo({}, 'x')"), HasSubstr("bad self for method 'echo'"));
    EXPECT_THAT(RunError("Probe.sum(io.stdout, 1, 2)"), HasSubstr("bad self for method 'sum'"));
    // Calling through the class table with the object passed explicitly works like the colon form.
    EXPECT_EQ(RunOne("return Probe.echo(probe, 'x')"), Str("x"));
    // The metatable is hidden from scripts, and instances print with the class name.
    EXPECT_EQ(RunOne("return getmetatable(probe)"), Str("Probe"));
    EXPECT_THAT(RunOne("return tostring(probe)").GetString(), StartsWith("Probe: 0x"));
}

// The exception becomes an ordinary Lua error, so pcall catches it and sees the same text an
// uncaught error reports.
TEST_F(LuaBindingTest, ExceptionsBecomeLuaErrors)
{
    EXPECT_THAT(RunError("probe:throw()"), HasSubstr("throw: probe failure"));
    const std::vector<CLuaValue> results = Run("local ok, message = pcall(probe.throw, probe)\nreturn ok, message");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], CLuaValue::Boolean(false));
    EXPECT_EQ(results[1], Str("throw: probe failure"));
}

TEST_F(LuaBindingTest, ObjectsBuiltFromLuaBelongToLua)
{
    const int constructed = CProbe::s_constructed;
    const int destroyed = CProbe::s_destroyed;
    // Probe() called from Lua builds a new probe that Lua owns; two collections are run so its
    // finalizer has surely run before the count is read.
    EXPECT_EQ(RunOne("local p = Probe()\nreturn p:echo('own')"), Str("own"));
    EXPECT_EQ(CProbe::s_constructed, constructed + 1);
    Run("collectgarbage()\ncollectgarbage()");
    EXPECT_EQ(CProbe::s_destroyed, destroyed + 1);

    // A finalizer called by hand (the debug library reaches it) destroys the object once; later calls fail
    // cleanly, and the engine's own object is never destroyed by Lua.
    Run("owned = Probe()\nlocal gc = debug.getmetatable(owned).__gc\ngc(owned)\ngc(owned)\ngc(probe)\ngc({})");
    EXPECT_EQ(CProbe::s_destroyed, destroyed + 2);
    // Using an object whose finalizer already ran is a Lua error, not a touch of freed memory.
    EXPECT_THAT(RunError("owned:echo('x')"), HasSubstr("method 'echo' called on a destroyed object"));
    EXPECT_EQ(RunOne("return probe:echo('still here')"), Str("still here"));

    // The two probes held in kept are destroyed by Close; m_self is released first so no reference
    // of the fixture outlives the state. In all, four were built from Lua and four destroyed.
    Run("kept = {Probe(), Probe()}");
    m_self.Release();
    m_state.Close();
    EXPECT_EQ(CProbe::s_destroyed, destroyed + 4);
    EXPECT_EQ(CProbe::s_constructed, constructed + 4);
}

TEST_F(LuaBindingTest, TheWrappedObjectIsTheSameValueOnEveryCall)
{
    // rawequal rules out an __eq metamethod; the value passed in must be the very value stored in
    // SetUp.
    Run("function same(lua) sameAsBefore = rawequal(lua, probe) end");
    ASSERT_EQ(m_state.CallPath("same", &m_self, nullptr, m_error), CLuaState::CALL_OK) << m_error;
    EXPECT_EQ(RunOne("return sameAsBefore"), CLuaValue::Boolean(true));
}

// ---- calls from the engine into Lua

TEST_F(LuaBindingTest, CallPathPassesTheObjectAndParametersOnlyWhenGiven)
{
    // The hook records how many arguments it received and keeps the parameter table in a global
    // for the checks that follow.
    Run("game = {hooks = {}}\n"
        "function game.hooks.onFrame(...)\n"
        "  count = select('#', ...)\n"
        "  local lua, p = ...\n"
        "  isProbe = rawequal(lua, probe)\n"
        "  params = p\n"
        "end");
    ASSERT_EQ(m_state.CallPath("game.hooks.onFrame", &m_self, nullptr, m_error), CLuaState::CALL_OK) << m_error;
    // With no parameter map only the object is passed: one argument.
    EXPECT_EQ(RunOne("return count"), CLuaValue::Number(1));
    EXPECT_EQ(RunOne("return isProbe"), CLuaValue::Boolean(true));

    const CLuaValue::StringMap parameters = {{"function", "game.hooks.onFrame"}, {"file", "save1.dat"}};
    // A map adds a second argument, a table with one string entry per map entry; probe:pairs reads
    // it back equal to the map.
    ASSERT_EQ(m_state.CallPath("game.hooks.onFrame", &m_self, &parameters, m_error), CLuaState::CALL_OK);
    EXPECT_EQ(RunOne("return count"), CLuaValue::Number(2));
    EXPECT_EQ(RunOne("return probe:pairs(params)"), CLuaValue::Table(parameters));
    const std::vector<CLuaValue> counted = Run("local n = 0 for _ in pairs(params) do n = n + 1 end return n");
    EXPECT_EQ(counted[0], CLuaValue::Number(2));

    const CLuaValue::StringMap none;
    // An empty map still adds a table, so the count stays 2; only a null pointer leaves the
    // parameter out.
    ASSERT_EQ(m_state.CallPath("game.hooks.onFrame", &m_self, &none, m_error), CLuaState::CALL_OK);
    EXPECT_EQ(RunOne("return count, next(params)"), CLuaValue::Number(2));
}

TEST_F(LuaBindingTest, DottedPathsThatLeadToNoFunction)
{
    Run("a = {b = {c = function() reached = (reached or 0) + 1 end}}\n"
        "num = {b = 5}\n"
        "yes = true\n"
        "fn = {b = function() end}\n"
        "tab = {b = {}}\n"
        "off = {b = false}\n"
        "str = 'text'\n"
        "meta = setmetatable({}, {__index = function(t, k) return function() reached = (reached or 0) + 100 end "
        "end})");
    struct Case
    {
        const char *path;
        CLuaState::CALL_RESULT result;
    };
    // Each dot-separated step must reach a table, and the last must reach a function; empty
    // segments, numbers, booleans, strings and tables at the end all give not found. meta.anything
    // is found through __index, so the walk is not raw.
    const Case cases[] = {
        {"a.b.c", CLuaState::CALL_OK},          {"meta.anything", CLuaState::CALL_OK},
        {"a.x.c", CLuaState::CALL_NOT_FOUND},   {"a.b.c.d", CLuaState::CALL_NOT_FOUND},
        {"num.b.c", CLuaState::CALL_NOT_FOUND}, {"yes.b", CLuaState::CALL_NOT_FOUND},
        {"fn.b.c", CLuaState::CALL_NOT_FOUND},  {"tab.b", CLuaState::CALL_NOT_FOUND},
        {"off.b", CLuaState::CALL_NOT_FOUND},   {"off.b.c", CLuaState::CALL_NOT_FOUND},
        {"str.b", CLuaState::CALL_NOT_FOUND},   {"", CLuaState::CALL_NOT_FOUND},
        {"a.", CLuaState::CALL_NOT_FOUND},      {"a..c", CLuaState::CALL_NOT_FOUND},
        {".a", CLuaState::CALL_NOT_FOUND},      {"missing", CLuaState::CALL_NOT_FOUND},
    };
    for (const Case &c : cases)
    {
        // Seeded with text so the check after the call proves a path that is not found, or a call
        // that succeeds, leaves the error argument untouched.
        std::string error = "earlier text";
        EXPECT_EQ(m_state.CallPath(c.path, &m_self, nullptr, error), c.result) << c.path << ": " << error;
        EXPECT_EQ(error, "earlier text") << c.path;
    }
    // a.b.c adds 1 and the function that meta's __index hands back adds 100; no other case ran any
    // code, so the total is 101.
    EXPECT_EQ(RunOne("return reached"), CLuaValue::Number(101));
}

TEST_F(LuaBindingTest, ErrorsInCalledFunctionsComeBackAsText)
{
    Run("function fails(lua) local x = nil; return x.field end\n"
        "function raises(lua, p) error('raised ' .. p.what) end\n"
        "function raisesTable() error({}) end\n"
        "function raisesNil() error() end\n"
        "function raisesNumber() error(42) end\n"
        "function raisesObject() error(setmetatable({}, {__tostring = function() return 'custom text' end})) end\n"
        "function raisesPlain() error('plain', 0) end\n"
        "guarded = setmetatable({}, {__index = function(t, k) error('no key ' .. k) end})");
    struct Case
    {
        const char *path;
        const char *message;
    };
    // Line numbers come from the chunk's name prefix; non-string error objects get a placeholder
    // text unless they have __tostring, and a number becomes its text. An __index that raises
    // while the path is walked is an error, not a not-found.
    const Case cases[] = {
        {"fails", "]:1: attempt to index local 'x' (a nil value)"},
        {"raises", "]:2: raised this"},
        {"raisesTable", "(error object is a table value)"},
        {"raisesNil", "(error object is a nil value)"},
        {"raisesNumber", "42"},
        {"raisesObject", "custom text"},
        {"raisesPlain", "plain"},
        {"guarded.key", "]:8: no key key"},
    };
    const CLuaValue::StringMap parameters = {{"what", "this"}};
    for (const Case &c : cases)
    {
        std::string error;
        // Every hook receives the parameter table, so raises can build 'raised this' from p.what.
        EXPECT_EQ(m_state.CallPath(c.path, &m_self, &parameters, error), CLuaState::CALL_ERROR) << c.path;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.path;
    }
    // The state is fine afterwards.
    EXPECT_EQ(RunOne("return 1 + 1"), CLuaValue::Number(2));
}

TEST_F(LuaBindingTest, FilterTableCallsAlwaysGetAParameterTable)
{
    ASSERT_FALSE(m_state.RunString(
        "filter = {\n"
        "  print = function(lua, p) seen = p; return p.data == '' end,\n"
        "  wait = function(lua, p) seen = p; return end,\n"
        "  zero = function(lua, p) return 0 end,\n"
        "  word = function(lua, p) return 'no' end,\n"
        "  self = function(lua, p) return rawequal(lua, probe) and type(p) == 'table' and next(p) == nil end,\n"
        "  boom = function(lua, p) error('filter broke') end,\n"
        "  notFunction = 7,\n"
        "}",
        m_error))
        << m_error;
    CLuaObject filter;
    ASSERT_FALSE(m_state.GetGlobal("filter", filter, m_error));
    EXPECT_EQ(filter.GetType(), CLuaValue::TABLE);
    EXPECT_TRUE(filter.IsTruthy());

    struct Case
    {
        const char *tag;
        CLuaValue::StringMap parameters;
        CLuaState::CALL_RESULT result;
        bool swallow;
    };
    // A truthy result sets swallow: 0 and 'no' are truthy in Lua, while returning nothing or false
    // leaves it false. The self case shows an empty map still arrives as an empty table.
    const Case cases[] = {
        {"print", {{"data", ""}}, CLuaState::CALL_OK, true},
        {"print", {{"data", "Hello"}}, CLuaState::CALL_OK, false},
        {"wait", {{"time", "500"}}, CLuaState::CALL_OK, false},
        {"zero", {}, CLuaState::CALL_OK, true},
        {"word", {}, CLuaState::CALL_OK, true},
        {"self", {}, CLuaState::CALL_OK, true},
        {"jump", {{"file", "a.iet"}}, CLuaState::CALL_NOT_FOUND, false},
        {"notFunction", {}, CLuaState::CALL_NOT_FOUND, false},
        {"boom", {}, CLuaState::CALL_ERROR, false},
    };
    for (const Case &c : cases)
    {
        // Started at the opposite of the expected value, so each case proves CallField wrote
        // swallow; not found and error write false.
        bool swallow = !c.swallow;
        std::string error;
        EXPECT_EQ(m_state.CallField(filter, c.tag, &m_self, &c.parameters, &swallow, error), c.result) << c.tag;
        EXPECT_EQ(swallow, c.swallow) << c.tag;
        if (c.result == CLuaState::CALL_ERROR)
        {
            EXPECT_THAT(error, HasSubstr(": filter broke"));
        }
    }
    // seen was last set by the wait filter, whose parameter table carried time.
    EXPECT_EQ(RunOne("return seen.time"), Str("500"));
}

TEST_F(LuaBindingTest, FiltersThatCannotBeIndexed)
{
    Run("asFunction = function() called = true return true end\n"
        "asNumber = 3\n"
        "guarded = setmetatable({}, {__index = function() error('guarded filter') end})");
    const CLuaValue::StringMap parameters;
    // A function, a number and an unset global are not tables to look up print in: not found,
    // swallow cleared, and asFunction is never called.
    for (const char *name : {"asFunction", "asNumber", "nothing"})
    {
        CLuaObject filter;
        ASSERT_FALSE(m_state.GetGlobal(name, filter, m_error));
        bool swallow = true;
        EXPECT_EQ(m_state.CallField(filter, "print", &m_self, &parameters, &swallow, m_error),
                  CLuaState::CALL_NOT_FOUND)
            << name;
        EXPECT_FALSE(swallow);
    }
    CLuaObject unset;
    EXPECT_EQ(unset.GetType(), CLuaValue::NIL);
    EXPECT_FALSE(unset.IsTruthy());
    // A default CLuaObject is nil and a null swallow pointer is accepted.
    EXPECT_EQ(m_state.CallField(unset, "print", &m_self, &parameters, nullptr, m_error), CLuaState::CALL_NOT_FOUND);
    EXPECT_TRUE(RunOne("return called").IsNil());

    CLuaObject guarded;
    ASSERT_FALSE(m_state.GetGlobal("guarded", guarded, m_error));
    std::string error;
    // Unlike argument reads, the field lookup here consults __index, so a raising metamethod gives
    // CALL_ERROR with its text.
    EXPECT_EQ(m_state.CallField(guarded, "print", &m_self, &parameters, nullptr, error), CLuaState::CALL_ERROR);
    EXPECT_THAT(error, HasSubstr("guarded filter"));
}

TEST_F(LuaBindingTest, ChunksReportCompileAndRunErrors)
{
    std::string error;
    EXPECT_TRUE(m_state.RunString("x = = 1", error));
    // RunString names the chunk after the code itself, cut with "..." at the first newline, as the
    // second message shows.
    EXPECT_EQ(error, "[string \"x = = 1\"]:1: unexpected symbol near '='");
    EXPECT_TRUE(m_state.RunString("local t = nil\nt.x = 1", error));
    EXPECT_EQ(error, "[string \"local t = nil...\"]:2: attempt to index local 't' (a nil value)");
    // A name that starts with '@' is shown as a file name without the '@'; any other name is shown
    // quoted as a string chunk.
    EXPECT_TRUE(m_state.RunChunk("\n\nerror('in file')", "@scripts/boot.lua", error));
    EXPECT_EQ(error, "scripts/boot.lua:3: in file");
    EXPECT_TRUE(m_state.RunChunk("return +", "boot.lua", error));
    EXPECT_THAT(error, StartsWith("[string \"boot.lua\"]:1:"));

    // Text up to its first NUL, as luaL_loadstring reads it; buffers are taken whole.
    EXPECT_EQ(RunOne(std::string("return 1\0error('after')", 23)), CLuaValue::Number(1));
    std::vector<CLuaValue> results;
    // RunChunk takes all 12 bytes, NUL included, and returns a three-byte string.
    EXPECT_FALSE(m_state.RunChunk(std::string("return 'a\0b'", 12), "@nul", error, &results)) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], CLuaValue::String(std::string("a\0b", 3)));
}

TEST_F(LuaBindingTest, AFailureSaysWhichCodeAndLineItsMessageNames)
{
    struct Case
    {
        const char *code;
        std::string source; // "" when the message names no place; "=" for the code itself
        int line;
    };
    const std::string functions = "\nfunction f() error('raised') end\nfunction blame() error('yours', 2) end\n";
    ASSERT_FALSE(m_state.RunString(functions, m_error)) << m_error;
    const Case cases[] = {
        {"local t = nil\nt.x = 1", "=", 2},
        {"x = = 1", "=", 1},
        {"\n\nlocal function open()\nif x then\nend", "=", 5},
        // The code that raised, wherever it was compiled; a function that blames its caller names the caller.
        {"f()", functions, 2},
        {"\nblame()", "=", 2},
        {"\nprobe:throw()", "=", 2},
        // Messages that name no place, or a place that is not where they come from.
        {"error({})", "", 0},
        {"error('no place', 0)", "", 0},
        {"error('[string \"...\"]:1: forged', 0)", "", 0},
    };
    for (const Case &c : cases)
    {
        std::string error;
        EXPECT_TRUE(m_state.RunString(c.code, error)) << c.code;
        const CLuaState::CErrorPlace &place = m_state.GetErrorPlace();
        // The error counts as naming a place only when a source was recorded and the message
        // starts with the recorded prefix; forged or placeless messages give no match.
        const bool named = place.source.empty() ? false : error.compare(0, place.prefix.size(), place.prefix) == 0;
        if (c.source.empty())
        {
            EXPECT_FALSE(named) << c.code << ": " << error;
            continue;
        }
        ASSERT_TRUE(named) << c.code << ": " << error;
        EXPECT_EQ(place.source, c.source == "=" ? c.code : c.source) << c.code;
        EXPECT_EQ(place.line, c.line) << c.code << ": " << error;
        // The prefix is everything up to and including the first ": ", such as "[string ...]:2: ".
        EXPECT_EQ(place.prefix, error.substr(0, error.find(": ") + 2)) << c.code;
    }
    // A named chunk keeps its name as the source; a call that succeeds leaves the last failure's place.
    std::string error;
    EXPECT_TRUE(m_state.RunChunk("\n\nerror('in file')", "@scripts/boot.lua", error));
    EXPECT_EQ(m_state.GetErrorPlace().source, "@scripts/boot.lua");
    EXPECT_EQ(m_state.GetErrorPlace().line, 3);
    EXPECT_TRUE(m_state.RunChunk("return +", "@scripts/bad.lua", error));
    EXPECT_EQ(m_state.GetErrorPlace().source, "@scripts/bad.lua");
    EXPECT_EQ(m_state.GetErrorPlace().prefix, "scripts/bad.lua:1: ");
    // A chunk that succeeds leaves the last failure's place in place, so the place must be read
    // right after the failing call.
    EXPECT_FALSE(m_state.RunString("return 1", error));
    EXPECT_EQ(m_state.GetErrorPlace().source, "@scripts/bad.lua");
}

TEST_F(LuaBindingTest, CallsNestThroughMethodsAndInnerErrorsStayInside)
{
    // outer calls inner and inner calls broken through probe:call; broken's error is caught inside
    // Call, so inner and outer finish normally.
    Run("function outer(lua) lua:call('inner'); outerDone = true end\n"
        "function inner(lua) innerRan = rawequal(lua, probe); lua:call('broken') end\n"
        "function broken() error('inner failure') end");
    ASSERT_EQ(m_state.CallPath("outer", &m_self, nullptr, m_error), CLuaState::CALL_OK) << m_error;
    EXPECT_EQ(RunOne("return innerRan"), CLuaValue::Boolean(true));
    EXPECT_EQ(RunOne("return outerDone"), CLuaValue::Boolean(true));
    EXPECT_THAT(m_probe.m_lastError, HasSubstr("inner failure"));
    // Exactly one call failed: broken's. The calls of inner and outer succeeded.
    EXPECT_EQ(m_probe.m_failedCalls, 1);

    // A method called inside a coroutine calls back on the main state and the coroutine goes on.
    Run("function fromCoroutine() coroutineCalled = coroutine.running() == nil end\n"
        "local co = coroutine.create(function() probe:call('fromCoroutine') coroutine.yield(1) return 2 end)\n"
        "local ok1, first = coroutine.resume(co)\n"
        "local ok2, second = coroutine.resume(co)\n"
        "coroutineResults = ok1 and ok2 and first == 1 and second == 2");
    EXPECT_EQ(RunOne("return coroutineCalled, coroutineResults"), CLuaValue::Boolean(true));
    EXPECT_EQ(Run("return coroutineResults")[0], CLuaValue::Boolean(true));

    // Endless recursion through the engine ends in a Lua error at some depth, never a crash.
    Run("function again(lua) depth = (depth or 0) + 1; lua:call('again') end");
    // Each level's error is caught by the Call below it, so the outermost call still returns OK;
    // the stack overflow text is what the deepest failure stored.
    EXPECT_EQ(m_state.CallPath("again", &m_self, nullptr, m_error), CLuaState::CALL_OK);
    EXPECT_THAT(m_probe.m_lastError, HasSubstr("stack overflow"));
    EXPECT_GT(RunOne("return depth").GetNumber(), 10);
}

TEST_F(LuaBindingTest, ReferencesKeepValuesAliveUntilReleased)
{
    // A weak-valued table shows whether the value is still alive: its entry disappears once
    // nothing else refers to the table.
    Run("weak = setmetatable({}, {__mode = 'v'})\n"
        "function remember(lua) local t = {} weak[1] = t lua:keep(t) end");
    ASSERT_EQ(m_state.CallPath("remember", &m_self, nullptr, m_error), CLuaState::CALL_OK);
    EXPECT_EQ(m_probe.m_kept.GetType(), CLuaValue::TABLE);
    Run("collectgarbage()");
    EXPECT_EQ(RunOne("return type(weak[1])"), Str("table"));

    // Moving hands the reference over: the source becomes nil, and the value survives a collection
    // until the moved reference is released.
    CLuaObject moved = std::move(m_probe.m_kept);
    EXPECT_EQ(m_probe.m_kept.GetType(), CLuaValue::NIL);
    Run("collectgarbage()");
    EXPECT_EQ(RunOne("return type(weak[1])"), Str("table"));
    moved.Release();
    Run("collectgarbage()");
    EXPECT_EQ(RunOne("return type(weak[1])"), Str("nil"));

    // Kept from inside a coroutine that is gone by the time the value is used and released.
    Run("local co = coroutine.create(function() probe:keep(function(lua, p) return p.x == '1' end) end)\n"
        "coroutine.resume(co)\nco = nil\ncollectgarbage()");
    Run("collectgarbage()");
    ASSERT_EQ(m_probe.m_kept.GetType(), CLuaValue::OTHER);
    Run("holder = {}");
    CLuaObject holder;
    ASSERT_FALSE(m_state.GetGlobal("holder", holder, m_error));
    // holder was fetched before f was added, so the object refers to the table itself and sees
    // later changes; the boolean receives the filter's truthy result.
    Run("function holder.f(lua, p) return p.x == '1' end");
    const CLuaValue::StringMap parameters = {{"x", "1"}};
    bool result = false;
    EXPECT_EQ(m_state.CallField(holder, "f", &m_self, &parameters, &result, m_error), CLuaState::CALL_OK);
    EXPECT_TRUE(result);
    m_probe.m_kept.Release();
}

TEST_F(LuaBindingTest, FinalizersThatRaiseNeverEscape)
{
    // A userdata whose finalizer raises: a collection step may run it at any allocation, inside a method's
    // result push or an engine call's parameter table.
    Run("function litter(n) for i = 1, n do local p = newproxy(true) getmetatable(p).__gc = function() "
        "error('finalizer raised') end end end\n"
        "function work(lua, p) litter(50) return true end\n"
        "filter = {print = work}");
    CLuaObject filter;
    ASSERT_FALSE(m_state.GetGlobal("filter", filter, m_error));
    const CLuaValue::StringMap parameters = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    int failures = 0;
    // Two hundred rounds of both kinds of call; any failure must be a Lua error carrying the
    // finalizer's text, never an escape from the call.
    for (int i = 0; i < 200; ++i)
    {
        std::string error;
        bool swallow = false;
        if (m_state.CallField(filter, "print", &m_self, &parameters, &swallow, error) == CLuaState::CALL_ERROR)
        {
            EXPECT_THAT(error, HasSubstr("finalizer raised"));
            ++failures;
        }
        std::vector<CLuaValue> results;
        if (m_state.RunString("litter(50) local r = {probe:nested()} return #r", error, &results))
        {
            EXPECT_THAT(error, HasSubstr("finalizer raised"));
            ++failures;
        }
    }
    // At least one finalizer error must surface, and the state must still work afterwards.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(RunOne("return probe:echo('alive')"), Str("alive"));
}

TEST(LuaStateTest, ClosedStateRefusesWork)
{
    CLuaState state;
    std::string error;
    EXPECT_FALSE(state.IsOpen());
    // Work on a state that is not open fails with text rather than crashing; CallPath takes a null
    // object here.
    EXPECT_TRUE(state.RunString("return 1", error));
    EXPECT_EQ(error, "the Lua state is not open");
    EXPECT_EQ(state.CallPath("f", nullptr, nullptr, error), CLuaState::CALL_ERROR);
    ASSERT_FALSE(state.Open(error)) << error;
    // The standard libraries are there.
    std::vector<CLuaValue> results;
    // setfenv is among the eight checked names along with the library tables; each must be
    // something other than nil.
    ASSERT_FALSE(state.RunString("return type(package), type(table.insert), type(io.open), type(os.time), "
                                 "type(string.format), type(math.floor), type(debug.traceback), type(setfenv)",
                                 error, &results))
        << error;
    for (const CLuaValue &value : results)
    {
        EXPECT_NE(value, CLuaValue::String("nil"));
    }
    EXPECT_EQ(results.size(), 8u);
}

TEST(LuaStateTest, BlocksOfEverySizeKeepTheirContentsWhileTheyGrowAndShrink)
{
    CLuaState state;
    std::string error;
    ASSERT_FALSE(state.Open(error)) << error;
    // Strings of every length around the small-block limit, tables grown past it and emptied again (their
    // parts are reallocated in both directions), all collected and made again several times.
    std::vector<CLuaValue> results;
    // Each string's length is n plus one plus the digits of n, with the first character checked
    // too; a mismatch returns the damaged index.
    ASSERT_FALSE(state.RunString(R"(
        local kept = {}
        for round = 1, 3 do
            local t = {}
            for n = 0, 700 do
                t[n] = string.rep(string.char(65 + n % 26), n) .. '#' .. n
                local grow = {}
                for i = 1, n % 40 do grow[i] = i end
                for i = 1, n % 40 do grow[i] = nil end
                grow.x = n
                kept[n % 7] = grow
            end
            collectgarbage()
            for n = 0, 700 do
                local s = t[n]
                if #s ~= n + 1 + #tostring(n) or s:sub(1, 1) ~= (n > 0 and string.char(65 + n % 26) or '#')
                    or s:sub(-#tostring(n)) ~= tostring(n) then
                    return 'damaged at ' .. n
                end
            end
            t = nil
            collectgarbage()
        end
        return 'ok', kept[3].x)",
                                 error, &results))
        << error;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], CLuaValue::String("ok"));
    // kept holds the last grow for each n % 7; the last n up to 700 with remainder 3 is 696, since
    // 700 has remainder 0.
    EXPECT_EQ(results[1], CLuaValue::Number(696));
}

// While the engine closes (the quit's request lowered as the close honours it), code that a call of the close runs
// on (a save hook) is stopped as after a quit, once it has run a second: caught by pcall or not. A short call runs to
// its end.
TEST(LuaStateTest, TheCloseStopsACallThatRunsOn)
{
    CLuaState state;
    std::string error;
    ASSERT_FALSE(state.Open(error)) << error;
    // Only closing is raised here, not the quit request, so the stop comes from the close alone.
    platform::SetQuitRequested(false);
    platform::SetClosing(true);
    // The second loop catches each stop with pcall and loops again; it must still end with the
    // quit text.
    for (const char *loop : {"while true do end", "while true do pcall(function() while true do end end) end"})
    {
        EXPECT_TRUE(state.RunString(loop, error)) << loop;
        EXPECT_THAT(error, HasSubstr("stopped: the player quit")) << loop;
    }
    std::vector<CLuaValue> results;
    // A short loop of 100000 additions finishes and returns its count although closing is still
    // set.
    EXPECT_FALSE(state.RunString("local n = 0 for i = 1, 100000 do n = n + 1 end return n", error, &results)) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], CLuaValue::Number(100000));
    platform::SetClosing(false);
}

// The player's quit stops code that catches the stop and goes on: every way a script can catch an error.
TEST(LuaStateTest, AQuitStopsCodeThatCatchesTheStop)
{
    CLuaState state;
    std::string error;
    ASSERT_FALSE(state.Open(error)) << error;
    // Each loop catches errors in another way: pcall, pcall of error, xpcall with a handler,
    // nested pcall, pcall inside a coroutine and inside a wrapped coroutine.
    const char *const loops[] = {
        "while true do pcall(function() while true do end end) end",
        "while true do pcall(error, 'again') end",
        "while true do xpcall(function() while true do end end, function(e) return e end) end",
        "while true do pcall(function() while true do pcall(function() while true do end end) end end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do pcall(string.rep, 'x', 1) end "
        "end)) end",
        "local f = coroutine.wrap(function() while true do pcall(function() while true do end end) "
        "coroutine.yield() end end) while true do pcall(f) end",
    };
    for (const char *loop : loops)
    {
        // Raised before the chunk starts, as a signal would be while it runs: the chunk stops either way.
        platform::SetQuitRequested(true);
        EXPECT_TRUE(state.RunString(loop, error)) << loop;
        EXPECT_THAT(error, HasSubstr("stopped: the player quit")) << loop;
        platform::SetQuitRequested(false);
        // The state works on at its usual pace once the request is gone.
        std::vector<CLuaValue> results;
        // One hundred thousand caught errors must all run once the request is lowered, so no stop
        // lingers after the quit is cleared.
        ASSERT_FALSE(state.RunString("local n = 0 for i = 1, 100000 do n = n + (pcall(error) and 0 or 1) end "
                                     "return n",
                                     error, &results))
            << loop << ": " << error;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], CLuaValue::Number(100000));
    }
}
