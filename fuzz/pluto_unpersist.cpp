// Feeds arbitrary bytes to pluto.unpersist (with a few permanent keys). Damaged data must fail with a
// "pluto.unpersist:" error and never read out of bounds or allocate beyond its length; whatever it does
// read must persist and read back again.
#include "engine/LuaBinding.h"
#include "engine/Pluto.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tavmere;

namespace
{

// The script behind each input. perms maps keys to permanent values, and inverse maps them back
// for persisting. check accepts a failed unpersist only when its message holds the
// "pluto.unpersist: " prefix, and otherwise raises "unclear failure". Whatever it reads is
// persisted again; that result is unpersisted and persisted once more without pcall, so any error
// there escapes.
const char CHECK[] =
    "local perms = {[1] = print, x = string, [true] = io.stdout, [2.5] = coroutine.create(function() end)}\n"
    "local inverse = {}\n"
    "for k, v in pairs(perms) do inverse[v] = k end\n"
    "local function expect(ok, message, prefix)\n"
    "  if not ok and not (type(message) == 'string' and message:find(prefix, 1, true)) then\n"
    "    error('unclear failure: ' .. tostring(message), 0)\n"
    "  end\n"
    "  return ok\n"
    "end\n"
    "function check(data)\n"
    "  local ok, value = pcall(pluto.unpersist, perms, data)\n"
    "  if not expect(ok, value, 'pluto.unpersist: ') then return end\n"
    "  local again\n"
    "  ok, again = pcall(pluto.persist, inverse, value)\n"
    "  if not expect(ok, again, 'pluto.persist: ') then return end\n"
    "  local copy = pluto.unpersist(perms, again)\n"
    "  pluto.persist(inverse, copy)\n"
    "end\n";

// Carries the input's pointer and length into the protected call as userdata.
struct CInput
{
    const uint8_t *data;
    size_t size;
};

// Runs inside Protect: it takes the input from the userdata at index 1 and calls the global check.
// lua_call lets any error from check reach Protect.
int Check(lua_State *thread)
{
    const CInput *input = static_cast<const CInput *>(lua_touserdata(thread, 1));
    lua_getglobal(thread, "check");
    lua_pushlstring(thread, reinterpret_cast<const char *>(input->data), input->size);
    lua_call(thread, 1, 0);
    return 0;
}

// Opened on first use and reused afterwards. A failure to open, to load pluto or to run the script
// aborts the process.
CLuaState &State()
{
    static CLuaState state;
    if (!state.IsOpen())
    {
        std::string error;
        if (state.Open(error) || state.OpenLibrary(OpenPluto, error) || state.RunString(CHECK, error))
        {
            std::fprintf(stderr, "set-up failed: %s\n", error.c_str());
            std::abort();
        }
    }
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs over 65536 bytes are skipped.
    if (size > 1u << 16)
    {
        return 0;
    }
    CInput input = {data, size};
    std::string error;
    // A nonzero result means check raised an error: either a failure without its expected prefix,
    // or the second round failing. Either case aborts.
    if (State().Protect(Check, &input, error))
    {
        std::fprintf(stderr, "pluto failed without a clear error: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
