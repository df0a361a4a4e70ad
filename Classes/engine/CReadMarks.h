// Which blocks of each scenario file have run at least once: the read marks behind the "alreadyread" status and
// skipping of read text, kept with the global data in "saveg.dat".
//
// A route reads its blocks in long stretches, so each file's marks are kept as sorted runs of block indices: a
// million marks of a long novel take a few thousand runs instead of a hash node each. They are stored as those runs
// too (SaveRuns), a few bytes each, so that the marks of a long branching game leave "saveg.dat" room for the "g."
// variables; the older stored form, a list of single indices per file (Save, Load), is still read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{

class CSerializer;

class CReadMarks
{
public:
    // The block indices first to last, both marked.
    struct CRun
    {
        int32_t first;
        int32_t last;
        bool operator==(const CRun &other) const { return first == other.first && last == other.last; }
    };
    using RunList = std::vector<CRun>;

    // Marks the block; true when it was not marked before.
    bool Mark(const std::string &file, int32_t index);
    bool IsMarked(const std::string &file, int32_t index) const;
    // The marked indices of a file, ascending.
    std::vector<int32_t> GetMarks(const std::string &file) const;
    const std::map<std::string, RunList> &GetFiles() const { return m_files; }
    size_t CountMarks() const;
    void Clear();

    // Counts every change of the marks; a writer keeps the value it wrote to know whether they changed since.
    uint64_t GetGeneration() const { return m_generation; }

    // The field as a container of (file name, container of 32-bit block indices), names and indices ascending.
    void Save(CSerializer &archive, uint32_t id) const;
    // Replaces the marks with the field's; false, and nothing changed, when the field is absent. A damaged field
    // marks the archive damaged and leaves the marks as they were. Lists in any order and with repeats are read
    // (older writers stored them unsorted); of a file named twice the first list counts.
    bool Load(CSerializer &archive, uint32_t id);

    // What SaveRuns left out of the file: files whose runs did not fit in the room, and the marks they hold.
    struct CLeftOut
    {
        size_t files = 0;
        size_t marks = 0;
    };
    // The field as a container of (file name, text of runs), names ascending. The text of a file's runs is a
    // sequence of unsigned LEB128 numbers, two a run: the first run's first index zigzag-coded (0, -1, 1, -2 ... as
    // 0, 1, 2, 3 ...), every later run's first index as its distance past the end of the run before less two (runs
    // never touch), and each run's last index less its first. Files go in whole, in name order, while the field
    // stays within room bytes; a file that does not fit is left out (and counted), the next ones still tried.
    CLeftOut SaveRuns(CSerializer &archive, uint32_t id, size_t room) const;
    // Replaces the marks with the field's; false, and nothing changed, when the field is absent. A damaged field
    // (a text that ends inside a number, an index past 32 bits) marks the archive damaged and leaves the marks as
    // they were. Of a file named twice the first text counts.
    bool LoadRuns(CSerializer &archive, uint32_t id);

    // Takes the other's marks over (a change of these marks).
    void Take(CReadMarks &&other)
    {
        m_files = std::move(other.m_files);
        other.m_last = CLastMark();
        ++m_generation;
    }

    bool operator==(const CReadMarks &other) const { return m_files == other.m_files; }

private:
    std::map<std::string, RunList> m_files;
    uint64_t m_generation = 0;

    // The file Mark marked last and the run that holds the block it marked, while nothing else changed the marks
    // (the generation says so): a block read again in a loop is answered by one comparison of names and one of
    // the run. A copy or a move starts without it, as it points into the map of the marks it was taken in.
    struct CLastMark
    {
        const std::string *name = nullptr;
        RunList *runs = nullptr;
        size_t run = 0;
        uint64_t generation = 0;

        CLastMark() = default;
        CLastMark(const CLastMark &) {}
        CLastMark(CLastMark &&other) noexcept { other.name = nullptr; }
        CLastMark &operator=(const CLastMark &)
        {
            name = nullptr;
            return *this;
        }
        CLastMark &operator=(CLastMark &&other) noexcept
        {
            name = nullptr;
            other.name = nullptr;
            return *this;
        }
    };
    CLastMark m_last;
    // Mark past the look at the last run: the file's runs found, m_last names them.
    bool MarkInRuns(RunList &runs, int32_t index);
};

} // namespace tavmere
