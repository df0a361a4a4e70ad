// The watch kept on the engine's calls into Lua from a thread of its own. The instruction hook that tells a slow
// call and stops code after a quit runs only between Lua instructions: a call stuck inside a C function (a
// backtracking string.find, a string.rep of hundreds of megabytes, a long engine method) never reaches it. This
// thread tells such a call as the hook would, and ends the process when a quit has waited the grace for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tavmere
{

class CLuaWatchdog
{
public:
    // How long a quit waits for a Lua call that the hook cannot stop (counted from the quit, or from the start of a
    // call made after it) before the process ends anyway. Long enough for a call that is about to return by itself
    // and for the hook's own stop (a quarter of a second), short enough for a player who closed the window.
    static constexpr uint32_t QUIT_GRACE_MILLISECONDS = 2000;
    // The exit code of a process ended that way: a quit's.
    static constexpr int EXIT_CODE = 0;

    // Starts the thread. slowMilliseconds: a call that runs this long inside a C function is told (0: never).
    explicit CLuaWatchdog(uint32_t slowMilliseconds, uint32_t graceMilliseconds = QUIT_GRACE_MILLISECONDS);
    // Stops and joins the thread.
    ~CLuaWatchdog();
    CLuaWatchdog(const CLuaWatchdog &) = delete;
    CLuaWatchdog &operator=(const CLuaWatchdog &) = delete;

    // The main thread's side, cheap enough for every call: the engine's outermost call into Lua begins (at now, in
    // microseconds of the platform clock) and ends.
    void CallBegins(uint64_t now);
    void CallEnds();
    // Whether the call under way is yet to be told slow; the first to ask (hook or thread) tells it.
    bool ClaimSlowTell();
    // Who runs the code now: the place and description of a tag, block or hook, or for the tag filter the file, line
    // and name of the tag it is asked about (filteredTag not null). Only copied here, into strings that keep their
    // room: the filter is asked about every tag.
    void NoteCaller(const std::string &place, const std::string &description, const std::string *filteredFile,
                    int filteredLine, const std::string *filteredTag);
    // The slow-call line's name for Lua code run by place and description: "file(line): [tag ...]", a hook, or
    // "Lua code".
    static std::string WhatRuns(const std::string &place, const std::string &description);
    // Where the instruction hook last saw Lua code run: chunk, line and function name (any may be null).
    void NotePosition(const char *source, int line, const char *function);

private:
    void Run();
    // The slow-call line and the last line, written straight to standard error (the engine's log belongs to the main
    // thread).
    std::string Describe(uint64_t generation);
    void TellSlow(uint64_t generation, uint64_t milliseconds);
    [[noreturn]] void EndProcess(uint64_t generation);

    const uint64_t m_slowMicroseconds;
    const uint64_t m_graceMicroseconds;
    // 0 while no call is under way; each call its own generation, so that the thread never mistakes one call for
    // the next.
    std::atomic<uint64_t> m_callStarted{0};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<uint64_t> m_toldGeneration{0};
    std::atomic<uint64_t> m_lastPositionAt{0};

    std::mutex m_noteLock;
    std::string m_callerPlace;
    std::string m_callerDescription;
    bool m_filtered = false;
    std::string m_filteredFile;
    int m_filteredLine = 0;
    std::string m_filteredTag;
    char m_position[512] = {};
    uint64_t m_positionGeneration = 0;

    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace tavmere
