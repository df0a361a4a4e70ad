// The engine's own small binding to Lua 5.1: a state with the standard libraries, C++ classes registered as
// Lua classes, C++ objects handed to Lua as instances, references to Lua values, and calls into Lua that
// never let a Lua error escape. Lua's own headers stay in the .cpp; this header only names lua_State.
//
// Errors: Lua raises errors with longjmp. Every call from C++ into Lua goes through a protected call here,
// so no Lua error reaches the panic handler; methods called from Lua run with their arguments already
// read and push their results only after they return, and a C++ exception thrown by a method becomes a Lua
// error at the call. Only running out of memory can still unwind through a method's frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace tavmere
{

class CLuaAllocator;
class CLuaWatchdog;
class CLuaState;

// A Lua value copied into C++: what methods read from their arguments and hand back as results.
class CLuaValue
{
public:
    // OTHER is a function, userdata, thread or light userdata: only its type name is kept.
    enum TYPE
    {
        NIL,
        BOOLEAN,
        NUMBER,
        STRING,
        TABLE,
        OTHER,
    };
    using Entry = std::pair<CLuaValue, CLuaValue>;
    using StringMap = std::map<std::string, std::string>;

    CLuaValue() = default;
    static CLuaValue Boolean(bool value);
    static CLuaValue Number(double value);
    static CLuaValue String(std::string value);
    static CLuaValue Table();
    // A table with every pair as a string key and a string value.
    static CLuaValue Table(const StringMap &entries);
    static CLuaValue Other(std::string typeName);

    TYPE GetType() const { return m_type; }
    bool IsNil() const { return m_type == NIL; }
    bool GetBoolean() const { return m_boolean; }
    double GetNumber() const { return m_number; }
    // The bytes of a string, or the type name of an OTHER value.
    const std::string &GetString() const { return m_text; }

    // Table entries in the order they were set; pushed into Lua in that order (a later equal key wins).
    const std::vector<Entry> &GetEntries() const { return m_entries; }
    CLuaValue &Set(CLuaValue key, CLuaValue value);
    CLuaValue &Set(const std::string &key, CLuaValue value);
    CLuaValue &Set(double key, CLuaValue value);
    // The value of the first entry whose key is the string, or null.
    const CLuaValue *Find(const std::string &key) const;

    // Same type and value; tables compare their entries in any order.
    bool operator==(const CLuaValue &other) const;
    bool operator!=(const CLuaValue &other) const { return !(*this == other); }

private:
    CLuaValue(TYPE type, std::string text);

    TYPE m_type = NIL;
    bool m_boolean = false;
    double m_number = 0;
    std::string m_text;
    std::vector<Entry> m_entries;
};

// A number as the engine takes integers from scripts (keys, statuses, block indexes): truncated toward zero
// and held at the ends of the 32-bit range; NaN gives 0.
int32_t LuaNumberToInt32(double value);

// Keeps a Lua value alive in the registry until released. Move-only. It must be released before its
// state is closed (declare it after the CLuaState that owns the state, so it is destroyed first).
class CLuaObject
{
public:
    CLuaObject() = default;
    ~CLuaObject() { Release(); }
    CLuaObject(CLuaObject &&other) noexcept;
    CLuaObject &operator=(CLuaObject &&other) noexcept;
    CLuaObject(const CLuaObject &) = delete;
    CLuaObject &operator=(const CLuaObject &) = delete;

    // Back to nil; the value may then be collected.
    void Release();
    // NIL when unset. The type never changes while the reference is held.
    CLuaValue::TYPE GetType() const { return m_type; }
    // Neither nil nor false.
    bool IsTruthy() const { return m_truthy; }

    // Pushes the value (nil when unset) onto the stack of the thread; the caller has made room for it.
    void Push(lua_State *thread) const;
    // References the value at the stack index of the thread. Only inside a protected call (it may
    // allocate); main is the state's main thread, which outlives the thread the value was read on.
    static CLuaObject FromStack(lua_State *thread, int index, lua_State *main);

private:
    lua_State *m_state = nullptr;
    int m_reference = -2; // LUA_NOREF
    CLuaValue::TYPE m_type = CLuaValue::NIL;
    bool m_truthy = false;
};

// The arguments and results of one method call from Lua. Argument 1 is the first one after the object
// (the method-call syntax obj:name(a, b) gives a as 1). Missing arguments read as nil. Reading never runs
// Lua code: tables are read raw, without metamethods, and a getter only succeeds for its own Lua type.
class CLuaCall
{
public:
    CLuaCall(lua_State *thread, int firstArgument, int count);
    CLuaCall(const CLuaCall &) = delete;
    CLuaCall &operator=(const CLuaCall &) = delete;

    int GetCount() const { return m_count; }
    CLuaValue::TYPE GetType(int argument) const;
    bool GetString(int argument, std::string &out) const;
    bool GetNumber(int argument, double &out) const;
    // A number converted with LuaNumberToInt32.
    bool GetInteger(int argument, int32_t &out) const;
    // A string-keyed table: every entry whose key and value are both strings (out is cleared first).
    bool GetStringMap(int argument, CLuaValue::StringMap &out) const;
    // Any value; a table comes with its entries one level deep (nested tables come back without entries).
    // Strings longer than stringLimit come back as values of no type the engine uses, and are not copied.
    bool GetValue(int argument, CLuaValue &out, size_t stringLimit = SIZE_MAX) const;
    // The raw value of a table argument's string key (nested tables again without entries).
    bool GetField(int argument, const char *key, CLuaValue &out) const;
    // A reference to any value (nil included); the engine keeps callbacks this way.
    CLuaObject GetObject(int argument) const;
    // Whether the argument is a string longer than limit bytes, or a table with such a string under a string key
    // (key says which), found without copying any of them; length is that string's.
    bool FindLongString(int argument, size_t limit, std::string &key, size_t &length) const;

    // Results are handed to Lua in this order once the method has returned.
    void Return(CLuaValue value) { m_results.push_back(std::move(value)); }
    const std::vector<CLuaValue> &GetResults() const { return m_results; }

    // The thread the call runs on (a coroutine's thread inside a coroutine).
    lua_State *GetThread() const { return m_thread; }
    // The Lua code that made the call: the source of the nearest Lua function up the stack (a chunk's name, or the
    // text of a chunk run from a string; valid while the call runs) and its current line. False when none is near.
    bool GetCallerPlace(const char *&source, int &line) const;

private:
    int StackIndex(int argument) const;

    lua_State *m_thread;
    int m_first;
    int m_count;
    std::vector<CLuaValue> m_results;
};

// One Lua state owned by the engine.
class CLuaState
{
public:
    enum CALL_RESULT
    {
        CALL_OK = 0,
        // The name led to no function (the error text is left as it was, for the caller's own text).
        CALL_NOT_FOUND = 1,
        // Lua raised an error; the error text holds its message.
        CALL_ERROR = 2,
    };
    using StringMap = CLuaValue::StringMap;
    // A C function run under protection (lua_CFunction).
    using Body = int (*)(lua_State *thread);

    CLuaState() = default;
    ~CLuaState() { Close(); }
    CLuaState(const CLuaState &) = delete;
    CLuaState &operator=(const CLuaState &) = delete;

    // A new state with the standard libraries (base, package, table, io, os, string, math, debug). True on
    // failure, with the reason in error.
    bool Open(std::string &error);
    // Closes the state; every value is released and every object Lua owns is destroyed.
    void Close();
    bool IsOpen() const { return m_state != nullptr; }
    lua_State *Get() const { return m_state; }

    // Runs a library opener (luaopen_* style) under protection. True on failure.
    bool OpenLibrary(Body open, std::string &error);

    // Runs body(thread) under protection, with context as a light userdata at stack index 1. Errors are
    // turned into text by the same message handler as every other call. True on failure.
    bool Protect(Body body, void *context, std::string &error);

    // Compiles text as luaL_loadstring does (up to its first NUL, the text as its own chunk name) and runs it
    // with no arguments. True on failure, with the compile or run error.
    bool RunString(const std::string &text, std::string &error, std::vector<CLuaValue> *results = nullptr);
    // Compiles a buffer under a chunk name ("@name" shows as name:line in messages, anything else as
    // [string "name"]:line) and runs it with no arguments. True on failure.
    bool RunChunk(const std::string &data, const std::string &chunkName, std::string &error,
                  std::vector<CLuaValue> *results = nullptr);

    // Finds a function by a dotted path from the global table ("game.hooks.onFrame") and calls it with self
    // first (when given) and then a table of the parameters (when given, even empty). Results are
    // discarded. A step that gives nil or false, a value that cannot be indexed on the way (a number, a
    // function, true), or an end that is not a function: CALL_NOT_FOUND. Indexing honours __index.
    CALL_RESULT CallPath(const std::string &path, const CLuaObject *self, const StringMap *parameters,
                         std::string &error);
    // Indexes container with key (honouring __index) and calls the function found there the same way;
    // result (when given) receives whether its first result is neither nil nor false. A container that
    // cannot be indexed, or a key that gives no function: CALL_NOT_FOUND.
    CALL_RESULT CallField(const CLuaObject &container, const std::string &key, const CLuaObject *self,
                          const StringMap *parameters, bool *result, std::string &error);

    // A reference to a global value (raw lookup). True on failure.
    bool GetGlobal(const std::string &name, CLuaObject &out, std::string &error);

    // Where the message of a failed call places the error, when it begins with the "chunk:line: " of Lua code: the
    // source of that code (a chunk's name, or the text of a chunk run from a string), the line in it, and the
    // prefix itself. Kept until the next failure; a message without such a place leaves an empty source. A failure
    // that no message handler sees (memory ran out) leaves the place as it was: it is the message's own only when
    // the message begins with the prefix.
    struct CErrorPlace
    {
        std::string source;
        int line = 0;
        std::string prefix;
    };
    const CErrorPlace &GetErrorPlace() const { return m_errorPlace; }
    // Whether the last chunk that failed did not compile (its code never ran).
    bool LastChunkDidNotCompile() const { return m_chunkDidNotCompile; }

    // Told (with the threshold) from inside Lua code that has run for the threshold without returning to the engine
    // (counted from the outermost call), once per such call. The code is only looked at, every few thousand
    // instructions: it runs on as before. The listener must not call into Lua.
    using SlowCallListener = std::function<void(uint64_t milliseconds)>;
    void WatchSlowCalls(uint32_t thresholdMilliseconds, SlowCallListener listener);

    // What the instruction hook reads of the calls under way (kept in the registry of the state).
    struct CWatch
    {
        int depth = 0;
        uint64_t started = 0; // microseconds
        bool told = false;
        uint64_t threshold = 0; // microseconds; 0: never told
        SlowCallListener listener;
        // Counts the stops of code that ran on past a quit.
        uint32_t quitStops = 0;
        // The thread that watches the calls from outside (not owned; none in most tests).
        CLuaWatchdog *watchdog = nullptr;
    };
    uint32_t GetQuitStops() const { return m_watch.quitStops; }
    // The outermost calls are told to it, and the instruction hook tells it where Lua code runs.
    void SetWatchdog(CLuaWatchdog *watchdog) { m_watch.watchdog = watchdog; }

private:
    lua_State *m_state = nullptr;
    // The state's memory (owned; it outlives the state).
    CLuaAllocator *m_allocator = nullptr;
    int m_handler = -2;    // registry reference of the message handler
    int m_dispatcher = -2; // registry reference of the function that runs a Body
    // Filled by the message handler (whose upvalue points here) and by a chunk that does not compile.
    CErrorPlace m_errorPlace;
    bool m_chunkDidNotCompile = false;
    CWatch m_watch;
};

// What the binding needs to know about a registered C++ class (one per class, see TLuaClass).
struct CLuaClassInfo
{
    void *(*create)();
    void (*destroy)(void *object);
    void (*invoke)(void *object, const void *method, CLuaCall &call);
};

struct CLuaMethodEntry
{
    const char *name;
    const void *method; // a pointer to the member-function pointer
    size_t size;
};

bool RegisterLuaClass(CLuaState &state, const CLuaClassInfo &info, const char *name, const CLuaMethodEntry *methods,
                      size_t count, std::string &error);
bool WrapLuaObject(CLuaState &state, const CLuaClassInfo &info, void *object, CLuaObject &out, std::string &error);

// A C++ class seen from Lua. The global of the class's name is a table of its methods; calling it builds a
// new T with its default constructor, which Lua owns and deletes when collected or when the state closes.
// Instances are userdata whose metatable hides itself (getmetatable gives the class name), indexes the
// methods and prints as "Name: 0x...". A method is called as obj:name(...); called on anything else it
// raises a Lua error naming the method. Method signature: void T::name(CLuaCall &call).
template <class T> class TLuaClass
{
public:
    using Method = void (T::*)(CLuaCall &call);
    struct CMethod
    {
        const char *name;
        Method method;
    };

    // Registers the class as the global name with the methods, in this order. True on failure.
    static bool Register(CLuaState &state, const char *name, const std::vector<CMethod> &methods, std::string &error)
    {
        std::vector<CLuaMethodEntry> entries;
        entries.reserve(methods.size());
        for (const CMethod &method : methods)
        {
            entries.push_back({method.name, &method.method, sizeof(Method)});
        }
        return RegisterLuaClass(state, Info(), name, entries.data(), entries.size(), error);
    }

    // An instance that stands for an existing object, which Lua never deletes: the object must outlive
    // every use from Lua (the engine's own objects live as long as the state). True on failure.
    static bool Wrap(CLuaState &state, T *object, CLuaObject &out, std::string &error)
    {
        return WrapLuaObject(state, Info(), object, out, error);
    }

    static const CLuaClassInfo &Info()
    {
        static const CLuaClassInfo info = {&Create, &Destroy, &Invoke};
        return info;
    }

private:
    static_assert(sizeof(Method) <= 32, "member-function pointer larger than the binding's slot");

    static void *Create() { return new T(); }
    static void Destroy(void *object) { delete static_cast<T *>(object); }
    static void Invoke(void *object, const void *method, CLuaCall &call)
    {
        Method target;
        std::memcpy(&target, method, sizeof(Method));
        (static_cast<T *>(object)->*target)(call);
    }
};

} // namespace tavmere
