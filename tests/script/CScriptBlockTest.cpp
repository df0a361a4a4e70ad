// Script blocks: equality, the comma and diagnostic text forms, and the stored form (with the old form
// that kept message text as the tag name).
#include "script/CScriptBlock.h"

#include "../foundation/SerializerTestUtil.h"

#include <gtest/gtest.h>

namespace tavmere
{
namespace
{

using tavmere_test::Bytes;
using tavmere_test::Cat;
using tavmere_test::Text;
using tavmere_test::U32;

CScriptBlock Make(const std::string &tag, std::initializer_list<std::pair<const char *, const char *>> attributes,
                  int32_t line = 0)
{
    CScriptBlock block(tag, line);
    for (const auto &a : attributes)
        block.SetAttribute(a.first, a.second);
    return block;
}

TEST(CScriptBlockTest, ConstructorsAndClear)
{
    CScriptBlock empty;
    EXPECT_EQ(empty.GetTagName(), "");
    EXPECT_TRUE(empty.GetAttributes().empty());
    EXPECT_EQ(empty.GetLine(), 0);

    CScriptBlock print("print", "data", "hi", 7);
    EXPECT_EQ(print.GetTagName(), "print");
    EXPECT_EQ(print.GetAttribute("data"), "hi");
    EXPECT_EQ(print.GetLine(), 7);
    EXPECT_EQ(CScriptBlock("a", "k", "v").GetLine(), 0);
    EXPECT_EQ(CScriptBlock("a").GetAttributes().size(), 0u);

    CScriptBlock copy = print;
    print.SetAttribute("data", "changed");
    EXPECT_EQ(copy.GetAttribute("data"), "hi"); // value semantics

    copy.Clear();
    EXPECT_EQ(copy, CScriptBlock());
}

TEST(CScriptBlockTest, Equality)
{
    struct Case
    {
        const char *what;
        CScriptBlock a;
        CScriptBlock b;
        bool equal;
    };
    const Case cases[] = {
        {"same", Make("t", {{"a", "1"}}, 3), Make("t", {{"a", "1"}}, 3), true},
        {"line differs", Make("t", {{"a", "1"}}, 3), Make("t", {{"a", "1"}}, 4), false},
        {"tag differs", Make("t", {}), Make("u", {}), false},
        {"extra empty attribute", Make("t", {{"a", "1"}}), Make("t", {{"a", "1"}, {"b", ""}}), false},
        {"value differs", Make("t", {{"a", "1"}}), Make("t", {{"a", "2"}}), false},
        {"key differs", Make("t", {{"a", "1"}}), Make("t", {{"b", "1"}}), false},
        {"case matters", Make("t", {}), Make("T", {}), false},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b.Equals(c.a), c.equal) << c.what;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
    }
}

TEST(CScriptBlockTest, AssignmentMakesAnEqualBlockWhateverItHeldBefore)
{
    // Assigning over a block keeps the storage of matching entries; the result must never keep anything else.
    const CScriptBlock sources[] = {
        Make("var", {{"data", "$t.i+1"}, {"name", "t.i"}}, 2),
        Make("var", {{"data", "5"}, {"name", "t.i"}}, 2),
        Make("var", {{"data", "5"}, {"name", "t.j"}}, 3),
        Make("var", {{"data", "5"}, {"system", "t.j"}}, 3),
        Make("if", {{"estimate", "$t.i>0"}, {"\x0bindex", "4"}}, 3),
        Make("jump", {{"label", "loop"}}, 4),
        Make("jump", {}, 4),
        Make("print", {{"data", std::string(300, 'x').c_str()}, {"name", "t.i"}}, 5),
        CScriptBlock(),
    };
    for (const CScriptBlock &before : sources)
    {
        for (const CScriptBlock &source : sources)
        {
            CScriptBlock target = before;
            target = source;
            EXPECT_EQ(target, source) << before.ToCommaList() << " <- " << source.ToCommaList();
            EXPECT_EQ(target.ToCommaList(), source.ToCommaList());
        }
    }
    CScriptBlock self = sources[0];
    const CScriptBlock &alias = self;
    self = alias;
    EXPECT_EQ(self, sources[0]);
}

TEST(CScriptBlockTest, TextForms)
{
    struct Case
    {
        CScriptBlock block;
        std::string comma;
        std::string diagnostic;
    };
    const Case cases[] = {
        {Make("chara", {{"file", "a,b"}, {"id", "1"}}, 5), "chara,file,a\\,b,id,1",
         "F(5): [chara file=\"a,b\" id=\"1\"] M"},
        {Make("wait", {{"time", "500"}}, 12), "wait,time,500", "F(12): [wait time=\"500\"] M"},
        {Make("x", {{"10", "a"}, {"2", "b"}, {"1", "c"}}), "x,1,c,10,a,2,b", "F(0): [x 1=\"c\" 10=\"a\" 2=\"b\"] M"},
        {Make("t", {}), "t", "F(0): [t] M"},
        {Make("q", {{"v", "say \"hi\"\n\\"}}, -1), "q,v,say \"hi\"\n\\", "F(-1): [q v=\"say \"hi\"\n\\\"] M"},
        {Make("k", {{"a,b", ",,"}}), "k,a,b,\\,\\,", "F(0): [k a,b=\",,\"] M"},
        // Keys are ordered as unsigned bytes: 0x0B before letters, letters before 0x80 and up.
        {Make("g", {{"\xE3", "2"}, {"a", "1"}, {"\x0bindex", "0"}}), "g,\x0bindex,0,a,1,\xE3,2",
         "F(0): [g \x0bindex=\"0\" a=\"1\" \xE3=\"2\"] M"},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.block.ToCommaList(), c.comma);
        EXPECT_EQ(c.block.FormatMessage("F", "M"), c.diagnostic);
    }
    // A Shift_JIS trail byte that equals "," is no comma of the value.
    EXPECT_EQ(Make("s", {{"v", "\x81\x2C,"}}).ToCommaList(), "s,v,\x81\x2C\\,");
}

Bytes SaveBytes(const CScriptBlock &block)
{
    CSerializer archive;
    block.Save(archive);
    return tavmere_test::ToBytes(archive.GetBuffer());
}

CScriptBlock LoadBytes(const Bytes &bytes, CScriptBlock block = CScriptBlock())
{
    CSerializer archive;
    archive.SetBuffer(tavmere_test::ToMemory(bytes));
    block.Load(archive);
    return block;
}

TEST(CScriptBlockTest, StoredFormUsesFieldsTwoToFour)
{
    // Written by hand: three index pairs (28 bytes), then line, tag name and one (key, value) pair.
    const Bytes expected = Cat({U32(3), U32(2), U32(28), U32(3), U32(32), U32(4), U32(40), //
                                U32(12), U32(4), Text("wait"), U32(1), U32(4), Text("time"), U32(3), Text("500")});
    const CScriptBlock block = Make("wait", {{"time", "500"}}, 12);
    EXPECT_EQ(SaveBytes(block), expected);
    EXPECT_EQ(LoadBytes(expected), block);

    const CScriptBlock many = Make("\x0bgoto", {{"\x0bindex", "7"}, {"b", ""}, {"a", "x,y"}}, -3);
    EXPECT_EQ(LoadBytes(SaveBytes(many)), many);
}

TEST(CScriptBlockTest, LoadingKeepsAbsentFieldsAndReadsTheOldTextForm)
{
    const CScriptBlock before = Make("keep", {{"k", "v"}}, 9);
    // Only field 3: line and attributes stay.
    const Bytes onlyTag = Cat({U32(1), U32(3), U32(12), U32(3), Text("new")});
    EXPECT_EQ(LoadBytes(onlyTag, before), Make("new", {{"k", "v"}}, 9));

    // Field 1 = 0 with the tag name hello: a message text block.
    const Bytes oldText = Cat({U32(2), U32(1), U32(20), U32(3), U32(24), U32(0), U32(5), Text("hello")});
    EXPECT_EQ(LoadBytes(oldText), Make("print", {{"data", "hello"}}));
    // An existing "data" is replaced by the old tag name.
    EXPECT_EQ(LoadBytes(oldText, Make("x", {{"data", "lost"}, {"other", "1"}}, 2)),
              Make("print", {{"data", "hello"}, {"other", "1"}}, 2));

    // Field 1 with another value changes nothing.
    const Bytes otherMark = Cat({U32(2), U32(1), U32(20), U32(3), U32(24), U32(1), U32(5), Text("hello")});
    EXPECT_EQ(LoadBytes(otherMark), Make("hello", {}));

    // A present attribute container replaces the whole map, even when empty.
    const Bytes emptyMap = Cat({U32(1), U32(4), U32(12), U32(0)});
    EXPECT_EQ(LoadBytes(emptyMap, before), Make("keep", {}, 9));
}

TEST(CScriptBlockTest, DamagedStoredFormsDoNotCrash)
{
    const Bytes damaged[] = {
        Cat({U32(1), U32(3), U32(12), U32(1000), Text("x")}), // string longer than the block
        Cat({U32(1), U32(4), U32(12), U32(0x7FFFFFFF)}),      // huge element count
        Cat({U32(1), U32(2), U32(12)}),                       // field points at the end
        Cat({U32(50)}),                                       // index count beyond the data
        Bytes{1, 2},
    };
    for (const auto &bytes : damaged)
        LoadBytes(bytes, Make("t", {{"a", "b"}}, 1));
}

} // namespace
} // namespace tavmere
