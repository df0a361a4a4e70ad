// The process's UTF-8 character type: Japanese converts as UTF-8 while numbers keep the "C" format, and the
// environment a message box takes its locale from names UTF-8 only while the box shows.
#include "platform/TextLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tavmere;

namespace
{

// The whole locale and LC_ALL as a test found them, put back when it ends.
class TextLocaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_locale = std::setlocale(LC_ALL, nullptr);
        const char *all = std::getenv("LC_ALL");
        m_hadAll = all != nullptr;
        m_all = all != nullptr ? all : "";
    }
    void TearDown() override
    {
        if (m_hadAll)
            setenv("LC_ALL", m_all.c_str(), 1);
        else
            unsetenv("LC_ALL");
        std::setlocale(LC_ALL, m_locale.c_str());
    }

    // Characters of a UTF-8 text as the C library's multibyte conversion counts them (-1: not convertible).
    static long Characters(const char *text) { return static_cast<long>(std::mbstowcs(nullptr, text, 0)); }

    static std::string Formatted(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }

    std::string m_locale;
    bool m_hadAll = false;
    std::string m_all;
};

} // namespace

TEST_F(TextLocaleTest, JapaneseConvertsAsUtf8WhileNumbersKeepTheirFormat)
{
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Characters("Tavmere デモ"), -1) << "the \"C\" locale cannot convert it: the fault being mended";
    const std::string &name = platform::UseUtf8CharacterType();
    if (name.empty())
        GTEST_SKIP() << "this system has no UTF-8 locale";
    std::setlocale(LC_CTYPE, name.c_str());
    EXPECT_EQ(Characters("Tavmere デモ"), 10);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(Formatted(3.25), "3.25");
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
    EXPECT_EQ(&platform::UseUtf8CharacterType(), &name) << "chosen once";
}

TEST_F(TextLocaleTest, WhileABoxShowsTheEnvironmentNamesUtf8)
{
    const std::string &name = platform::UseUtf8CharacterType();
    if (name.empty())
        GTEST_SKIP() << "this system has no UTF-8 locale";
    struct Case
    {
        const char *what;
        const char *all; // nullptr: unset
    };
    for (const Case &c : {Case{"LC_ALL=C", "C"}, Case{"LC_ALL=POSIX", "POSIX"}, Case{"no LC_ALL", nullptr}})
    {
        SCOPED_TRACE(c.what);
        if (c.all != nullptr)
            setenv("LC_ALL", c.all, 1);
        else
            unsetenv("LC_ALL");
        {
            const platform::CUtf8Environment environment;
            ASSERT_NE(std::getenv("LC_ALL"), nullptr);
            EXPECT_EQ(std::string(std::getenv("LC_ALL")), name);
            // What SDL's box does while it shows.
            ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
            EXPECT_EQ(Characters("デバッグ"), 4);
            EXPECT_EQ(Formatted(0.5), "0.50");
            std::setlocale(LC_ALL, "C");
        }
        const char *after = std::getenv("LC_ALL");
        if (c.all != nullptr)
            EXPECT_STREQ(after, c.all);
        else
            EXPECT_EQ(after, nullptr);
    }
}
