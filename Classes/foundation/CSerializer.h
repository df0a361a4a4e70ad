// The tagged archive: objects save and load themselves as numbered fields. It is the byte format of save files,
// the backlog and pack-archive indexes, so every layout below is fixed to the byte.
//
// A tracking block (all numbers little-endian, unsigned 32-bit):
//   n                      number of index pairs
//   n x (id, position)     position of the field's first byte, counted from the start of this block
//   values                 in the order written; they carry no type and (except strings and objects) no size
// Id 0 is never indexed and is read sequentially from wherever the stream stands. A block in which nothing was
// written is 0 bytes long. An object value is a 4-byte length L followed by an L-byte block of its own.
//
// Value shapes:
//   one byte       bool, char, 1-byte integers
//   four bytes     32-bit integers, enumerations, float (its bits)
//   string         4-byte length k, then k bytes, no terminator
//   pair           first, then second, each written with id 0
//   container      4-byte element count, then each element with id 0 (maps: key/value pairs)
//   object         ISerializable (or a pointer to one): 4-byte length, then its own block
//   any other type through the registered ISerializerExtension list, framed as an object
//
// Reading never fails loudly: a field the block lacks leaves the variable as it was, and data that ends early
// leaves the value at what the reader set before. Lengths and counts from the data are checked against the bytes
// that remain, so damaged input cannot make a huge allocation or a long loop; and what a read builds in memory
// (each element and object by its size, each string by its length) is charged to a budget proportionate to the
// data, so that a few bytes on disk cannot become a large object each (an empty object is four bytes). Whatever damage
// a read meets (in the archive or in any object nested in it) is remembered, so a caller that must not accept damaged
// data (save files) reads everything first and then asks IsDamaged.
#pragma once

#include "foundation/CBinaryStream.h"
#include "foundation/CMemory.h"
#include "foundation/ISerializable.h"
#include "foundation/ISerializerExtension.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavmere
{

namespace serializer_detail
{

template <class T> constexpr bool IsByteValue = std::is_same_v<T, bool> || (std::is_integral_v<T> && sizeof(T) == 1);

template <class T>
constexpr bool
    IsInt32Value = (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) == 4) || std::is_enum_v<T> ||
                   (std::is_same_v<T, float> && sizeof(float) == 4);

template <class T> struct TIsPair : std::false_type
{};
template <class A, class B> struct TIsPair<std::pair<A, B>> : std::true_type
{};

template <class T> struct TPointee
{
    using type = void;
};
template <class T> struct TPointee<std::shared_ptr<T>>
{
    using type = T;
};
template <class T, class D> struct TPointee<std::unique_ptr<T, D>>
{
    using type = T;
};
template <class T> struct TPointee<T *>
{
    using type = T;
};

template <class T>
constexpr bool IsObjectPointer = std::is_base_of_v<ISerializable, std::remove_cv_t<typename TPointee<T>::type>>;

template <class C, class = void> struct THasKeyType : std::false_type
{};
template <class C> struct THasKeyType<C, std::void_t<typename C::key_type>> : std::true_type
{};
template <class C, class = void> struct THasMappedType : std::false_type
{};
template <class C> struct THasMappedType<C, std::void_t<typename C::mapped_type>> : std::true_type
{};
template <class C, class = void> struct THasPushBack : std::false_type
{};
template <class C>
struct THasPushBack<C, std::void_t<decltype(std::declval<C &>().push_back(std::declval<typename C::value_type>()))>>
    : std::true_type
{};

// Hashed maps and sets: their buckets are made once for the whole count read, instead of again and again as
// they fill.
template <class C, class = void> struct TIsHashed : std::false_type
{};
template <class C> struct TIsHashed<C, std::void_t<typename C::hasher>> : std::true_type
{};

// Standard-library style containers: vectors, deques, lists, maps and sets (ordered or hashed).
template <class C, class = void> struct TIsContainer : std::false_type
{};
template <class C>
struct TIsContainer<C, std::void_t<typename C::value_type, decltype(std::declval<const C &>().begin()),
                                   decltype(std::declval<const C &>().size()), decltype(std::declval<C &>().clear())>>
    : std::bool_constant<THasKeyType<C>::value || THasPushBack<C>::value>
{};

// The element a container reader builds before adding it: maps read (key, value) with a non-const key.
template <class C, bool isMap = THasMappedType<C>::value> struct TElement
{
    using type = typename C::value_type;
};
template <class C> struct TElement<C, true>
{
    using type = std::pair<typename C::key_type, typename C::mapped_type>;
};

} // namespace serializer_detail

class CSerializer
{
public:
    // Field id -> position, kept in ascending id order, so that the index pairs of a block are written in that
    // order and a block's bytes depend only on what was written. One sorted array: reading an index allocates
    // nothing once the array has grown, and an archive reads every nested object through the same child.
    class CFieldIndex
    {
    public:
        using value_type = std::pair<uint32_t, uint32_t>;
        using iterator = std::vector<value_type>::iterator;
        using const_iterator = std::vector<value_type>::const_iterator;

        CFieldIndex() = default;
        // An id given twice keeps its first position.
        CFieldIndex(std::initializer_list<value_type> entries)
        {
            for (const value_type &entry : entries)
            {
                emplace(entry.first, entry.second);
            }
        }

        iterator begin() { return m_entries.begin(); }
        iterator end() { return m_entries.end(); }
        const_iterator begin() const { return m_entries.begin(); }
        const_iterator end() const { return m_entries.end(); }
        size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        // Keeps the storage.
        void clear() { m_entries.clear(); }
        void reserve(size_t count) { m_entries.reserve(count); }

        iterator find(uint32_t id)
        {
            const iterator at = LowerBound(id);
            return at != m_entries.end() && at->first == id ? at : m_entries.end();
        }
        const_iterator find(uint32_t id) const { return const_cast<CFieldIndex *>(this)->find(id); }
        size_t count(uint32_t id) const { return find(id) != end() ? 1 : 0; }
        // The position of the id; std::out_of_range when it is absent.
        const uint32_t &at(uint32_t id) const
        {
            const const_iterator found = find(id);
            if (found == end())
            {
                throw std::out_of_range("field id not in the index");
            }
            return found->second;
        }
        // The position of the id, made 0 when it is absent.
        uint32_t &operator[](uint32_t id)
        {
            iterator at = LowerBound(id);
            if (at == m_entries.end() || at->first != id)
            {
                at = m_entries.insert(at, value_type(id, 0));
            }
            return at->second;
        }
        // Adds the id unless it is there already; true when added.
        bool emplace(uint32_t id, uint32_t position)
        {
            // Indexes are written in ascending order: the usual case appends.
            if (m_entries.empty() || m_entries.back().first < id)
            {
                m_entries.emplace_back(id, position);
                return true;
            }
            const iterator at = LowerBound(id);
            if (at != m_entries.end() && at->first == id)
            {
                return false;
            }
            m_entries.insert(at, value_type(id, position));
            return true;
        }

        bool operator==(const CFieldIndex &other) const { return m_entries == other.m_entries; }
        bool operator!=(const CFieldIndex &other) const { return !(*this == other); }

    private:
        iterator LowerBound(uint32_t id)
        {
            return std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                    [](const value_type &entry, uint32_t key) { return entry.first < key; });
        }

        std::vector<value_type> m_entries;
    };
    using FieldIndex = CFieldIndex;

    // Object values nested deeper than this read as empty objects (protects the stack from crafted data).
    static constexpr uint32_t MAX_OBJECT_DEPTH = 128;
    // A read builds at most MEMORY_BUDGET_FLOOR + MEMORY_BUDGET_FACTOR x the data's size in elements, objects
    // and strings; past that nothing more is built and the archive is damaged. Genuine data stays below it: the
    // element with the most memory per byte it can take on disk is a pair of empty texts (eight bytes, eight
    // times that in memory), while an empty object (four bytes) may stand for hundreds.
    static constexpr uint64_t MEMORY_BUDGET_FLOOR = 1u << 20;
    static constexpr uint64_t MEMORY_BUDGET_FACTOR = 8;

    CSerializer();
    explicit CSerializer(bool tracking);
    ~CSerializer();
    CSerializer(const CSerializer &) = delete;
    CSerializer &operator=(const CSerializer &) = delete;

    // Archive life: fields are written, then GetBuffer once; or SetBuffer once, then fields are read.
    std::shared_ptr<CMemory> GetBuffer();
    void SetBuffer(std::shared_ptr<CMemory> buffer);
    void Reset();
    void Finish();

    // The framing every encoding starts with. BeginReadField returns true when the field is absent: the caller
    // then reads nothing and keeps its value. With isObject the child archive is prepared for the nested block.
    void BeginWriteField(uint32_t id, bool isObject);
    void EndWriteObject();
    bool BeginReadField(uint32_t id, bool isObject);

    void WriteIndex(const FieldIndex &index, uint32_t id);
    void ReadIndex(FieldIndex &index, uint32_t id);

    const std::shared_ptr<CBinaryStream> &GetStream() const { return m_stream; }
    const FieldIndex &GetFieldIndex() const { return m_index; }
    bool IsTracking() const { return m_tracking; }
    // Since SetBuffer: a read met data that ended early, a length, count or position that the block cannot
    // hold, nesting past MAX_OBJECT_DEPTH, or more built than the memory budget allows, here or in a nested
    // object. Absent fields are not damage.
    bool IsDamaged() const { return m_root->m_damaged; }
    // The archive that object values are saved into and loaded from; null before the first object value.
    CSerializer *GetChild() const { return m_child.get(); }

    // Any value, by the shape of its type (see the table at the top of this file).
    template <class T> void Write(const T &value, uint32_t id);
    template <class T> void Read(T &value, uint32_t id);

    template <class T> void WriteByte(const T &value, uint32_t id)
    {
        static_assert(serializer_detail::IsByteValue<T>, "one-byte values: bool, char and 1-byte integers");
        BeginWriteField(id, false);
        const uint8_t byte = static_cast<uint8_t>(value);
        m_stream->Write(&byte, 1);
    }
    template <class T> void ReadByte(T &value, uint32_t id)
    {
        static_assert(serializer_detail::IsByteValue<T>, "one-byte values: bool, char and 1-byte integers");
        if (BeginReadField(id, false))
        {
            return;
        }
        uint8_t byte = 0;
        if (m_stream->Read(&byte, 1) != 1)
        {
            MarkDamaged();
        }
        else
        {
            if constexpr (std::is_same_v<T, bool>)
            {
                value = byte != 0;
            }
            else
            {
                value = static_cast<T>(byte);
            }
        }
    }

    template <class T> void WriteInt32(const T &value, uint32_t id)
    {
        static_assert(serializer_detail::IsInt32Value<T>, "four-byte values: 32-bit integers, enums, float");
        BeginWriteField(id, false);
        WriteRaw32(ToBits(value));
    }
    template <class T> void ReadInt32(T &value, uint32_t id)
    {
        static_assert(serializer_detail::IsInt32Value<T>, "four-byte values: 32-bit integers, enums, float");
        if (BeginReadField(id, false))
        {
            return;
        }
        uint32_t bits = 0;
        if (ReadRaw32(bits))
        {
            value = FromBits<T>(bits);
        }
    }

    void WriteString(const std::string &value, uint32_t id);
    // A length past the end of the data makes the string empty.
    void ReadString(std::string &value, uint32_t id);

    template <class A, class B> void WritePair(const std::pair<A, B> &value, uint32_t id)
    {
        BeginWriteField(id, false);
        Write(value.first, 0);
        Write(value.second, 0);
    }
    template <class A, class B> void ReadPair(std::pair<A, B> &value, uint32_t id)
    {
        if (BeginReadField(id, false))
        {
            return;
        }
        Read(value.first, 0);
        Read(value.second, 0);
    }

    template <class C> void WriteContainer(const C &container, uint32_t id)
    {
        BeginWriteField(id, false);
        WriteRaw32(static_cast<uint32_t>(container.size()));
        for (const auto &element : container)
        {
            Write(element, 0);
        }
    }
    // An absent field keeps the old elements; a present one replaces them. Maps and sets keep the first element
    // of a key that occurs twice. The count is limited to what the remaining bytes can hold.
    template <class C> void ReadContainer(C &container, uint32_t id)
    {
        using Element = typename serializer_detail::TElement<C>::type;
        if (BeginReadField(id, false))
        {
            return;
        }
        container.clear();
        const uint32_t count = ReadCount(MinEncodedSize<Element>());
        if constexpr (serializer_detail::TIsHashed<C>::value)
        {
            // A bucket is a pointer, and the count is limited by the bytes there: at most twice the data.
            container.reserve(count);
        }
        for (uint32_t i = 0; i < count && ChargeMemory(sizeof(Element)); ++i)
        {
            Element element{};
            Read(element, 0);
            if constexpr (serializer_detail::THasKeyType<C>::value)
            {
                container.insert(std::move(element));
            }
            else
            {
                container.push_back(std::move(element));
            }
        }
    }

    // A container field read one element at a time, for a reader that keeps only some of its elements: the
    // element count (limited as ReadContainer limits it), the stream left at the first element, each element then
    // read with id 0. False, and nothing read, when the field is absent.
    bool BeginReadElements(uint32_t id, uint32_t minElementSize, uint32_t &count);
    // Passes over one string at the stream's position without building it; its length is checked as a read
    // checks it.
    void SkipString();
    // For a reader that finds what it read inconsistent (a value out of its range): the archive counts as damaged.
    void MarkDamaged() { m_root->m_damaged = true; }

    void WriteObject(const ISerializable &object, uint32_t id);
    // A null pointer is written as an empty object.
    void WriteObject(const ISerializable *object, uint32_t id);
    template <class T> void WriteObject(const std::shared_ptr<T> &object, uint32_t id)
    {
        WriteObject(static_cast<const ISerializable *>(object.get()), id);
    }
    template <class T, class D> void WriteObject(const std::unique_ptr<T, D> &object, uint32_t id)
    {
        WriteObject(static_cast<const ISerializable *>(object.get()), id);
    }
    void ReadObject(ISerializable &object, uint32_t id);

    // When the field is present, a new default-constructed T is loaded and stored in the pointer (even from an
    // empty block). A raw pointer is overwritten, not deleted: its holder owns what it pointed to.
    template <class T> void ReadObjectPointer(std::shared_ptr<T> &pointer, uint32_t id)
    {
        if (BeginReadField(id, true) || !ChargeMemory(sizeof(T)))
        {
            return;
        }
        auto object = std::make_shared<T>();
        static_cast<ISerializable &>(*object).Load(*m_child);
        pointer = std::move(object);
    }
    template <class T> void ReadObjectPointer(std::unique_ptr<T> &pointer, uint32_t id)
    {
        if (BeginReadField(id, true) || !ChargeMemory(sizeof(T)))
        {
            return;
        }
        auto object = std::make_unique<T>();
        static_cast<ISerializable &>(*object).Load(*m_child);
        pointer = std::move(object);
    }
    template <class T> void ReadObjectPointer(T *&pointer, uint32_t id)
    {
        if (BeginReadField(id, true) || !ChargeMemory(sizeof(T)))
        {
            return;
        }
        auto object = std::make_unique<T>();
        static_cast<ISerializable &>(*object).Load(*m_child);
        pointer = object.release();
    }

    // Type-erased values: the first registered extension that accepts `const T *` (saving) or `T *` (loading)
    // handles the nested block. Nobody accepting: an empty object is written, and reading changes nothing.
    template <class T> void WriteAny(const T &value, uint32_t id)
    {
        BeginWriteField(id, true);
        OfferSave(std::any(&value));
        EndWriteObject();
    }
    template <class T> void ReadAny(T &value, uint32_t id)
    {
        if (BeginReadField(id, true))
        {
            return;
        }
        OfferLoad(std::any(&value));
    }

    // The fewest bytes a value of type T takes in the data; bounds counts read from damaged data.
    template <class T> static constexpr uint32_t MinEncodedSize();

private:
    template <class T> static uint32_t ToBits(const T &value)
    {
        if constexpr (std::is_same_v<T, float>)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            return bits;
        }
        else if constexpr (std::is_enum_v<T>)
        {
            return static_cast<uint32_t>(static_cast<std::underlying_type_t<T>>(value));
        }
        else
        {
            return static_cast<uint32_t>(value);
        }
    }
    template <class T> static T FromBits(uint32_t bits)
    {
        if constexpr (std::is_same_v<T, float>)
        {
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        }
        else if constexpr (std::is_enum_v<T>)
        {
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(bits));
        }
        else
        {
            return static_cast<T>(bits);
        }
    }

    void WriteRaw32(uint32_t value);
    // False (and the archive marked damaged) when fewer than four bytes remain.
    bool ReadRaw32(uint32_t &value);
    // Takes bytes from the root's memory budget; false (and the archive damaged) once it is spent.
    bool ChargeMemory(uint64_t bytes);
    // Reads an element count (0 when the data ends), limited to what the remaining bytes can hold.
    uint32_t ReadCount(uint32_t minElementSize);
    void PrepareChild();
    void OfferSave(const std::any &holder);
    void OfferLoad(const std::any &holder);

    std::shared_ptr<CBinaryStream> m_stream;
    bool m_tracking = true;
    bool m_finished = false;
    uint32_t m_depth = 0;
    // Position right behind the field index, where each extension offered a value starts reading.
    uint32_t m_dataStart = 0;
    std::unique_ptr<CSerializer> m_child;
    FieldIndex m_index;
    // The outermost archive, which holds the damage flag for every archive nested in it.
    CSerializer *m_root = this;
    bool m_damaged = false;
    // At the root: what reads may still build (set by SetBuffer).
    uint64_t m_memoryLeft = 0;
};

template <class T> constexpr uint32_t CSerializer::MinEncodedSize()
{
    using namespace serializer_detail;
    if constexpr (IsByteValue<T>)
    {
        return 1;
    }
    else if constexpr (IsInt32Value<T>)
    {
        return 4;
    }
    else if constexpr (TIsPair<T>::value)
    {
        return MinEncodedSize<std::remove_cv_t<typename T::first_type>>() +
               MinEncodedSize<std::remove_cv_t<typename T::second_type>>();
    }
    else
    {
        // Strings, containers, objects and type-erased values all begin with a 4-byte length or count.
        return 4;
    }
}

template <class T> void CSerializer::Write(const T &value, uint32_t id)
{
    using namespace serializer_detail;
    if constexpr (IsByteValue<T>)
    {
        WriteByte(value, id);
    }
    else if constexpr (IsInt32Value<T>)
    {
        WriteInt32(value, id);
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
        WriteString(value, id);
    }
    else if constexpr (TIsPair<T>::value)
    {
        WritePair(value, id);
    }
    else if constexpr (std::is_base_of_v<ISerializable, T>)
    {
        WriteObject(static_cast<const ISerializable &>(value), id);
    }
    else if constexpr (IsObjectPointer<T>)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            WriteObject(static_cast<const ISerializable *>(value), id);
        }
        else
        {
            WriteObject(static_cast<const ISerializable *>(value.get()), id);
        }
    }
    else if constexpr (TIsContainer<T>::value)
    {
        WriteContainer(value, id);
    }
    else
    {
        static_assert(!std::is_arithmetic_v<T> && !std::is_pointer_v<T> && !std::is_array_v<T>,
                      "no archive shape for this type (64-bit and 16-bit numbers, arrays and plain pointers have "
                      "none; write text as std::string)");
        WriteAny(value, id);
    }
}

template <class T> void CSerializer::Read(T &value, uint32_t id)
{
    using namespace serializer_detail;
    if constexpr (IsByteValue<T>)
    {
        ReadByte(value, id);
    }
    else if constexpr (IsInt32Value<T>)
    {
        ReadInt32(value, id);
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
        ReadString(value, id);
    }
    else if constexpr (TIsPair<T>::value)
    {
        ReadPair(value, id);
    }
    else if constexpr (std::is_base_of_v<ISerializable, T>)
    {
        ReadObject(static_cast<ISerializable &>(value), id);
    }
    else if constexpr (IsObjectPointer<T>)
    {
        ReadObjectPointer(value, id);
    }
    else if constexpr (TIsContainer<T>::value)
    {
        ReadContainer(value, id);
    }
    else
    {
        static_assert(!std::is_arithmetic_v<T> && !std::is_pointer_v<T> && !std::is_array_v<T>,
                      "no archive shape for this type (64-bit and 16-bit numbers, arrays and plain pointers have "
                      "none; write text as std::string)");
        ReadAny(value, id);
    }
}

} // namespace tavmere
