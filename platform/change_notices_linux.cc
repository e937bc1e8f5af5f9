#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/change_notices.h"

namespace platform {

// A name written, created, removed, or renamed in or out; reading a file
// sends nothing, so a run of the program itself never wakes the watch.
int openChangeNotices() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int noticeChangesIn(int notices, const std::string& directory) {
    constexpr std::uint32_t Changes = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    return inotify_add_watch(notices, directory.c_str(), Changes);
}

ChangeNotices readChangeNotices(int notices, const std::function<void(int, std::string_view)>& changed) {
    ChangeNotices read;
    alignas(inotify_event) char buffer[16 * 1024];
    ssize_t got;
    do {
        got = ::read(notices, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    for (ssize_t at = 0; at < got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        if ((event.mask & IN_Q_OVERFLOW) != 0) read.lost = true;
        if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) read.directoryGone = true;
        const char* name = buffer + at + sizeof event;
        if (event.len > 0) changed(event.wd, std::string_view(name, strnlen(name, event.len)));
        at += static_cast<ssize_t>(sizeof event + event.len);
    }
    return read;
}

}  // namespace platform
