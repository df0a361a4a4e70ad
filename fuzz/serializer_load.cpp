// Loads arbitrary bytes through the archive readers: every shape, nested and recursive objects, a pack-index
// style map and an extension value. Damaged input must never read out of bounds, allocate without bound or hang.
#include "foundation/CSerializer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using namespace tavmere;

namespace
{

// Children are nodes of the same type, so the data decides how deep the nesting goes.
struct CNode : ISerializable
{
    int32_t value = 0;
    std::string name;
    std::vector<std::shared_ptr<CNode>> children;
    std::map<std::string, std::pair<uint32_t, uint32_t>> entries;
    // Uses the same field ids 1 to 4 as Load, so a saved node can be read back field by field.
    void Save(CSerializer &archive) const override
    {
        archive.Write(value, 1);
        archive.Write(name, 2);
        archive.Write(children, 3);
        archive.Write(entries, 4);
    }
    void Load(CSerializer &archive) override
    {
        archive.Read(value, 1);
        archive.Read(name, 2);
        archive.Read(children, 3);
        archive.Read(entries, 4);
    }
};

struct CRecord
{
    int32_t time = 0;
    bool flag = false;
};

// Handles only CRecord values: Save accepts a const CRecord pointer and Load a mutable one, each
// held in the std::any. Any other type returns false.
class CRecordExtension : public ISerializerExtension
{
public:
    bool Save(CSerializer &archive, const std::any &value) override
    {
        auto record = std::any_cast<const CRecord *>(&value);
        if (!record)
        {
            return false;
        }
        archive.Write((*record)->time, 1);
        archive.Write((*record)->flag, 2);
        return true;
    }
    bool Load(CSerializer &archive, const std::any &value) override
    {
        auto record = std::any_cast<CRecord *>(&value);
        if (!record)
        {
            return false;
        }
        archive.Read((*record)->time, 1);
        archive.Read((*record)->flag, 2);
        return true;
    }
};

// First reads fields by ids 1 to 16, one for each shape. Then it reads with id 0 from wherever the
// earlier reads left the stream.
void ReadEverything(CSerializer &archive)
{
    uint8_t byte = 0;
    bool flag = false;
    int32_t number = 0;
    float real = 0;
    std::string text;
    std::pair<std::string, int32_t> pair;
    std::vector<int32_t> numbers;
    std::deque<std::string> texts;
    std::list<std::pair<int32_t, std::vector<uint8_t>>> lists;
    std::set<std::string> set;
    std::unordered_map<std::string, std::string> hashed;
    std::map<std::string, std::pair<uint32_t, uint32_t>> packIndex;
    CNode node;
    std::shared_ptr<CNode> pointer;
    std::vector<CRecord> records;
    CRecord record;
    CSerializer::FieldIndex index;

    archive.Read(byte, 1);
    archive.Read(flag, 2);
    archive.Read(number, 3);
    archive.Read(real, 4);
    archive.Read(text, 5);
    archive.Read(pair, 6);
    archive.Read(numbers, 7);
    archive.Read(texts, 8);
    archive.Read(lists, 9);
    archive.Read(set, 10);
    archive.Read(hashed, 11);
    archive.Read(node, 12);
    // Reads a shared pointer that the data may leave null.
    archive.ReadObjectPointer(pointer, 13);
    archive.Read(records, 14);
    archive.Read(record, 15);
    // Reads the field index into its own structure, apart from the values.
    archive.ReadIndex(index, 16);
    // Then everything again in sequence, from wherever the stream stands.
    archive.Read(packIndex, 0);
    archive.Read(node, 0);
    archive.Read(text, 0);
    archive.Read(numbers, 0);
    archive.Read(records, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The extension is registered once for the process, not once per input.
    static const bool registered = [] {
        RegisterSerializerExtension(std::make_shared<CRecordExtension>());
        return true;
    }();
    (void)registered;
    // Inputs over 1 MiB are skipped, which also keeps the size within the uint32_t cast below.
    if (size > 1u << 20)
    {
        return 0;
    }
    auto buffer = std::make_shared<CMemory>(data, static_cast<uint32_t>(size));

    // The same buffer is read by a default-built serializer and by one built with false, so both
    // settings parse the same bytes.
    CSerializer tracking;
    tracking.SetBuffer(buffer);
    ReadEverything(tracking);

    CSerializer plain(false);
    plain.SetBuffer(buffer);
    ReadEverything(plain);

    // What was loaded must save again without trouble.
    CNode node;
    // A fresh reader loads a node from the buffer. That node is then saved into an empty writer,
    // and its buffer is fetched.
    CSerializer reader;
    reader.SetBuffer(buffer);
    node.Load(reader);
    CSerializer writer;
    node.Save(writer);
    writer.GetBuffer();
    return 0;
}
