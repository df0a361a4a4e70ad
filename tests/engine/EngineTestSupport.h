// An engine over a scratch game directory for scenario tests: the test writes scenario files, starts the
// engine at a file and runs the running status block by block, then reads variables and log lines.
//
// No stage is attached (the engine is built without a window), so nothing is drawn and no layer exists. The
// debug mode is 2 and the level 3, so every log line, traces included, collects in the debugger text.
#pragma once

#include "engine/CTavmere.h"
#include "foundation/CSerializer.h"
#include "foundation/TempDirectory.h"
#include "script/CTavmereVariables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

// The data of the "tag data=..." trace lines in the log text (the scenarios' own markers), in the order they ran.
inline std::vector<std::string> TraceMarkers(const std::string &text)
{
    std::vector<std::string> found;
    const std::string key = "tag data=\"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    {
        const size_t start = at + key.size();
        found.push_back(text.substr(start, text.find('"', start) - start));
    }
    return found;
}

// The engine log's text collected for the debugger (every line, at debug mode 2).
inline std::string &DebuggerText(const CTavmere &engine)
{
    return engine.GetServices().log.GetDebuggerText();
}

// The lines of a log text, without their newlines.
inline std::vector<std::string> LogLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The lines of a log text that contain the part.
inline std::vector<std::string> LogLinesWith(const std::string &text, const std::string &part)
{
    std::vector<std::string> found;
    for (const std::string &line : LogLines(text))
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// The data of the "debugprint" lines among log lines, in order.
inline std::vector<std::string> DebugPrints(const std::vector<std::string> &lines)
{
    std::vector<std::string> found;
    const std::string key = "): debugprint ";
    for (const std::string &line : lines)
    {
        const size_t at = line.find(key);
        if (at != std::string::npos)
            found.push_back(line.substr(at + key.size()));
    }
    return found;
}

// The log lines that are not "debugprint" lines.
inline std::vector<std::string> WithoutDebugPrints(const std::vector<std::string> &lines)
{
    std::vector<std::string> found;
    for (const std::string &line : lines)
        if (line.find("): debugprint ") == std::string::npos)
            found.push_back(line);
    return found;
}

// A caret saved and loaded back into a fresh one.
inline CCaret SavedAndLoaded(const CCaret &caret)
{
    CSerializer writer;
    caret.Save(writer);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    CCaret loaded;
    loaded.Load(reader);
    return loaded;
}

class EngineTest : public ::testing::Test
{
protected:
    using STATUS = CCaret::STATUS;

    void SetUp() override
    {
        m_engine = std::make_unique<CTavmere>(nullptr);
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(TRACE);
    }

    void TearDown() override { m_engine.reset(); }

    CTavmere &Engine() { return *m_engine; }

    // A game file below the scratch directory (the current directory while the test runs).
    void Write(const std::string &name, const std::string &text) { m_directory.Write(name, text); }

    // Puts the caret at the first block of the file; true when the file does not load.
    bool Start(const std::string &file) { return m_engine->Jump(file, ""); }

    // Runs blocks while the status is RUN, as a frame does; returns the number of steps taken. A scenario
    // that never waits stops after maxSteps.
    int Run(int maxSteps = 100000)
    {
        int steps = 0;
        while (m_engine->GetStatus() == STATUS::RUN && steps < maxSteps)
        {
            m_engine->RunStep();
            ++steps;
        }
        return steps;
    }

    // Writes main.iet (and macro.iet when given), starts there and runs until the scenario waits or ends.
    void RunScenario(const std::string &main, const std::string &macro = std::string())
    {
        Write("main.iet", main);
        if (!macro.empty())
            Write("macro.iet", macro);
        ASSERT_FALSE(Start("main.iet"));
        Run();
    }

    // The log lines collected so far, without their newlines.
    std::vector<std::string> Lines() const { return LogLines(DebuggerText(*m_engine)); }

    bool HasLine(const std::string &line) const
    {
        for (const std::string &text : Lines())
            if (text == line)
                return true;
        return false;
    }

    // Lines that contain the text.
    std::vector<std::string> LinesWith(const std::string &part) const
    {
        return LogLinesWith(DebuggerText(*m_engine), part);
    }

    std::string Var(const std::string &name) { return m_engine->GetVariables().GetString(name); }

    testing::TempDirectory m_directory;
    std::unique_ptr<CTavmere> m_engine;
};

// What an author hears on standard error, with the player's setting of no log at all.
class StandardErrorTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Engine().GetServices().log.SetDebugMode(0);
    }

    // The lines written to standard error while the scenario runs until it waits or ends.
    std::vector<std::string> StandardErrorOf(const std::string &main, const std::string &macro = std::string())
    {
        ::testing::internal::CaptureStderr();
        RunScenario(main, macro);
        return LogLines(::testing::internal::GetCapturedStderr());
    }
};

} // namespace test
} // namespace tavmere
