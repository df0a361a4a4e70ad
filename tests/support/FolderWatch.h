// What happened in a folder while a test watched it (inotify): for the checks that nothing outside a game's folders
// is opened, read, made or changed, whatever path or link led there (an entry reached through a link reports in the
// folder that holds it).
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>

namespace tavmere
{
namespace testing
{

class CFolderWatch
{
public:
    explicit CFolderWatch(const std::string &folder) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY) < 0)
        {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~CFolderWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFolderWatch(const CFolderWatch &) = delete;
    CFolderWatch &operator=(const CFolderWatch &) = delete;

    bool IsWatching() const { return m_fd >= 0; }

    // The names of the entries opened, read, made or changed since the watch began.
    std::set<std::string> Opened()
    {
        Read();
        return m_named;
    }
    // Whether anything happened at all since the watch began, to an entry or to the folder itself.
    bool SawAnything()
    {
        Read();
        return m_any;
    }

private:
    void Read()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;)
        {
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;)
            {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                m_any = true;
                if (event->len > 0)
                    m_named.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    bool m_any = false;
    std::set<std::string> m_named;
};

} // namespace testing
} // namespace tavmere
