// The read marks as runs of block indices per scenario file, and their stored form.
#include "engine/CReadMarks.h"

#include "foundation/ByteOrder.h"
#include "foundation/CBinaryStream.h"
#include "foundation/CMemory.h"
#include "foundation/CSerializer.h"
#include "foundation/SameBytes.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// The first run that begins after index.
CReadMarks::RunList::const_iterator RunAfter(const CReadMarks::RunList &runs, int32_t index)
{
    // The first run whose first index is greater than index, so only the run just before it can
    // hold index. With runs {2-5},{9-9}, index 5 gives {9-9}, and the run before, {2-5}, holds 5;
    // index 1 gives the first run, with none before it.
    return std::upper_bound(runs.begin(), runs.end(), index,
                            [](int32_t value, const CReadMarks::CRun &run) { return value < run.first; });
}

// Sorted indices, repeats allowed, as runs.
void AppendRuns(CReadMarks::RunList &runs, const int32_t *indices, size_t count)
{
    // Needs the indices in ascending order: each index either joins the last run or starts a new
    // one. With 3, 4, 4, 7 the runs are {3-4},{7-7}.
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        // Widened so that adding one to a run ending at INT32_MAX cannot overflow. A repeat, or
        // the next index up, belongs to the last run.
        if (!runs.empty() && int64_t(index) <= int64_t(runs.back().last) + 1)
        {
            // A repeat lies inside the last run already; max keeps its end from moving back.
            runs.back().last = std::max(runs.back().last, index);
        }
        else
        {
            runs.push_back({index, index});
        }
    }
}

// Unsigned LEB128: seven bits a byte, low bits first, the high bit set while more bytes follow.
// For example, 300 is written as 0xAC 0x02.
void AppendNumber(std::string &text, uint32_t value)
{
    while (value >= 0x80)
    {
        text.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    text.push_back(static_cast<char>(value));
}

// The next number of a text of runs; false at its end or when it ends inside a number or passes 32 bits.
bool ReadNumber(const std::string &text, size_t &at, uint32_t &value)
{
    uint64_t read = 0;
    // At most five bytes (35 bits). A fifth byte can carry bits past 32, and the check below
    // rejects those. at is left past the bytes consumed, even on failure.
    for (int shift = 0; at < text.size() && shift < 35; shift += 7)
    {
        const uint8_t byte = static_cast<uint8_t>(text[at++]);
        read |= uint64_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
        {
            value = static_cast<uint32_t>(read);
            return read <= UINT32_MAX;
        }
    }
    // The text ran out before a byte without the high bit, or five bytes all had it set.
    return false;
}

std::string EncodeRuns(const CReadMarks::RunList &runs)
{
    std::string text;
    int64_t previousLast = 0;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const CReadMarks::CRun &run = runs[i];
        if (i == 0)
        {
            const uint32_t first = static_cast<uint32_t>(run.first);
            // Zigzag: shifting left by one and flipping every bit for a negative index. For
            // example, -1 gives 0xFFFFFFFE ^ 0xFFFFFFFF = 1, and 2 gives 4.
            AppendNumber(text, (first << 1) ^ (run.first < 0 ? UINT32_MAX : 0));
        }
        else
        {
            // Runs are kept apart by at least one unmarked index, so the gap is at least two. With
            // {2-5},{9-9} this stores 9 - 5 - 2 = 2, and the whole text is 4, 3, 2, 0.
            AppendNumber(text, static_cast<uint32_t>(int64_t(run.first) - previousLast - 2));
        }
        // Computed in 64 bits so that a run from a very negative index up to a large one does not
        // overflow.
        AppendNumber(text, static_cast<uint32_t>(int64_t(run.last) - run.first));
        previousLast = run.last;
    }
    return text;
}

// The runs of a text; false when it is damaged (runs then as far as read).
bool DecodeRuns(const std::string &text, CReadMarks::RunList &runs)
{
    size_t at = 0;
    int64_t previousLast = 0;
    while (at < text.size())
    {
        uint32_t start = 0;
        uint32_t length = 0;
        if (!ReadNumber(text, at, start) || !ReadNumber(text, at, length))
        {
            return false;
        }
        // Undoes the zigzag for the first run (1 gives -1, 4 gives 2). Later runs add the stored
        // gap: 5 + 2 + 2 = 9.
        const int64_t first = runs.empty() ? int64_t(start >> 1) ^ -int64_t(start & 1) : previousLast + 2 + start;
        const int64_t last = first + length;
        // Since last is never below first, this one check keeps both ends in 32 bits. The runs
        // decoded so far stay in runs.
        if (last > INT32_MAX)
        {
            return false;
        }
        runs.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last)});
        previousLast = last;
    }
    return true;
}

} // namespace

bool CReadMarks::Mark(const std::string &file, int32_t index)
{
    // The generation is compared before the cached name is dereferenced. Clear, Load, LoadRuns and
    // Take, which replace or empty the map, raise it, so a pointer into a dropped map is never
    // followed.
    if (m_last.name != nullptr && m_last.generation == m_generation && SameBytes(*m_last.name, file))
    {
        const RunList &runs = *m_last.runs;
        // The block lies in the run cached last: nothing changes, and the generation stays as it
        // is.
        if (m_last.run < runs.size() && runs[m_last.run].first <= index && index <= runs[m_last.run].last)
        {
            return false;
        }
        return MarkInRuns(*m_last.runs, index);
    }
    // Adds an empty list for a file not seen before. Map nodes keep their addresses while other
    // keys are added, so the cached pointers stay valid until the map is replaced.
    const auto found = m_files.try_emplace(file).first;
    m_last.name = &found->first;
    m_last.runs = &found->second;
    // A placeholder: MarkInRuns sets the run it ends in.
    m_last.run = 0;
    return MarkInRuns(found->second, index);
}

bool CReadMarks::MarkInRuns(RunList &runs, int32_t index)
{
    // Reading goes forward: the common case extends the last run.
    if (!runs.empty() && runs.back().last < index)
    {
        // Widened so that a last index of INT32_MAX cannot overflow.
        if (int64_t(runs.back().last) + 1 == index)
        {
            runs.back().last = index;
        }
        else
        {
            runs.push_back({index, index});
        }
        // The cache takes the new generation, so it stays current after the change it made itself.
        m_last.run = runs.size() - 1;
        m_last.generation = ++m_generation;
        return true;
    }
    // The offset turns RunAfter's const iterator into a mutable one over the same list.
    const auto after = runs.begin() + (RunAfter(runs, index) - runs.cbegin());
    const bool hasBefore = after != runs.begin();
    // Already marked by the run before. The cache moves to that run, and the generation stays,
    // since nothing changed.
    if (hasBefore && index <= (after - 1)->last)
    {
        m_last.run = static_cast<size_t>(after - 1 - runs.begin());
        m_last.generation = m_generation;
        return false;
    }
    const bool joinsBefore = hasBefore && int64_t((after - 1)->last) + 1 == index;
    // Adjacency is checked in 64 bits at both ends, for the same overflow reason as above.
    const bool joinsAfter = after != runs.end() && int64_t(index) + 1 == after->first;
    size_t run = static_cast<size_t>(after - runs.begin());
    // The index fills the only gap between two runs. With {2-4},{6-8}, index 5 gives {2-8}, and
    // the cached position moves from 1 to 0.
    if (joinsBefore && joinsAfter)
    {
        (after - 1)->last = after->last;
        // after is no longer used past this erase, so the iterators it invalidates are not used
        // again.
        runs.erase(after);
        --run;
    }
    else if (joinsBefore)
    {
        (after - 1)->last = index;
        --run;
    }
    else if (joinsAfter)
    {
        // Extends the next run downward, and run already points at it.
        after->first = index;
    }
    else
    {
        // A new single-index run at after's position, which is where run points.
        runs.insert(after, {index, index});
    }
    m_last.run = run;
    m_last.generation = ++m_generation;
    return true;
}

bool CReadMarks::IsMarked(const std::string &file, int32_t index) const
{
    // Unlike Mark, this lookup skips the cache, so the method stays const.
    const auto found = m_files.find(file);
    if (found == m_files.end())
    {
        return false;
    }
    const RunList &runs = found->second;
    const auto after = RunAfter(runs, index);
    return after != runs.begin() && index <= (after - 1)->last;
}

std::vector<int32_t> CReadMarks::GetMarks(const std::string &file) const
{
    std::vector<int32_t> marks;
    const auto found = m_files.find(file);
    if (found != m_files.end())
    {
        for (const CRun &run : found->second)
        {
            // Counts in 64 bits so that a run ending at INT32_MAX still ends the loop.
            for (int64_t index = run.first; index <= run.last; ++index)
            {
                marks.push_back(static_cast<int32_t>(index));
            }
        }
    }
    return marks;
}

size_t CReadMarks::CountMarks() const
{
    size_t count = 0;
    for (const auto &file : m_files)
    {
        for (const CRun &run : file.second)
        {
            // Both ends are marked: {2-5} counts 4.
            count += static_cast<size_t>(int64_t(run.last) - run.first + 1);
        }
    }
    return count;
}

void CReadMarks::Clear()
{
    // Clearing marks that are already empty is not a change, so the generation stays and a writer
    // sees nothing new.
    if (!m_files.empty())
    {
        m_files.clear();
        ++m_generation;
    }
}

void CReadMarks::Save(CSerializer &archive, uint32_t id) const
{
    // Each file's indices go out as one block of little-endian words rather than one archive value at a time.
    archive.BeginWriteField(id, false);
    CBinaryStream &stream = *archive.GetStream();
    uint8_t word[4];
    // The file count goes straight into the stream, ahead of the entries.
    WriteLe32(word, static_cast<uint32_t>(m_files.size()));
    stream.Write(word, 4);
    std::vector<uint8_t> words;
    for (const auto &file : m_files)
    {
        // The name goes through the archive, and the index count and indices are raw words after
        // it.
        archive.Write(file.first, 0);
        words.clear();
        for (const CRun &run : file.second)
        {
            for (int64_t index = run.first; index <= run.last; ++index)
            {
                words.resize(words.size() + 4);
                WriteLe32(words.data() + words.size() - 4, static_cast<uint32_t>(index));
            }
        }
        WriteLe32(word, static_cast<uint32_t>(words.size() / 4));
        stream.Write(word, 4);
        // A file with no runs writes only its count of zero.
        if (!words.empty())
        {
            stream.Write(words.data(), static_cast<uint32_t>(words.size()));
        }
    }
}

bool CReadMarks::Load(CSerializer &archive, uint32_t id)
{
    uint32_t fileCount = 0;
    // A name and a count at least.
    if (!archive.BeginReadElements(id, 8, fileCount))
    {
        return false;
    }
    // Built aside and put in place only when the whole field reads undamaged.
    std::map<std::string, RunList> files;
    std::vector<int32_t> indices;
    for (uint32_t i = 0; i < fileCount && !archive.IsDamaged(); ++i)
    {
        std::string name;
        archive.Read(name, 0);
        uint32_t count = 0;
        // A list needs at least four bytes per index; a failed count ends the reading.
        if (!archive.BeginReadElements(0, 4, count) || archive.IsDamaged())
        {
            break;
        }
        // The count fits in the bytes left: the indices lie in the read buffer as they are.
        CBinaryStream &stream = *archive.GetStream();
        const uint8_t *data = stream.GetReadBuffer()->GetData() + stream.GetPosition();
        // Steps past the indices before the duplicate check, so that a repeated file's list is
        // still skipped over.
        stream.SetPosition(stream.GetPosition() + count * 4);
        if (files.count(name) != 0)
        {
            continue;
        }
        indices.resize(count);
        for (uint32_t k = 0; k < count; ++k)
        {
            indices[k] = static_cast<int32_t>(ReadLe32(data + 4 * k));
        }
        // Sorted, so that AppendRuns gets its ascending order; repeats merge there.
        if (!std::is_sorted(indices.begin(), indices.end()))
        {
            std::sort(indices.begin(), indices.end());
        }
        RunList &runs = files[name];
        AppendRuns(runs, indices.data(), indices.size());
        runs.shrink_to_fit();
    }
    // Damaged: the marks stay as they were, but the field was present.
    if (archive.IsDamaged())
    {
        return true;
    }
    m_files = std::move(files);
    ++m_generation;
    return true;
}

CReadMarks::CLeftOut CReadMarks::SaveRuns(CSerializer &archive, uint32_t id, size_t room) const
{
    // The container's count, then a name and a text each with its length.
    constexpr size_t COUNT_BYTES = 4;
    // Two four-byte lengths: the name's and the text's.
    constexpr size_t ENTRY_BYTES = 8;
    std::vector<std::pair<std::string, std::string>> stored;
    size_t used = COUNT_BYTES;
    CLeftOut leftOut;
    for (const auto &file : m_files)
    {
        std::string runs = EncodeRuns(file.second);
        const size_t bytes = ENTRY_BYTES + file.first.size() + runs.size();
        // For example, with room 100, a file "a.iet" whose text takes 4 bytes needs 8 + 5 + 4 = 17
        // bytes, and used becomes 21. A file that does not fit is skipped, and smaller ones after
        // it may still fit.
        if (used + bytes > room)
        {
            ++leftOut.files;
            for (const CRun &run : file.second)
            {
                leftOut.marks += static_cast<size_t>(int64_t(run.last) - run.first + 1);
            }
            continue;
        }
        used += bytes;
        stored.emplace_back(file.first, std::move(runs));
    }
    // Fails only when room is below the four count bytes. Then every file has been counted as left
    // out, and no field is written.
    if (used <= room)
    {
        archive.WriteContainer(stored, id);
    }
    return leftOut;
}

bool CReadMarks::LoadRuns(CSerializer &archive, uint32_t id)
{
    uint32_t fileCount = 0;
    // Two lengths at least.
    if (!archive.BeginReadElements(id, 8, fileCount))
    {
        return false;
    }
    std::map<std::string, RunList> files;
    for (uint32_t i = 0; i < fileCount && !archive.IsDamaged(); ++i)
    {
        std::string name;
        std::string text;
        archive.Read(name, 0);
        archive.Read(text, 0);
        // A duplicate's texts have already been read, so the archive is past them.
        if (archive.IsDamaged() || files.count(name) != 0)
        {
            continue;
        }
        RunList &runs = files[name];
        if (!DecodeRuns(text, runs))
        {
            // Marking the archive damaged ends the loop, and the load keeps the old marks.
            archive.MarkDamaged();
        }
        runs.shrink_to_fit();
    }
    if (archive.IsDamaged())
    {
        return true;
    }
    m_files = std::move(files);
    ++m_generation;
    return true;
}

} // namespace tavmere
