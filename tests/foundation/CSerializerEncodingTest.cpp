// Value shapes of the tagged archive: exact bytes, round trips through every container kind, and type-erased
// values through registered extensions.
#include "SerializerTestUtil.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace tavmere;
using namespace tavmere_test;

namespace
{

// Backed by one byte with a value above 127, so the tests can show that scoped enums are widened
// to four bytes.
enum class EColour : uint8_t
{
    RED = 1,
    BLUE = 200,
};

// A plain enum with a negative and a large value, both written as four little-endian bytes.
enum ELegacy
{
    LEGACY_NEGATIVE = -2,
    LEGACY_BIG = 0x12345678,
};

// A record that is not ISerializable: it goes through an extension, like text tween descriptions.
struct CTweenRecord
{
    int32_t time = 0;
    bool roundtrip = false;
    bool operator==(const CTweenRecord &other) const { return time == other.time && roundtrip == other.roundtrip; }
};

struct COtherRecord
{
    int32_t x = 0;
};

// std::any holds a const pointer to the record on save and a mutable pointer on load. Any other
// held type makes the extension decline by returning false.
class CTweenRecordExtension : public ISerializerExtension
{
public:
    int saves = 0;
    int loads = 0;
    bool Save(CSerializer &archive, const std::any &value) override
    {
        ++saves;
        auto record = std::any_cast<const CTweenRecord *>(&value);
        if (!record)
        {
            return false;
        }
        // The members go under ids 7 and 2 in that order. The expected bytes in the test below
        // show the index listing them sorted by id.
        archive.Write((*record)->time, 7);
        archive.Write((*record)->roundtrip, 2);
        return true;
    }
    bool Load(CSerializer &archive, const std::any &value) override
    {
        ++loads;
        auto record = std::any_cast<CTweenRecord *>(&value);
        if (!record)
        {
            return false;
        }
        archive.Read((*record)->time, 7);
        archive.Read((*record)->roundtrip, 2);
        return true;
    }
};

// Writes junk and declines: must leave nothing behind.
class CDecliningExtension : public ISerializerExtension
{
public:
    // Returns false after writing. The encoding tests expect none of these bytes in the output, so
    // what a declining extension wrote must be dropped before the next extension is tried.
    bool Save(CSerializer &archive, const std::any &) override
    {
        archive.Write(int32_t(0x55555555), 1);
        return false;
    }
    bool Load(CSerializer &archive, const std::any &) override
    {
        int32_t junk = 0;
        archive.Read(junk, 0);
        return false;
    }
};

// Registers the extension for the guard's lifetime and unregisters it in the destructor. This
// keeps the global registry empty again for the test that asserts it has no extensions.
class ExtensionGuard
{
public:
    explicit ExtensionGuard(std::shared_ptr<ISerializerExtension> extension) : m_extension(std::move(extension))
    {
        RegisterSerializerExtension(m_extension);
    }
    ~ExtensionGuard() { UnregisterSerializerExtension(m_extension); }

private:
    std::shared_ptr<ISerializerExtension> m_extension;
};

// The bytes one value takes, written with id 0 into an archive without an index.
template <class T> Bytes Encode(const T &value)
{
    // An archive built with false has no index, so the result holds only the value's own bytes, as
    // in {0x01} for true.
    CSerializer archive(false);
    archive.Write(value, 0);
    return ToBytes(archive.GetBuffer());
}

// The value passed in is what a failed read leaves behind, so tests can choose it and check it.
template <class T> T Decode(const Bytes &bytes, T value = T())
{
    CSerializer archive(false);
    archive.SetBuffer(ToMemory(bytes));
    archive.Read(value, 0);
    return value;
}

// Saves value under id 3 of a tracking block and loads it back into a fresh variable.
template <class T> T RoundTrip(const T &value, T into = T())
{
    // The default archive writes an id index with the data, so RoundTrip covers the id lookup that
    // Encode and Decode skip. into lets a test read over existing content.
    CSerializer writer;
    writer.Write(value, 3);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    reader.Read(into, 3);
    return into;
}

} // namespace

TEST(CSerializerEncoding, ScalarAndStringBytes)
{
    struct Case
    {
        const char *name;
        Bytes actual;
        Bytes expected;
    };
    // Scalars are raw little-endian bytes with no tag or length. Strings are a four-byte length
    // followed by their bytes unchanged, including a zero byte and multibyte text.
    const std::vector<Case> cases = {
        {"bool true", Encode(true), {0x01}},
        {"bool false", Encode(false), {0x00}},
        {"char", Encode('A'), {0x41}},
        {"signed byte", Encode(int8_t(-1)), {0xFF}},
        {"byte", Encode(uint8_t(0x80)), {0x80}},
        {"int32", Encode(int32_t(0x01020304)), {0x04, 0x03, 0x02, 0x01}},
        {"negative int32", Encode(int32_t(-2)), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"uint32", Encode(uint32_t(0xDEADBEEF)), {0xEF, 0xBE, 0xAD, 0xDE}},
        {"float 1.0", Encode(1.0f), {0x00, 0x00, 0x80, 0x3F}},
        {"float -0.5", Encode(-0.5f), {0x00, 0x00, 0x00, 0xBF}},
        {"scoped enum on one byte still takes four", Encode(EColour::BLUE), {0xC8, 0x00, 0x00, 0x00}},
        {"plain enum", Encode(LEGACY_NEGATIVE), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"empty string", Encode(std::string()), {0x00, 0x00, 0x00, 0x00}},
        {"string ab", Encode(std::string("ab")), {0x02, 0x00, 0x00, 0x00, 0x61, 0x62}},
        {"string with a zero byte", Encode(std::string("a\0b", 3)), {0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62}},
        {"Shift_JIS bytes kept as they are", Encode(std::string("\x82\xa0\x5c")), {0x03, 0, 0, 0, 0x82, 0xA0, 0x5C}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(CSerializerEncoding, CompositeBytes)
{
    struct Case
    {
        const char *name;
        Bytes actual;
        Bytes expected;
    };
    // A pair is its two values back to back, and a container is a four-byte count then its
    // elements, with maps in ascending key order. Each object is its own block: for CNumber(0x11),
    // 16 is the size of what follows, then 1 id, id 1 at offset 12 counted from after the size,
    // then the value. A null pointer and a value no extension accepts both become an empty block
    // of size 0.
    const std::vector<Case> cases = {
        {"pair", Encode(std::make_pair(int32_t(5), std::string("x"))), Cat({U32(5), U32(1), Text("x")})},
        {"vector of bytes", Encode(std::vector<uint8_t>{1, 2, 3}), Cat({U32(3), {1, 2, 3}})},
        {"empty vector", Encode(std::vector<int32_t>()), U32(0)},
        {"map in ascending key order", Encode(std::map<std::string, int32_t>{{"b", 2}, {"a", 1}}),
         Cat({U32(2), U32(1), Text("a"), U32(1), U32(1), Text("b"), U32(2)})},
        {"map of containers", Encode(std::map<int32_t, std::vector<int32_t>>{{1, {7, 8}}, {2, {}}}),
         Cat({U32(2), U32(1), U32(2), U32(7), U32(8), U32(2), U32(0)})},
        {"vector of two objects", Encode(std::vector<CNumber>{CNumber(0x11), CNumber(0x22)}),
         Cat({U32(2), U32(16), U32(1), U32(1), U32(12), U32(0x11), U32(16), U32(1), U32(1), U32(12), U32(0x22)})},
        {"pair of a string and an object", Encode(std::make_pair(std::string("k"), CNumber(3))),
         Cat({U32(1), Text("k"), U32(16), U32(1), U32(1), U32(12), U32(3)})},
        {"null object pointer", Encode(std::shared_ptr<CNumber>()), U32(0)},
        {"type-erased value nobody accepts", Encode(COtherRecord{5}), U32(0)},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(CSerializerEncoding, ScalarsReadBackAndKeepTheirValueWhenDataEnds)
{
    EXPECT_EQ(Decode<int32_t>(U32(0xFFFFFFFEu)), -2);
    EXPECT_EQ(Decode<float>({0x00, 0x00, 0x80, 0x3F}), 1.0f);
    EXPECT_EQ(Decode<EColour>(U32(200)), EColour::BLUE);
    EXPECT_EQ(Decode<ELegacy>(U32(0x12345678)), LEGACY_BIG);
    // Any nonzero byte reads as true, such as 0x02.
    EXPECT_EQ(Decode<bool>({0x02}), true);
    EXPECT_EQ(Decode<bool>({0x00}, true), false);
    EXPECT_EQ(Decode<int8_t>({0xFF}), -1);

    // Short data, three bytes for an int32 or none at all, leaves a scalar at its prior value. A
    // string read from no data comes back empty rather than kept.
    EXPECT_EQ(Decode<int32_t>({0x01, 0x02, 0x03}, 42), 42);
    EXPECT_EQ(Decode<bool>({}, true), true);
    EXPECT_EQ(Decode<float>({}, 2.5f), 2.5f);
    EXPECT_EQ(Decode<std::string>({}, "kept"), "");
    EXPECT_EQ(Decode<std::string>(U32(0), "kept"), "");
}

TEST(CSerializerEncoding, RoundTripsThroughEveryContainerKind)
{
    EXPECT_EQ(RoundTrip(std::vector<std::string>{"a", "", "ccc"}), (std::vector<std::string>{"a", "", "ccc"}));
    EXPECT_EQ(RoundTrip(std::deque<int32_t>{3, 1, 2}), (std::deque<int32_t>{3, 1, 2}));
    EXPECT_EQ(RoundTrip(std::list<bool>{true, false, true}), (std::list<bool>{true, false, true}));
    // std::vector<bool> is listed on its own because its elements are proxies, not bool objects.
    EXPECT_EQ(RoundTrip(std::vector<bool>{true, false}), (std::vector<bool>{true, false}));
    EXPECT_EQ(RoundTrip(std::set<std::string>{"z", "a"}), (std::set<std::string>{"a", "z"}));
    EXPECT_EQ(RoundTrip(std::unordered_set<int32_t>{5, 6, 7}), (std::unordered_set<int32_t>{5, 6, 7}));
    using Nested = std::map<std::string, std::vector<std::pair<int32_t, std::string>>>;
    const Nested nested = {{"one", {{1, "a"}, {2, "b"}}}, {"none", {}}};
    EXPECT_EQ(RoundTrip(nested), nested);
    using Hashed = std::unordered_map<std::string, std::string>;
    const Hashed hashed = {{"g.flag", "1"}, {"s.name", "\x83\x65\x83\x58\x83\x67"}, {"", ""}};
    EXPECT_EQ(RoundTrip(hashed), hashed);
    const std::vector<CSmallRecord> records = {CSmallRecord(1, "x"), CSmallRecord(), CSmallRecord(-5, "yy")};
    EXPECT_EQ(RoundTrip(records), records);
    const std::pair<std::string, CSmallRecord> pairWithObject("name", CSmallRecord(9, "nine"));
    EXPECT_EQ(RoundTrip(pairWithObject), pairWithObject);
}

TEST(CSerializerEncoding, ContainerReadingRules)
{
    // Absent: old elements stay. Present with count 0: emptied.
    std::vector<int32_t> kept = {1, 2};
    CSerializer emptyBlock;
    // One index entry, id 2 at offset 12, whose value is a count of 0, so id 1 is absent.
    emptyBlock.SetBuffer(ToMemory(Cat({U32(1), U32(2), U32(12), U32(0)})));
    emptyBlock.Read(kept, 1);
    EXPECT_EQ(kept, (std::vector<int32_t>{1, 2}));
    emptyBlock.Read(kept, 2);
    EXPECT_TRUE(kept.empty());

    // A map read over other entries holds exactly what was written.
    std::map<std::string, int32_t> map = {{"old", 1}, {"a", 99}};
    // map starts with "old" and a different "a", and neither survives, so reading replaces the
    // whole map.
    EXPECT_EQ(RoundTrip(std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}, map),
              (std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}));

    // The same key twice: sets hold one, maps keep the first value read.
    const Bytes twiceA = Cat({U32(2), U32(1), Text("a"), U32(1), Text("a")});
    EXPECT_EQ(Decode<std::set<std::string>>(twiceA), (std::set<std::string>{"a"}));
    const Bytes twiceKey = Cat({U32(2), U32(1), Text("k"), U32(1), U32(1), Text("k"), U32(2)});
    EXPECT_EQ((Decode<std::map<std::string, int32_t>>(twiceKey)), (std::map<std::string, int32_t>{{"k", 1}}));
    EXPECT_EQ((Decode<std::unordered_map<std::string, int32_t>>(twiceKey)),
              (std::unordered_map<std::string, int32_t>{{"k", 1}}));
    // Lists keep every element.
    EXPECT_EQ(Decode<std::vector<std::string>>(twiceA), (std::vector<std::string>{"a", "a"}));
}

TEST(CSerializerEncoding, ObjectPointersAreMadeByTheReader)
{
    std::vector<std::shared_ptr<CSmallRecord>> shared = {std::make_shared<CSmallRecord>(1, "a"),
                                                         std::make_shared<CSmallRecord>(2, "b")};
    auto loadedShared = RoundTrip(shared);
    ASSERT_EQ(loadedShared.size(), 2u);
    EXPECT_EQ(*loadedShared[1], CSmallRecord(2, "b"));
    // The reader makes new objects rather than reusing the writer's, so the pointers differ while
    // the contents match.
    EXPECT_NE(loadedShared[1], shared[1]);

    std::list<std::unique_ptr<CSmallRecord>> unique;
    unique.push_back(std::make_unique<CSmallRecord>(3, "c"));
    CSerializer writer;
    writer.Write(unique, 1);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    std::list<std::unique_ptr<CSmallRecord>> loadedUnique;
    reader.Read(loadedUnique, 1);
    ASSERT_EQ(loadedUnique.size(), 1u);
    EXPECT_EQ(*loadedUnique.front(), CSmallRecord(3, "c"));

    std::vector<CSmallRecord *> raw;
    // The same buffer is read again as raw pointers. The reader creates the object and the test
    // takes ownership, freeing it with delete.
    reader.Read(raw, 1);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(*raw[0], CSmallRecord(3, "c"));
    delete raw[0];

    // A null pointer is written as an empty object; reading it makes a default object.
    auto fromNull = RoundTrip(std::shared_ptr<CSmallRecord>(), std::shared_ptr<CSmallRecord>());
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(*fromNull, CSmallRecord());
}

TEST(CSerializerEncoding, TypeErasedValuesGoThroughTheFirstAcceptingExtension)
{
    auto declining = std::make_shared<CDecliningExtension>();
    auto tween = std::make_shared<CTweenRecordExtension>();
    // The declining extension is registered first, so it is tried first. Its bytes must not reach
    // the archive, and the tween extension still handles the record.
    ExtensionGuard first(declining);
    ExtensionGuard second(tween);

    const CTweenRecord record{500, true};
    // Nested block: two index pairs in id order (2 at 24, 7 at 20), then 500 and the byte 01 as written.
    const Bytes expected = Cat({U32(25), U32(2), U32(2), U32(24), U32(7), U32(20), U32(500), {0x01}});
    EXPECT_EQ(Encode(record), expected);
    // Both extensions decline COtherRecord, so it encodes as an empty block.
    EXPECT_EQ(Encode(COtherRecord{1}), U32(0));

    EXPECT_EQ(RoundTrip(record), record);
    const std::vector<CTweenRecord> list = {{1, false}, {2, true}};
    EXPECT_EQ(RoundTrip(list), list);

    // A record stored before a member was added keeps that member's value.
    CTweenRecord partial{77, true};
    CSerializer reader(false);
    // Size 16, one id, and id 7 at offset 12 holding 9: time becomes 9, and roundtrip stays true
    // because id 2 is absent.
    reader.SetBuffer(ToMemory(Cat({U32(16), U32(1), U32(7), U32(12), U32(9)})));
    reader.Read(partial, 0);
    EXPECT_EQ(partial, (CTweenRecord{9, true}));

    // Nobody accepting on load leaves the value unchanged.
    COtherRecord other{31};
    CSerializer otherReader(false);
    // Bytes valid for a CTweenRecord are fed to a COtherRecord. Both extensions decline, so x
    // stays 31.
    otherReader.SetBuffer(ToMemory(expected));
    otherReader.Read(other, 0);
    EXPECT_EQ(other.x, 31);
}

TEST(CSerializerEncoding, WithoutExtensionsTypeErasedValuesAreEmptyObjects)
{
    // The registry must be empty here, which relies on every ExtensionGuard unregistering when its
    // scope ends.
    ASSERT_TRUE(GetSerializerExtensions().empty());
    EXPECT_EQ(Encode(CTweenRecord{5, true}), U32(0));
    CTweenRecord record{5, true};
    // With no extension, saving writes an empty block, and loading leaves the record's 5 and true
    // in place instead of 9 and false.
    EXPECT_EQ(RoundTrip(CTweenRecord{9, false}, record), (CTweenRecord{5, true}));
}
