// The Lua watchdog thread: it sleeps on the quit request's wake-up (a signal wakes it at once) and otherwise looks
// in a few times a second at the call under way; it reads only what the main thread hands it, never Lua's state.
#include "engine/CLuaWatchdog.h"

#include "engine/CMistake.h"
#include "foundation/StandardStreams.h"
#include "platform/Clock.h"
#include "platform/QuitRequest.h"

#include <algorithm>
#include <cstdio>

namespace tavmere
{

namespace
{

// How often the thread looks at a call when nothing wakes it: the slow-call line comes at most this late, and a
// hook that ran this recently shows that Lua code (not a C function) is running.
constexpr uint32_t LOOK_MILLISECONDS = 250;

} // namespace

CLuaWatchdog::CLuaWatchdog(uint32_t slowMilliseconds, uint32_t graceMilliseconds)
    : m_slowMicroseconds(uint64_t(slowMilliseconds) * 1000), m_graceMicroseconds(uint64_t(graceMilliseconds) * 1000)
{
    m_thread = std::thread([this] { Run(); });
}

CLuaWatchdog::~CLuaWatchdog()
{
    m_stopping.store(true);
    platform::WakeQuitWaiter();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void CLuaWatchdog::CallBegins(uint64_t now)
{
    m_generation.fetch_add(1);
    // Never 0, which means no call.
    m_callStarted.store(std::max<uint64_t>(now, 1));
}

void CLuaWatchdog::CallEnds()
{
    m_callStarted.store(0);
}

bool CLuaWatchdog::ClaimSlowTell()
{
    const uint64_t generation = m_generation.load();
    return m_toldGeneration.exchange(generation) != generation;
}

void CLuaWatchdog::NoteCaller(const std::string &place, const std::string &description, const std::string *filteredFile,
                              int filteredLine, const std::string *filteredTag)
{
    std::lock_guard<std::mutex> hold(m_noteLock);
    m_filtered = filteredTag != nullptr;
    if (m_filtered)
    {
        m_filteredFile.assign(filteredFile != nullptr ? *filteredFile : std::string());
        m_filteredLine = filteredLine;
        m_filteredTag.assign(*filteredTag);
        return;
    }
    m_callerPlace.assign(place);
    m_callerDescription.assign(description);
}

std::string CLuaWatchdog::WhatRuns(const std::string &place, const std::string &description)
{
    if (description.empty())
    {
        return "Lua code";
    }
    // "file(line) [tag]" reads "file(line): [tag]", as the lines of tags do.
    if (!place.empty() && description.size() > place.size() && description.compare(0, place.size(), place) == 0 &&
        description[place.size()] == ' ')
    {
        return place + ":" + description.substr(place.size());
    }
    return description;
}

void CLuaWatchdog::NotePosition(const char *source, int line, const char *function)
{
    const uint64_t generation = m_generation.load();
    m_lastPositionAt.store(platform::GetMicroseconds());
    std::lock_guard<std::mutex> hold(m_noteLock);
    if (function != nullptr && *function != '\0')
    {
        std::snprintf(m_position, sizeof m_position, "%s:%d in function '%s'", source ? source : "?", line, function);
    }
    else
    {
        std::snprintf(m_position, sizeof m_position, "%s:%d", source ? source : "?", line);
    }
    m_positionGeneration = generation;
}

std::string CLuaWatchdog::Describe(uint64_t generation)
{
    std::lock_guard<std::mutex> hold(m_noteLock);
    std::string text;
    if (m_filtered)
    {
        const std::string place = CPlace{m_filteredFile, m_filteredLine, std::string()}.Text();
        text = WhatRuns(place, "the tag filter on " + place + " [" + m_filteredTag + "]");
    }
    else
    {
        text = WhatRuns(m_callerPlace, m_callerDescription);
    }
    // The hook's last look belongs to this call only when it came after the call began.
    if (m_positionGeneration == generation && m_position[0] != '\0')
    {
        text += std::string(" (Lua last seen at ") + m_position + ")";
    }
    return text;
}

void CLuaWatchdog::TellSlow(uint64_t generation, uint64_t milliseconds)
{
    const std::string what = Describe(generation);
    const std::string spent =
        milliseconds >= 1000 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
    WriteStandardError(what + " has run " + spent +
                       " without returning, inside a C function where a quit cannot stop it; a quit ends the engine " +
                       std::to_string(m_graceMicroseconds / 1000000) + " s later\n");
}

void CLuaWatchdog::EndProcess(uint64_t generation)
{
    const std::string what = Describe(generation);
    const std::string grace = std::to_string(m_graceMicroseconds / 1000000);
    // A hook that the close's saves called: the files the close wrote before it are whole, the one it was called for
    // and those after it are not written.
    WriteStandardError("tavmere: " + what + " did not return within " + grace +
                       (platform::IsClosing() ? " s as the engine closed (stuck inside a C function): the engine ends "
                                                "now, without the rest of the close's saves\n"
                                              : " s of the quit (stuck inside a C function): the engine ends now, "
                                                "without the save of a normal close\n"));
    // Saves are written to a temporary file renamed over the old one once whole: ending here leaves at most a
    // temporary, which the next start removes, never a half-written save.
    platform::EndProcessAtOnce(EXIT_CODE);
}

void CLuaWatchdog::Run()
{
    uint64_t quitSince = 0;
    bool raised = false;
    while (!m_stopping.load())
    {
        const uint64_t now = platform::GetMicroseconds();
        if (!raised)
        {
            quitSince = 0;
        }
        else if (quitSince == 0)
        {
            quitSince = now;
        }
        const uint64_t generation = m_generation.load();
        const uint64_t started = m_callStarted.load();
        uint64_t wait = uint64_t(LOOK_MILLISECONDS) * 1000;
        if (started != 0 && now >= started)
        {
            const uint64_t running = now - started;
            // Told here only when the hook has not run for a while: a call in Lua code is the hook's to tell.
            const bool hookQuiet = now - std::max(m_lastPositionAt.load(), started) >= wait;
            if (m_slowMicroseconds != 0 && running >= m_slowMicroseconds && hookQuiet &&
                m_toldGeneration.load() != generation && ClaimSlowTell())
            {
                TellSlow(generation, m_slowMicroseconds / 1000);
            }
            if (quitSince != 0)
            {
                const uint64_t deadline = std::max(quitSince, started) + m_graceMicroseconds;
                // The same call, still under way, and the quit still asked for: raised, or honoured by the close
                // (which lowers the request), whose saves and hooks the grace bounds as well.
                if (now >= deadline && m_callStarted.load() == started && m_generation.load() == generation &&
                    (platform::WaitForQuitRequest(0) || platform::IsClosing()))
                {
                    EndProcess(generation);
                }
                wait = std::min(wait, deadline > now ? deadline - now : 0);
            }
        }
        raised = platform::WaitForQuitRequest(uint32_t((wait + 999) / 1000)) || platform::IsClosing();
    }
}

} // namespace tavmere
