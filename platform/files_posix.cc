#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/path_walk_posix.h"
#include "platform/system_errors.h"

namespace platform {

// Every offset and size that reaches a system call is 64-bit, whatever the
// system's default (the build asks for it on 32-bit Linux).
static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");
static_assert(sizeof(time_t) == 8, "file times must be 64-bit");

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

bool isPathSeparator(char c) { return c == '/'; }

std::string directoryPrefixOf(const std::string& path) { return splitPath(path).directoryPrefix; }

char directoryListSeparator() { return ':'; }

std::string joinListElement(std::string_view element, std::string_view name) {
    std::string candidate(element);
    if (candidate.empty() || candidate.back() != '/') candidate += '/';
    candidate += name;
    return candidate;
}

// Only "no such file" is a missing file.
PathKind pathKind(const std::string& path) {
    struct stat status;
    if (path.empty()) return PathKind::Missing;
    // A directory on the way that the account may not search hides what is
    // there, as a directory this account cannot list does on Windows.
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES ? PathKind::Missing : PathKind::Unknown;
    return kindOfMode(status.st_mode);
}

namespace {

// The spellings of a name in the order they are tried: as given, in
// capitals, then every entry that matches it without case.
std::string firstSpellingThat(const std::string& path, bool (*fits)(const std::string&)) {
    if (fits(path)) return path;
    std::string capitals = inCapitals(path);
    if (fits(capitals)) return capitals;
    for (const std::string& match : caseBlindMatches(path))
        if (fits(match)) return match;
    return "";
}

NotAFileKind notAFileKindOf(const std::string& path) {
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return NotAFileKind::Nothing;
    if (S_ISDIR(status.st_mode)) return NotAFileKind::Directory;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return NotAFileKind::Device;
    if (S_ISFIFO(status.st_mode)) return NotAFileKind::Fifo;
    if (S_ISSOCK(status.st_mode)) return NotAFileKind::Socket;
    return NotAFileKind::Other;
}

}  // namespace

std::string findExistingFile(const std::string& path) {
    return firstSpellingThat(path, [](const std::string& candidate) {
        PathKind kind = pathKind(candidate);
        return kind == PathKind::RegularFile || kind == PathKind::Unknown;
    });
}

NotAFile findWhatIsNotAFile(const std::string& path) {
    std::string found = firstSpellingThat(
        path, [](const std::string& candidate) { return notAFileKindOf(candidate) != NotAFileKind::Nothing; });
    return {notAFileKindOf(found), found};
}

namespace {

FileRefusal refusalOfOpen(int systemError) {
    switch (systemError) {
        case EACCES:
        case EPERM:
            return FileRefusal::Permission;
        case EROFS:
            return FileRefusal::ReadOnlyFileSystem;
        default:
            return FileRefusal::Other;
    }
}

// The open of the file itself failed: the walk to it has passed.
FileResult failedWith(int systemError) {
    return failed(dosErrorOfOpen(systemError), std::strerror(systemError), refusalOfOpen(systemError));
}

// What an open for writing would refuse: the read-only attribute (root
// included), a file the account may not write, a read-only file system.
FileResult checkAsWritable(const WalkedName& walked) {
    if ((walked.status.st_mode & 0222) == 0)
        return failed(dos::AccessDenied, std::string(ReadOnlyAttribute), FileRefusal::ReadOnlyAttribute);
    if (!accountMayWrite(walked)) return failedWith(errno);
    return {};
}

// A regular file, opened through a walk of its path for reading only and
// without waiting: a FIFO opens at once and is refused, and so is a name
// that became a link since it was walked.
FileResult openRegularFile(const std::string& path, DataFileAccess access, DataFile& file) {
    WalkedName walked;
    if (FileResult walk = walkPath(path, LastEntry::Opened, walked); !walk) return walk;
    FileResult result;
    if (walked.descriptor < 0) result = failedWith(walked.openError != 0 ? walked.openError : ENOENT);
    else if (S_ISDIR(walked.status.st_mode))
        result = failed(dos::AccessDenied, std::strerror(EISDIR), FileRefusal::NotAFile);
    else if (!S_ISREG(walked.status.st_mode))
        result = failed(dos::AccessDenied, "not a regular file", FileRefusal::NotAFile);
    else if (access == DataFileAccess::ReadWrite) result = checkAsWritable(walked);
    if (result) file = DataFile{std::exchange(walked.descriptor, -1)};
    releaseWalkedName(walked);
    return result;
}

}  // namespace

FileResult openDataFile(const std::string& path, DataFileAccess access, DataFile& file) {
    return openRegularFile(path, access, file);
}

FileResult openSysopFile(const std::string& path, DataFile& file) {
    return openRegularFile(path, DataFileAccess::ReadOnly, file);
}

FileResult dataFileSize(DataFile file, std::int64_t& size) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) return failed(dos::ReadPastEnd, std::strerror(errno));
    size = status.st_size;
    return {};
}

FileResult readDataFileAt(DataFile file, std::int64_t position, std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        ssize_t read = pread(file.descriptor, buffer.data() + got, buffer.size() - got,
                             static_cast<off_t>(position + static_cast<std::int64_t>(got)));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return failed(dos::ReadPastEnd, std::strerror(errno));
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return {};
}

FileResult closeDataFile(DataFile file) {
    if (close(file.descriptor) != 0) return failed(dos::DiskWriteError, std::strerror(errno));
    return {};
}

FileIdentity dataFileIdentity(DataFile file) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

FileIdentity directoryIdentity(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

FileStamp dataFileStamp(DataFile file) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) return {};
    auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec);
    };
    FileStamp stamp;
    stamp.identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
    stamp.size = status.st_size;
    stamp.written = nanoseconds(status.st_mtim);
    stamp.changed = nanoseconds(status.st_ctim);
    stamp.known = true;
    return stamp;
}

}  // namespace platform
