// Notices of changed names in directories, for a watch: Linux's inotify in
// change_notices_linux.cc; none elsewhere (change_notices_posix.cc), where
// the watch's check once a second sees every change.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Notices of changed names in directories (inotify), for a watch: a
// descriptor that turns readable when notices wait, or -1 where the system
// sends none.
int openChangeNotices();
// Asks for the notices of one more directory: the number its notices will
// carry, or -1.
int noticeChangesIn(int notices, const std::string& directory);
// What a read of the notices tells besides the names.
struct ChangeNotices {
    bool lost = false;           // the queue ran over: anything may have changed
    bool directoryGone = false;  // a directory went or moved: no more notices of it
};
// The notices waiting, as many as one read takes: `changed` is called with
// the number of each one's directory and the name that changed, which lives
// only for the call. What a flood leaves waits for the next read, and what
// the system's queue cannot hold is dropped at no cost to the reader.
ChangeNotices readChangeNotices(int notices, const std::function<void(int, std::string_view)>& changed);

}  // namespace platform
