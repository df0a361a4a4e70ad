// "pluto": the engine's small persistence library for game scripts, the global table "pluto" with
//   pluto.persist(perms, value) -> string      pluto.unpersist(perms, data) -> value
// for nil, booleans, numbers, strings and tables (their metatables too); cycles and shared tables come back
// as they were. perms maps values that cannot be written (functions, userdata, a module's tables) to keys
// on persist, and those keys back to values on unpersist. Anything else raises a Lua error; so does
// damaged data, which is read with every count checked against the bytes that remain.
//
// Byte format (all integers unsigned LEB128, at most 10 bytes, no overlong forms are read):
//   "TVPL" version=1 value            nothing may follow the value
//   value:  0x00 nil | 0x01 false | 0x02 true
//           0x03 number     8 bytes, IEEE 754 double, little-endian
//           0x04 string     length, bytes
//           0x05 table      n, m, then n values for the keys 1..n, m key/value pairs, then the metatable as
//                           a value (nil when there is none); tables are numbered from 1 in the order their
//                           0x05 appears, and a table's number is taken before its contents are written
//           0x06 reference  the number of a table written before (or still being written: a cycle)
//           0x07 permanent  a boolean, number or string value, the key of the value in perms
// Any value that is a key of perms on persist is written as 0x07 with perms[value]; nesting is limited to
// PLUTO_MAX_DEPTH tables.
#pragma once

struct lua_State;

namespace tavmere
{

const int PLUTO_MAX_DEPTH = 1000;

// Sets the global "pluto" and leaves it on the stack (a luaopen_* function: run it with
// CLuaState::OpenLibrary).
int OpenPluto(lua_State *thread);

} // namespace tavmere
