// Standard output and error whose reader went away: the write fails, the stream is given up for the rest of the run,
// and the process lives on (without the engine's SIGPIPE handler, the same write ends it).
#include "foundation/StandardStreams.h"
#include "platform/Console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tavmere
{
namespace
{

enum class READER
{
    GONE,
    THERE,
};

// Runs the writes in a child whose standard output or error is a pipe; the child's wait status, and what the
// reader read when it stayed.
int WriteInChild(int stream, bool handler, READER reader, std::string &read)
{
    int ends[2];
    if (pipe(ends) != 0)
    {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        if (reader == READER::GONE)
        {
            // A pipe of the child's own, its read end closed before any write: the parent's copy of the first pipe
            // would otherwise keep a reader until the parent closed it.
            close(ends[1]);
            if (pipe(ends) != 0)
            {
                _exit(2);
            }
            close(ends[0]);
        }
        dup2(ends[1], stream);
        close(ends[1]);
        if (handler)
        {
            platform::KeepRunningOnBrokenPipe();
        }
        ResetStandardStreams();
        bool (*write)(const std::string &) = stream == STDOUT_FILENO ? &WriteStandardOutput : &WriteStandardError;
        bool (*gone)() = stream == STDOUT_FILENO ? &IsStandardOutputGone : &IsStandardErrorGone;
        bool (*otherGone)() = stream == STDOUT_FILENO ? &IsStandardErrorGone : &IsStandardOutputGone;
        const bool first = write("a line\n");
        const bool second = write("another line\n");
        // 0: both written; 3: both refused and the stream given up (the other one kept); else a fault.
        int code = 1;
        if (first && second && !gone())
        {
            code = 0;
        }
        else if (!first && !second && gone() && !otherGone())
        {
            code = 3;
        }
        _exit(code);
    }
    close(ends[1]);
    if (reader == READER::GONE)
    {
        close(ends[0]);
    }
    else
    {
        char buffer[256];
        ssize_t got;
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
        {
            read.append(buffer, size_t(got));
        }
        close(ends[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(StandardStreamsTest, AReaderThatWentAwayEndsTheWritingThereNotTheProcess)
{
    for (int stream : {STDOUT_FILENO, STDERR_FILENO})
    {
        std::string read;
        const int status = WriteInChild(stream, true, READER::GONE, read);
        ASSERT_TRUE(WIFEXITED(status)) << "stream " << stream << " ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 3) << "stream " << stream;
    }
}

TEST(StandardStreamsTest, AReaderThatStaysGetsEveryLine)
{
    for (int stream : {STDOUT_FILENO, STDERR_FILENO})
    {
        std::string read;
        const int status = WriteInChild(stream, true, READER::THERE, read);
        ASSERT_TRUE(WIFEXITED(status)) << "stream " << stream;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "stream " << stream;
        EXPECT_EQ(read, "a line\nanother line\n") << "stream " << stream;
    }
}

TEST(StandardStreamsTest, WithoutTheHandlerTheSameWriteEndsTheProcess)
{
    std::string read;
    const int status = WriteInChild(STDOUT_FILENO, false, READER::GONE, read);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

} // namespace
} // namespace tavmere
