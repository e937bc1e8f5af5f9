// What POSIX systems without Linux's calls do instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_extras.h"
#include "platform/process.h"

namespace platform {

int directoryOpenFlags() { return O_RDONLY | O_DIRECTORY | O_CLOEXEC; }

// An entry is looked at by its name, and looked at again after its link is
// read.
int holdEntry(int, const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

long readHeldLink(int, char*, std::size_t) {
    errno = EOPNOTSUPP;
    return -1;
}

int accessOfHeldFile(int, int) {
    errno = EOPNOTSUPP;
    return -1;
}

// Names are exchanged through a second name, and a name not replaced by a
// link of its own (platform/temporary_file_posix.cc).
int exchangeNames(int, const char*, const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

int renameWithoutReplacing(int, const char*, const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

// Without a way to ask a directory's file system, a directory on the file
// system mounted at /proc is taken for /proc's.
bool isOnProcFileSystem(int directory) {
    struct stat proc;
    struct stat root;
    struct stat status;
    bool read = directory == AT_FDCWD ? stat(".", &status) == 0 : fstat(directory, &status) == 0;
    return read && stat("/proc", &proc) == 0 && stat("/", &root) == 0 && proc.st_dev != root.st_dev &&
           status.st_dev == proc.st_dev;
}

// Every temporary file is named at once.
int openUnnamedFile(int) {
    errno = EOPNOTSUPP;
    return -1;
}

bool nameUnnamedFile(int, int, const std::string&) {
    errno = EOPNOTSUPP;
    return false;
}

void startWritingToDisk(int, std::int64_t, std::int64_t) {}

bool reserveRoom(int, std::int64_t) { return true; }

void copyExtendedAttributes(int, int) {}

// No notices: a watch sees changes by the check of each file once a second.
int openChangeNotices() { return -1; }

int noticeChangesIn(int, const std::string&) { return -1; }

ChangeNotices readChangeNotices(int, const std::function<void(int, std::string_view)>&) { return {}; }

// The name the program was started by: a path as it was, a bare name found
// in PATH as the shell found it.
std::string pathOfThisProgram() {
    std::string name = programNameAtStart();
    if (name.find('/') != std::string::npos) return name;
    std::string list = environmentValue("PATH");
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = std::min(list.find(':', start), list.size());
        std::string directory = list.substr(start, end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

}  // namespace platform
