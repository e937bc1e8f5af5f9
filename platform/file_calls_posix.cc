// What POSIX systems without Linux's calls do instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_calls.h"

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

// Only the working directory's path can be asked for.
std::string pathOfDirectory(int directory) {
    if (directory != AT_FDCWD) return "";
    std::vector<char> path(4096);
    return getcwd(path.data(), path.size()) != nullptr ? std::string(path.data()) : std::string();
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

}  // namespace platform
