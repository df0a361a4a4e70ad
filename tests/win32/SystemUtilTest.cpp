/*
 * Tests the decimal text conversion and CallNativeFunction. The native test writes a small C
 * source into the game directory and builds two shared libraries from it with the system's cc,
 * skipping when either build fails. Echo returns its text with "!" appended, and the library that
 * has Delete records the text it frees in an environment variable, so the test can see that the
 * returned text was handed back to the library. A table of module and function pairs then must
 * each give empty text.
 */
#include "win32/SystemUtil.h"

#include "support/GameDirectoryTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tavmere;
using tavmere::testing::CGameDirectoryTest;
namespace fs = std::filesystem;

TEST(IntToString, DecimalText)
{
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(IntToString(0), "0");
    // INT_MIN is the one value whose negation overflows int; the expected text assumes a 32-bit
    // int.
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
    EXPECT_FALSE(IsWindows9x());
}

namespace
{

// With NO_DELETE, Echo writes into a static 256-byte buffer and returns null when the text plus
// '!' and the terminator does not fit. Otherwise it allocates, and Delete records the text in
// TAVMERE_NATIVE_DELETED before freeing it.
const char *const kNativeSource = R"(
#include <stdlib.h>
#include <string.h>
#ifdef NO_DELETE
static char buffer[256];
#endif
const char *Echo(const char *text)
{
    size_t length = strlen(text);
#ifdef NO_DELETE
    /* Nothing would take the text back: a library without Delete returns its own storage. */
    char *copy = length + 2 <= sizeof buffer ? buffer : 0;
    if (!copy)
        return 0;
#else
    char *copy = malloc(length + 2);
#endif
    memcpy(copy, text, length);
    copy[length] = '!';
    copy[length + 1] = 0;
    return copy;
}
const char *Nothing(const char *text)
{
    (void)text;
    return 0;
}
#ifndef NO_DELETE
void Delete(const char *text)
{
    setenv("TAVMERE_NATIVE_DELETED", text, 1);
    free((void *)text);
}
#endif
)";

// Builds the two test libraries into the directory; false when no C compiler is at hand.
bool BuildNativeLibraries(const fs::path &directory)
{
    const fs::path source = directory / "native.c";
    // The temporary stream is flushed and closed at the end of this statement, before cc reads the
    // file.
    std::ofstream(source) << kNativeSource;
    const std::string base = "cc -shared -fPIC -o ";
    const std::string withDelete = base + (directory / "libnative.so").string() + " " + source.string();
    const std::string withoutDelete =
        base + (directory / "libnodelete.so").string() + " -DNO_DELETE " + source.string();
    // && builds the second library only when the first build succeeded; stderr is discarded, so a
    // missing compiler shows only as a nonzero result.
    return std::system((withDelete + " 2>/dev/null").c_str()) == 0 &&
           std::system((withoutDelete + " 2>/dev/null").c_str()) == 0;
}

} // namespace

TEST_F(CGameDirectoryTest, NativeFunctionsAreCalledWithTheTextProtocol)
{
    if (!BuildNativeLibraries(root / "game"))
    {
        GTEST_SKIP() << "no C compiler to build the test libraries";
    }
    // outside.so lies outside the game directory, and link.so inside it points there; both feed
    // the containment cases below.
    fs::copy_file(root / "game" / "libnative.so", root / "outside.so");
    fs::create_symlink(root / "outside.so", root / "game" / "link.so");
    // Cleared so a value left by an earlier call in this process cannot satisfy the check below.
    unsetenv("TAVMERE_NATIVE_DELETED");

    EXPECT_EQ(CallNativeFunction("LIBNATIVE.SO", "Echo", "hello"), "hello!"); // a game name: case is ignored
    // The library's Delete got the returned text back.
    ASSERT_NE(std::getenv("TAVMERE_NATIVE_DELETED"), nullptr);
    EXPECT_STREQ(std::getenv("TAVMERE_NATIVE_DELETED"), "hello!");

    // {module, function, why it gives ""}
    const std::vector<std::tuple<std::string, std::string, const char *>> failures = {
        {"libnodelete.so", "Echo", "no Delete: the text is dropped"},
        {"libnative.so", "Nothing", "null result"},
        {"libnative.so", "Missing", "missing function"},
        {"libmissing.so", "Echo", "missing library"},
        {"../outside.so", "Echo", "outside the game's directory"},
        {"link.so", "Echo", "a link that leads outside the game's directory"},
        {(root / "outside.so").string(), "Echo", "absolute path"},
        {"libc.so.6", "getenv", "a system library by name"},
    };
    for (const auto &[module, function, why] : failures)
    {
        // "HOME" is passed so that the system getenv case would return non-empty text if the call
        // were carried out; "" shows each call is refused.
        EXPECT_EQ(CallNativeFunction(module, function, "HOME"), "") << why;
    }
}
