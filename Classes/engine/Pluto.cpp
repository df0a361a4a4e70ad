// "pluto" persist and unpersist (the byte format is described in Pluto.h). Both run as Lua C functions and
// report every failure with luaL_error, so they hold no C++ objects: the output grows in a userdata kept
// on the stack, and the bookkeeping of seen tables lives in Lua tables.
#include "engine/Pluto.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tavmere
{

namespace
{

// The four bytes that open every persisted string. Unpersist compares them with memcmp before it
// reads the version byte that follows.
const char MAGIC[4] = {'T', 'V', 'P', 'L'};
const unsigned char VERSION = 1;
// The magic bytes plus the one version byte, so the first value starts at byte 5.
const size_t HEADER_SIZE = 5;

// One of these bytes opens each value. PutValue and GetValue must agree on every number here,
// since these numbers are the byte format itself.
enum TAG : unsigned char
{
    TAG_NIL = 0,
    TAG_FALSE = 1,
    TAG_TRUE = 2,
    TAG_NUMBER = 3,
    TAG_STRING = 4,
    TAG_TABLE = 5,
    TAG_REFERENCE = 6,
    TAG_PERMANENT = 7,
};

// Fixed stack slots of both functions.
const int PERMS = 1;
// Both functions call lua_settop(2) and then lua_newtable, so slot 2 holds the value or data
// argument and slot 3 holds this bookkeeping table.
const int TABLES = 3; // persist: table -> number; unpersist: number -> table
// Reserve moves each larger userdata into this slot with lua_replace. The output lives only as
// long as the stack holds it, and the collector frees it after Persist returns.
const int BUFFER = 4; // persist only

// ---- persist

struct CWriter
{
    // data points into the userdata in BUFFER, length counts the bytes written, and capacity is
    // that userdata's size. tables counts the tables numbered so far; it is a double because it is
    // pushed as a Lua number.
    lua_State *thread;
    unsigned char *data;
    size_t length;
    size_t capacity;
    double tables;
};

// Makes room for at least `more` bytes. It doubles the capacity, or takes twice the needed length
// when doubling is not enough. Example: capacity 256, length 250, more 10 gives 512. luaL_error
// never returns, so nothing after the size check runs once that check fails.
void Reserve(CWriter &w, size_t more)
{
    if (w.capacity - w.length >= more)
    {
        return;
    }
    if (more > (SIZE_MAX - w.length) / 2)
    {
        luaL_error(w.thread, "pluto.persist: the data grows too large");
    }
    size_t capacity = w.capacity * 2;
    if (capacity < w.length + more)
    {
        capacity = (w.length + more) * 2;
    }
    // The old buffer stays referenced in its slot until the copy is made.
    unsigned char *data = static_cast<unsigned char *>(lua_newuserdata(w.thread, capacity));
    if (w.length != 0)
    {
        std::memcpy(data, w.data, w.length);
    }
    // lua_replace pops the new userdata into BUFFER and drops the old one. From here on only the
    // new pointer may be used.
    lua_replace(w.thread, BUFFER);
    w.data = data;
    w.capacity = capacity;
}

void PutByte(CWriter &w, unsigned char byte)
{
    Reserve(w, 1);
    w.data[w.length++] = byte;
}

// Unsigned LEB128: seven bits per byte, lowest bits first, with the high bit set while more bytes
// follow. Example: 300 is written as 0xAC 0x02. Zero still writes one 0x00 byte because of the
// do-while. Ten bytes are reserved because 64 bits need at most ten groups of seven.
void PutCount(CWriter &w, uint64_t value)
{
    Reserve(w, 10);
    do
    {
        unsigned char byte = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        if (value != 0)
        {
            byte |= 0x80;
        }
        w.data[w.length++] = byte;
    } while (value != 0);
}

// The double's bits are copied out with memcpy and written lowest byte first, so the output is the
// same on hosts of either byte order.
void PutNumber(CWriter &w, double number)
{
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof(bits));
    Reserve(w, 8);
    for (int i = 0; i < 8; ++i)
    {
        w.data[w.length++] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

// A length count, then the raw bytes. A zero-length string is just the single count byte 0x00.
void PutBytes(CWriter &w, const char *bytes, size_t length)
{
    PutCount(w, length);
    Reserve(w, length);
    if (length != 0)
    {
        std::memcpy(w.data + w.length, bytes, length);
    }
    w.length += length;
}

// Booleans, numbers and strings: the values that can stand for themselves and be permanent keys.
bool PutPrimitive(CWriter &w, int index)
{
    // Other types return false with nothing written, so PutValue can try a table next and
    // PutPermanent can reject a bad key.
    switch (lua_type(w.thread, index))
    {
    case LUA_TBOOLEAN:
        PutByte(w, lua_toboolean(w.thread, index) ? TAG_TRUE : TAG_FALSE);
        return true;
    case LUA_TNUMBER:
        PutByte(w, TAG_NUMBER);
        PutNumber(w, lua_tonumber(w.thread, index));
        return true;
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char *text = lua_tolstring(w.thread, index, &length);
        PutByte(w, TAG_STRING);
        PutBytes(w, text, length);
        return true;
    }
    default:
        return false;
    }
}

// True only for an integral number from 1 to count. Example with count 3: the key 2 is true, while
// 2.5 and 4 are false. These keys were already written in the array part.
bool IsArrayKey(lua_State *thread, int index, size_t count)
{
    if (lua_type(thread, index) != LUA_TNUMBER)
    {
        return false;
    }
    const double key = lua_tonumber(thread, index);
    return key >= 1 && key <= static_cast<double>(count) && key == std::floor(key);
}

void PutValue(CWriter &w, int index, int depth);

// A table already numbered in TABLES is written only as a reference to its number. That is how
// shared tables and cycles come back as the same table.
void PutTable(CWriter &w, int index, int depth)
{
    lua_State *thread = w.thread;
    lua_pushvalue(thread, index);
    lua_rawget(thread, TABLES);
    if (!lua_isnil(thread, -1))
    {
        const double number = lua_tonumber(thread, -1);
        lua_pop(thread, 1);
        PutByte(w, TAG_REFERENCE);
        PutCount(w, static_cast<uint64_t>(number));
        return;
    }
    lua_pop(thread, 1);
    // Depth is checked only for tables not yet written, since a reference does not recurse.
    if (depth >= PLUTO_MAX_DEPTH)
    {
        luaL_error(thread, "pluto.persist: tables nested deeper than %d levels", PLUTO_MAX_DEPTH);
    }
    // The number is set before the contents are written. A cycle back to this table therefore
    // finds its number and writes a reference instead of recursing forever.
    w.tables += 1;
    lua_pushvalue(thread, index);
    lua_pushnumber(thread, w.tables);
    lua_rawset(thread, TABLES);

    // Counts consecutive non-nil values from 1 with raw access, so __index is never run. The cap
    // keeps every index within lua_rawgeti's int.
    size_t arrayCount = 0;
    for (;;)
    {
        if (arrayCount >= INT32_MAX - 1)
        {
            break;
        }
        lua_rawgeti(thread, index, static_cast<int>(arrayCount + 1));
        const bool end = lua_isnil(thread, -1);
        lua_pop(thread, 1);
        if (end)
        {
            break;
        }
        ++arrayCount;
    }
    // Counts every key. The value is popped and the key is kept for the next lua_next.
    size_t total = 0;
    lua_pushnil(thread);
    while (lua_next(thread, index) != 0)
    {
        lua_pop(thread, 1);
        ++total;
    }
    if (total < arrayCount)
    {
        luaL_error(thread, "pluto.persist: a table changed while it was being written");
    }
    // The number of keys outside 1..arrayCount, written as the number of pairs to follow.
    const size_t hashCount = total - arrayCount;
    PutByte(w, TAG_TABLE);
    PutCount(w, arrayCount);
    PutCount(w, hashCount);
    // Each array value is pushed, written from its absolute index, and popped, so the stack does
    // not grow across the loop.
    for (size_t i = 1; i <= arrayCount; ++i)
    {
        lua_rawgeti(thread, index, static_cast<int>(i));
        PutValue(w, lua_gettop(thread), depth + 1);
        lua_pop(thread, 1);
    }
    // Lua finalizers may run during the walk (any allocation can collect) and could change the table;
    // the counts written above must still hold, or the data would be wrong.
    size_t written = 0;
    lua_pushnil(thread);
    while (lua_next(thread, index) != 0)
    {
        // The value is on top and its key is just below it.
        const int value = lua_gettop(thread);
        if (!IsArrayKey(thread, value - 1, arrayCount))
        {
            // Counting against hashCount keeps the bytes in agreement with the counts already
            // written. One pair more than counted stops the write.
            if (++written > hashCount)
            {
                luaL_error(thread, "pluto.persist: a table changed while it was being written");
            }
            PutValue(w, value - 1, depth + 1);
            PutValue(w, value, depth + 1);
        }
        lua_pop(thread, 1);
    }
    // Fewer pairs than counted would also leave data the reader cannot parse.
    if (written != hashCount)
    {
        luaL_error(thread, "pluto.persist: a table changed while it was being written");
    }
    // lua_getmetatable gets the raw metatable, so __metatable does not hide it. It is written as
    // any other value, and nil is written when there is none.
    if (lua_getmetatable(thread, index))
    {
        PutValue(w, lua_gettop(thread), depth + 1);
        lua_pop(thread, 1);
    }
    else
    {
        PutByte(w, TAG_NIL);
    }
}

// Writes the value at the (absolute) index.
void PutValue(CWriter &w, int index, int depth)
{
    lua_State *thread = w.thread;
    // A nil key finds nothing in a table, so nil skips the perms lookup and is written directly.
    if (lua_isnil(thread, index))
    {
        PutByte(w, TAG_NIL);
        return;
    }
    // Leaves room for the values pushed here and in PutTable before the next level of recursion.
    luaL_checkstack(thread, 6, "pluto.persist: tables nested too deeply");
    // The perms lookup is raw, so perms' __index is never used. Every value is checked, so a
    // string or table that is a key of perms is written as permanent too.
    lua_pushvalue(thread, index);
    lua_rawget(thread, PERMS);
    if (!lua_isnil(thread, -1))
    {
        PutByte(w, TAG_PERMANENT);
        // The permanent key follows TAG_PERMANENT as an ordinary primitive value, and GetPermanent
        // reads it back the same way.
        if (!PutPrimitive(w, lua_gettop(thread)))
        {
            luaL_error(thread,
                       "pluto.persist: the permanent key of a %s value is a %s (a boolean, number or string "
                       "is needed)",
                       luaL_typename(thread, index), luaL_typename(thread, -1));
        }
        lua_pop(thread, 1);
        return;
    }
    lua_pop(thread, 1);
    // Primitives stand for themselves and tables go to PutTable. Any other type reaches the error
    // below unless perms named it.
    if (PutPrimitive(w, index))
    {
        return;
    }
    if (lua_type(thread, index) == LUA_TTABLE)
    {
        PutTable(w, index, depth);
        return;
    }
    luaL_error(thread,
               "pluto.persist: cannot persist a %s value (only nil, booleans, numbers, strings and tables; other "
               "values must be found in perms)",
               luaL_typename(thread, index));
}

int Persist(lua_State *thread)
{
    // lua_settop(2) makes a missing value argument nil, so the slot numbers PERMS, TABLES and
    // BUFFER always hold.
    luaL_checktype(thread, 1, LUA_TTABLE);
    lua_settop(thread, 2);
    lua_newtable(thread);
    CWriter w = {thread, nullptr, 0, 0, 0};
    // A nil placeholder in slot 4 that the first Reserve replaces.
    lua_pushnil(thread); // BUFFER, replaced by the first Reserve
    // With capacity 0, doubling gives 0, so Reserve takes (0 + 256) * 2 = 512 bytes. The Reserve
    // for the header then returns at once.
    Reserve(w, 256);
    Reserve(w, HEADER_SIZE);
    std::memcpy(w.data, MAGIC, sizeof(MAGIC));
    w.data[4] = VERSION;
    w.length = HEADER_SIZE;
    PutValue(w, 2, 0);
    // lua_pushlstring copies the bytes into a Lua string, which is the one value returned.
    lua_pushlstring(thread, reinterpret_cast<const char *>(w.data), w.length);
    return 1;
}

// ---- unpersist

struct CReader
{
    lua_State *thread;
    // start is kept only to turn the position into a byte offset for error messages.
    const unsigned char *start;
    const unsigned char *position;
    const unsigned char *end;
    // The number of tables read so far. This is the largest number a reference may name.
    size_t tables;
};

// The offset counts from the start of the data, header included. The text goes through "%s" so
// that a '%' in it is not read as a format. The function returns int only so callers may write
// `return Damaged(...)`; luaL_error never returns.
int Damaged(CReader &r, const char *what)
{
    const size_t offset = static_cast<size_t>(r.position - r.start);
    char text[160];
    std::snprintf(text, sizeof(text), "pluto.unpersist: damaged data at byte %zu: %s", offset, what);
    return luaL_error(r.thread, "%s", text);
}

size_t Remaining(const CReader &r)
{
    return static_cast<size_t>(r.end - r.position);
}

// Damaged does not return, so the byte is read only when one remains.
unsigned char GetByte(CReader &r)
{
    if (r.position == r.end)
    {
        Damaged(r, "the data ends early");
    }
    return *r.position++;
}

// Example: 0xAC 0x02 reads as 44 | 2 << 7 = 300. The tenth byte (shift 63) may hold only bit 0
// with no continuation. A final 0x00 after the first byte is an overlong form, such as 0x80 0x00
// for zero, and is rejected.
uint64_t GetCount(CReader &r)
{
    uint64_t value = 0;
    for (int shift = 0;; shift += 7)
    {
        const unsigned char byte = GetByte(r);
        if (shift == 63 && byte > 1)
        {
            Damaged(r, "a count is too large");
        }
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
        {
            if (byte == 0 && shift != 0)
            {
                Damaged(r, "a count is written with needless bytes");
            }
            return value;
        }
    }
}

// All eight bytes are checked before any is read. They are put together lowest byte first,
// mirroring PutNumber.
double GetNumber(CReader &r)
{
    if (Remaining(r) < 8)
    {
        Damaged(r, "the data ends early");
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
    {
        bits |= static_cast<uint64_t>(r.position[i]) << (8 * i);
    }
    r.position += 8;
    double number;
    std::memcpy(&number, &bits, sizeof(number));
    return number;
}

void GetString(CReader &r)
{
    // The length is compared with the bytes that remain before it is used, so a damaged count
    // cannot read past the end. Once it passes, the cast to size_t cannot lose bits.
    const uint64_t length = GetCount(r);
    if (length > Remaining(r))
    {
        Damaged(r, "a string is longer than the data");
    }
    lua_pushlstring(r.thread, reinterpret_cast<const char *>(r.position), static_cast<size_t>(length));
    r.position += length;
}

// Pushes a boolean, number or string; false (nothing pushed) for another tag.
bool GetPrimitive(CReader &r, unsigned char tag)
{
    switch (tag)
    {
    case TAG_FALSE:
    case TAG_TRUE:
        lua_pushboolean(r.thread, tag == TAG_TRUE);
        return true;
    case TAG_NUMBER:
        lua_pushnumber(r.thread, GetNumber(r));
        return true;
    case TAG_STRING:
        GetString(r);
        return true;
    default:
        return false;
    }
}

void GetValue(CReader &r, int depth);

// The depth is checked before any count is read.
void GetTable(CReader &r, int depth)
{
    lua_State *thread = r.thread;
    if (depth >= PLUTO_MAX_DEPTH)
    {
        Damaged(r, "tables are nested too deeply");
    }
    // Example: with 10 bytes left, arrayCount 4 and hashCount 4 fail, because (10 - 4) / 2 is 3.
    // arrayCount is tested first in the condition below, so the subtraction cannot wrap.
    const uint64_t arrayCount = GetCount(r);
    const uint64_t hashCount = GetCount(r);
    // Each array value takes at least one byte and each pair two: larger counts cannot be real, and would
    // otherwise size the table from damaged bytes.
    if (arrayCount > Remaining(r) || hashCount > (Remaining(r) - arrayCount) / 2 || arrayCount > INT32_MAX ||
        hashCount > INT32_MAX)
    {
        Damaged(r, "a table is larger than the data");
    }
    luaL_checkstack(thread, 6, "pluto.unpersist: tables nested too deeply");
    // Both counts are at most INT32_MAX here, so the int casts hold.
    lua_createtable(thread, static_cast<int>(arrayCount), static_cast<int>(hashCount));
    // The number is taken before the contents are read, in the same order as persist. A reference
    // inside this table to itself therefore resolves.
    ++r.tables;
    lua_pushvalue(thread, -1);
    lua_rawseti(thread, TABLES, static_cast<int>(r.tables));
    const int table = lua_gettop(thread);
    // Each value is pushed and lua_rawseti pops it into index i.
    for (uint64_t i = 1; i <= arrayCount; ++i)
    {
        GetValue(r, depth + 1);
        lua_rawseti(thread, table, static_cast<int>(i));
    }
    for (uint64_t i = 0; i < hashCount; ++i)
    {
        // The key is pushed first. nil and NaN cannot be table keys, so they are reported as
        // damaged data with its offset.
        GetValue(r, depth + 1);
        if (lua_isnil(thread, -1))
        {
            Damaged(r, "a table key is nil");
        }
        if (lua_type(thread, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(thread, -1)))
        {
            Damaged(r, "a table key is NaN");
        }
        GetValue(r, depth + 1);
        lua_rawset(thread, table);
    }
    // The metatable is set with lua_setmetatable, which does not run __metatable checks. A nil
    // value is popped, and anything else is damaged data.
    GetValue(r, depth + 1);
    if (lua_istable(thread, -1))
    {
        lua_setmetatable(thread, table);
    }
    else if (lua_isnil(thread, -1))
    {
        lua_pop(thread, 1);
    }
    else
    {
        Damaged(r, "a metatable is not a table");
    }
}

// The key is read as a primitive and a copy of it is looked up raw in perms. A missing value is a
// Lua error but not damaged data: the bytes may be sound while perms differs. Booleans are named
// by hand because lua_tostring gives null for them. lua_remove drops the key and leaves the found
// value.
void GetPermanent(CReader &r)
{
    lua_State *thread = r.thread;
    if (!GetPrimitive(r, GetByte(r)))
    {
        Damaged(r, "a permanent key is not a boolean, number or string");
    }
    lua_pushvalue(thread, -1);
    lua_rawget(thread, PERMS);
    if (lua_isnil(thread, -1))
    {
        const char *key = lua_type(thread, -2) == LUA_TBOOLEAN ? (lua_toboolean(thread, -2) ? "true" : "false")
                                                               : lua_tostring(thread, -2);
        luaL_error(thread, "pluto.unpersist: perms holds no value for the permanent key '%s'", key);
    }
    lua_remove(thread, -2);
}

void GetValue(CReader &r, int depth)
{
    lua_State *thread = r.thread;
    luaL_checkstack(thread, 4, "pluto.unpersist: tables nested too deeply");
    const unsigned char tag = GetByte(r);
    if (GetPrimitive(r, tag))
    {
        return;
    }
    switch (tag)
    {
    case TAG_NIL:
        lua_pushnil(thread);
        return;
    case TAG_TABLE:
        GetTable(r, depth);
        return;
    // A number from 1 to r.tables names a table already started. That includes one still being
    // read, which is a cycle.
    case TAG_REFERENCE:
    {
        const uint64_t number = GetCount(r);
        if (number == 0 || number > r.tables)
        {
            Damaged(r, "a reference names a table that was not read");
        }
        lua_rawgeti(thread, TABLES, static_cast<int>(number));
        return;
    }
    case TAG_PERMANENT:
        GetPermanent(r);
        return;
    default:
    {
        // Steps back so the offset in the message points at the unknown tag byte itself.
        --r.position;
        char what[48];
        std::snprintf(what, sizeof(what), "unknown value tag 0x%02X", tag);
        Damaged(r, what);
    }
    }
}

int Unpersist(lua_State *thread)
{
    // Same slot layout as Persist: perms, the data string, then TABLES.
    luaL_checktype(thread, 1, LUA_TTABLE);
    size_t length = 0;
    const char *data = luaL_checklstring(thread, 2, &length);
    lua_settop(thread, 2);
    lua_newtable(thread);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
    // Data shorter than the header, or data without the magic, is rejected before any value is
    // read.
    if (length < HEADER_SIZE || std::memcmp(bytes, MAGIC, sizeof(MAGIC)) != 0)
    {
        return luaL_error(thread, "pluto.unpersist: not pluto data (no \"TVPL\" at the start)");
    }
    if (bytes[4] != VERSION)
    {
        return luaL_error(thread, "pluto.unpersist: format version %d is not supported", static_cast<int>(bytes[4]));
    }
    CReader r = {thread, bytes, bytes + HEADER_SIZE, bytes + length, 0};
    GetValue(r, 0);
    // Bytes after the one value are rejected, so concatenated or padded data is not accepted.
    if (r.position != r.end)
    {
        Damaged(r, "bytes follow the value");
    }
    return 1;
}

// luaL_register needs the null pair to mark the end of the list.
const luaL_Reg FUNCTIONS[] = {
    {"persist", Persist},
    {"unpersist", Unpersist},
    {nullptr, nullptr},
};

} // namespace

int OpenPluto(lua_State *thread)
{
    // luaL_register makes the global table "pluto" or reuses it, fills it, and leaves it on the
    // stack to be returned.
    luaL_register(thread, "pluto", FUNCTIONS);
    return 1;
}

} // namespace tavmere
