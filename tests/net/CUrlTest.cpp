#include "net/CUrl.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavmere;

namespace
{

struct UrlCase
{
    const char *text;
    const char *scheme;
    const char *host;
    uint16_t port;
    const char *path;
    const char *query;
};

class CUrlSplitTest : public ::testing::TestWithParam<UrlCase>
{};

TEST_P(CUrlSplitTest, SplitsIntoSchemeHostPortPathAndQuery)
{
    const UrlCase &c = GetParam();
    const CUrl url(c.text);
    EXPECT_EQ(url.GetScheme(), c.scheme);
    EXPECT_EQ(url.GetHost(), c.host);
    EXPECT_EQ(url.GetPort(), c.port);
    EXPECT_EQ(url.GetPath(), c.path);
    EXPECT_EQ(url.GetQuery(), c.query);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CUrlSplitTest,
    ::testing::Values(UrlCase{"http://host:8080/a/./b/../c?x=1", "http://", "host", 8080, "/a/c", "?x=1"},
                      UrlCase{"http://example.com/", "http://", "example.com", 0, "/", ""},
                      UrlCase{"http://example.com/dir/", "http://", "example.com", 0, "/dir/", ""},
                      // Nothing after the host: the whole text is the path and the rest stays empty.
                      UrlCase{"http://example.com", "", "", 0, "http://example.com", ""},
                      UrlCase{"example.com/index.php?a=b?c", "", "example.com", 0, "/index.php", "?a=b?c"},
                      UrlCase{"http://h/a/..", "http://", "h", 0, "", ""},
                      // ".." above the top removes the empty first segment: the leading separator goes with it.
                      UrlCase{"http://h/../x", "http://", "h", 0, "x", ""},
                      UrlCase{"http://h//a//b", "http://", "h", 0, "//a//b", ""},
                      // The port text is read as a decimal and cut to 16 bits.
                      UrlCase{"http://h:65617/", "http://", "h", 81, "/", ""},
                      UrlCase{"http://h:/p", "http://", "h", 0, "/p", ""},
                      // An IPv6 literal keeps its colons; the port follows the bracket.
                      UrlCase{"http://[::1]:8080/p", "http://", "::1", 8080, "/p", ""},
                      UrlCase{"http://[fe80::1]/p", "http://", "fe80::1", 0, "/p", ""}));

TEST(CUrlTest, ShiftJisCharactersAreNeverCutAtTheirTrailByte)
{
    // 0x95 0x5C is one Shift_JIS character whose second byte is "\"; with "\" as the separator the path
    // would be cut inside it. A "/" trail byte does not exist, but "..": 0x81 0x2E holds a "." byte.
    const std::string path = std::string("/a/\x81\x2E/\x95\x5C/../b");
    EXPECT_EQ(CUrl::NormalisePath(path, '/'), std::string("/a/\x81\x2E/b"));
    EXPECT_EQ(CUrl::NormalisePath("\\d\\\x95\\\\..\\e", '\\'), std::string("\\d\\e"));
}

TEST(CUrlTest, QueryCanBeStrippedOfItsQuestionMark)
{
    const CUrl url("http://h/p?x=1&y=2");
    EXPECT_EQ(url.GetQuery(true), "x=1&y=2");
    EXPECT_EQ(url.GetPathAndQuery(), "/p?x=1&y=2");
    EXPECT_EQ(CUrl("http://h/p").GetQuery(true), "");
}

TEST(CUrlTest, HttpsIsRecognisedInAnyLetterCaseAndWithoutAPath)
{
    EXPECT_TRUE(CUrl("https://example.com/").IsHttps());
    EXPECT_TRUE(CUrl("HTTPS://example.com/").IsHttps());
    EXPECT_TRUE(CUrl("https://example.com").IsHttps());
    EXPECT_FALSE(CUrl("http://example.com/https://").IsHttps());
    EXPECT_FALSE(CUrl("/relative").IsHttps());
}

TEST(CUrlTest, FileNamePartsUseTheSlash)
{
    const CUrl url("http://h/dir/file.txt?q");
    EXPECT_EQ(url.GetFileName(), "file.txt");
    EXPECT_EQ(url.GetDirectory(), "/dir");
    EXPECT_EQ(url.GetExtension(), "txt");
}

TEST(CUrlTest, UserAndPasswordNameNoHostAndAreMaskedForTheLog)
{
    const CUrl url("http://player:pa:ss@127.0.0.1:8080/p?q=a@b");
    EXPECT_EQ(url.GetHost(), "127.0.0.1");
    EXPECT_EQ(url.GetPort(), 8080);
    EXPECT_EQ(url.GetPathAndQuery(), "/p?q=a@b");
    EXPECT_EQ(CUrl("http://user@h/").GetHost(), "h");

    const struct
    {
        const char *text;
        const char *logged;
    } cases[] = {
        {"http://player:secret@h:80/p", "http://player:***@h:80/p"},
        {"see http://a:b@h/ and ftp://c:d@i/x", "see http://a:***@h/ and ftp://c:***@i/x"},
        {"http://user@h/p", "http://user@h/p"},
        {"http://h/p?mail=a:b@c", "http://h/p?mail=a:b@c"},
        {"http://a:b@h", "http://a:***@h"},
        {"no address: a:b@c", "no address: a:b@c"},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(CUrl::WithoutPassword(c.text), c.logged) << c.text;
    }
}

} // namespace
