#include <fcntl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_calls.h"

namespace platform {
namespace {

constexpr long ProcFileSystem = 0x9fa0;

// A file system or a kernel that cannot make a file without a name says so
// in one of these ways.
bool unnamedFilesRefused(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL;
}

// A file system that cannot exchange names says so in one of these ways.
int exchangeRefused(int error) {
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP) errno = EOPNOTSUPP;
    return -1;
}

}  // namespace

// A directory is only searched through its descriptor, which needs no right
// to read it.
int directoryOpenFlags() { return O_PATH | O_DIRECTORY | O_CLOEXEC; }

int holdEntry(int directory, const char* name) { return openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); }

long readHeldLink(int held, char* buffer, std::size_t size) { return readlinkat(held, "", buffer, size); }

// The file's own entry in /proc names the file itself, whatever its name
// stands for now.
int accessOfHeldFile(int descriptor, int mode) {
    std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return 0;
    if (errno == ENOENT) errno = EOPNOTSUPP;
    return -1;
}

int exchangeNames(int directory, const char* first, const char* second) {
    if (renameat2(directory, first, directory, second, RENAME_EXCHANGE) == 0) return 0;
    return exchangeRefused(errno);
}

int renameWithoutReplacing(int directory, const char* from, const char* to) {
    if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return 0;
    return exchangeRefused(errno);
}

std::string pathOfDirectory(int directory) {
    std::string link = directory == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(directory);
    std::vector<char> path(4096);
    ssize_t length = readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
    return std::string(path.data(), static_cast<std::size_t>(length));
}

bool isOnProcFileSystem(int directory) {
    struct statfs system;
    int read = directory == AT_FDCWD ? statfs(".", &system) : fstatfs(directory, &system);
    return read == 0 && system.f_type == ProcFileSystem;
}

// O_TMPFILE; the name comes through /proc, so both must be there.
int openUnnamedFile(int directory) {
    if (access("/proc/self/fd", X_OK) == 0) {
        int descriptor = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor >= 0 || !unnamedFilesRefused(errno)) return descriptor;
    }
    errno = EOPNOTSUPP;
    return -1;
}

bool nameUnnamedFile(int descriptor, int directory, const std::string& name) {
    std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    return linkat(AT_FDCWD, link.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void startWritingToDisk(int descriptor, std::int64_t from, std::int64_t length) {
    (void)sync_file_range(descriptor, from, length, SYNC_FILE_RANGE_WRITE);
}

bool reserveRoom(int descriptor, std::int64_t size) {
    return size <= 0 || fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP ||
           errno == ENOSYS;
}

void copyExtendedAttributes(int from, int to) {
    ssize_t listSize = flistxattr(from, nullptr, 0);
    if (listSize <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listSize));
    listSize = flistxattr(from, names.data(), names.size());
    for (std::size_t at = 0; listSize > 0 && at < static_cast<std::size_t>(listSize);
         at += std::strlen(&names[at]) + 1) {
        const char* attribute = &names[at];
        ssize_t size = fgetxattr(from, attribute, nullptr, 0);
        if (size < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(size));
        size = fgetxattr(from, attribute, value.data(), value.size());
        if (size >= 0) (void)fsetxattr(to, attribute, value.data(), static_cast<std::size_t>(size), 0);
    }
}

}  // namespace platform
