#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/path_walk_posix.h"
#include "platform/system_errors.h"

namespace platform {
namespace {

struct SplitPath {
    std::string directoryPrefix;  // empty, or ending in "/"
    std::string name;
};

SplitPath splitPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Entries of the path's directory whose names equal the path's last name
// ignoring ASCII case, in byte order of names, as paths.
std::vector<std::string> caseBlindMatches(const std::string& path) {
    SplitPath split = splitPath(path);
    std::vector<std::string> names;
    if (split.name.empty() || split.name == "." || split.name == "..") return names;
    std::string directory = split.directoryPrefix.empty() ? "." : split.directoryPrefix;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) {
        if (equalIgnoringAsciiCase(entry->d_name, split.name)) names.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = split.directoryPrefix + name;
    return names;
}

// Of all spellings of a name that differ only in case, the one in capitals
// comes first in byte order. DOS boards keep their files in capitals, so
// trying it first usually finds the file without listing the directory.
std::string inCapitals(const std::string& path) {
    SplitPath split = splitPath(path);
    for (char& c : split.name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return split.directoryPrefix + split.name;
}

PathKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::RegularFile;
    if (S_ISDIR(mode)) return PathKind::Directory;
    return PathKind::Other;
}

}  // namespace

// POSIX says ENOENT for a missing directory too; the walk that finds the
// directory first tells the two apart.
int dosErrorOfOpen(int systemError) {
    switch (systemError) {
        case ENOENT:
            return dos::FileNotFound;
        case ENOTDIR:
            return dos::PathNotFound;
        case EMFILE:
        case ENFILE:
            return dos::TooManyOpenFiles;
        default:
            return dos::AccessDenied;
    }
}

std::string directoryPrefixOf(const std::string& path) { return splitPath(path).directoryPrefix; }

char directoryListSeparator() { return ':'; }

std::string joinListElement(std::string_view element, std::string_view name) {
    std::string candidate(element);
    if (candidate.empty() || candidate.back() != '/') candidate += '/';
    candidate += name;
    return candidate;
}

PathKind pathKind(const std::string& path) {
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0) return PathKind::Missing;
    return kindOfMode(status.st_mode);
}

std::string findExistingFile(const std::string& path) {
    if (pathKind(path) == PathKind::RegularFile) return path;
    std::string capitals = inCapitals(path);
    if (pathKind(capitals) == PathKind::RegularFile) return capitals;
    for (const std::string& match : caseBlindMatches(path))
        if (pathKind(match) == PathKind::RegularFile) return match;
    return "";
}

namespace {

// The entry a walk ended in, opened for reading only and without waiting:
// a FIFO opens at once, and a name that became a link since is refused.
int openWalkedEntry(const WalkedName& walked) {
    return openat(walked.directory, walked.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
}

// What an open for writing would refuse: the read-only attribute (root
// included), a file the account may not write, a read-only file system.
int refusalOfWriting(const WalkedName& walked, const struct stat& status) {
    if ((status.st_mode & 0222) == 0) return dos::AccessDenied;
    if (faccessat(walked.directory, walked.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return dosErrorOfOpen(errno);
    return 0;
}

std::string reasonOfWalk(const WalkResult& walk) {
    switch (walk.refusal) {
        case WalkRefusal::LinkOfAnotherAccount:
            return "a link of another account, not followed";
        case WalkRefusal::LinkOnProc:
            return "a link of /proc, not followed";
        case WalkRefusal::None:
            break;
    }
    return std::strerror(walk.systemError);
}

}  // namespace

DataFileOpening openDataFile(const std::string& path, DataFileAccess access) {
    WalkedName walked;
    WalkResult walk = walkPath(path, walked);
    if (walk.systemError != 0) return {{}, dosErrorOfWalk(walk)};
    int descriptor = openWalkedEntry(walked);
    int error = descriptor < 0 ? dosErrorOfOpen(errno) : 0;
    struct stat status;
    if (error == 0 && (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) error = dos::AccessDenied;
    if (error == 0 && access == DataFileAccess::ReadWrite) error = refusalOfWriting(walked, status);
    closeWalkedDirectory(walked.directory);
    if (error != 0) {
        if (descriptor >= 0) close(descriptor);
        return {{}, error};
    }
    return {DataFile{descriptor}, 0};
}

SysopFileOpening openSysopFile(const std::string& path) {
    WalkedName walked;
    WalkResult walk = walkPath(path, walked);
    if (walk.systemError != 0) return {{}, reasonOfWalk(walk)};
    int descriptor = openWalkedEntry(walked);
    int openError = errno;
    closeWalkedDirectory(walked.directory);
    if (descriptor < 0) return {{}, std::strerror(openError)};
    struct stat status;
    std::string reason;
    if (fstat(descriptor, &status) != 0) reason = std::strerror(errno);
    else if (S_ISDIR(status.st_mode)) reason = std::strerror(EISDIR);
    else if (!S_ISREG(status.st_mode)) reason = "not a regular file";
    if (!reason.empty()) {
        close(descriptor);
        return {{}, reason};
    }
    return {DataFile{descriptor}, ""};
}

std::int64_t dataFileSize(DataFile file) {
    struct stat status;
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0) return -1;
    return status.st_size;
}

std::int64_t readDataFileAt(DataFile file, std::int64_t position, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = pread(file.descriptor, buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool closeDataFile(DataFile file) { return close(file.descriptor) == 0; }

FileIdentity dataFileIdentity(DataFile file) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

}  // namespace platform
