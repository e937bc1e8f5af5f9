#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/file_extras.h"
#include "platform/path_walk_posix.h"
#include "platform/system_errors.h"
#include "platform/system_posix.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

constexpr std::size_t CopyBlock = 64 * 1024;
constexpr std::int64_t SentToDiskAtOnce = 1024 * 1024;
constexpr int TemporaryNameTries = 100;
// Short and of one length, so that a bulletin's name may be as long as the
// file system allows: the temporary file is named in the same directory.
constexpr std::string_view TemporaryNamePrefix = ".bulletin.";
constexpr int TemporaryNameDigits = 6;

// The bulletin and its companions.
constexpr int MostTemporaryFiles = 4;

struct OpenTemporary {
    bool inUse = false;
    int descriptor = -1;        // the temporary file, until it has taken its place
    int directory = AT_FDCWD;   // of the file replaced, held open
    std::string name;           // the file replaced, with links followed, spelled as on disk
    std::string temporaryName;  // empty while the temporary file has no name
    int existing = -1;          // the old file itself, opened and locked for a copy
    // Bytes written, and how many of them the disk has been asked to write.
    std::int64_t written = 0;
    std::int64_t sentToDisk = 0;
};
OpenTemporary openTemporaries[MostTemporaryFiles];

// The named temporary files, kept where a signal handler can reach them; a
// slot for each.
struct UnfinishedSlot {
    int directory;
    char name[NAME_MAX + 1];
    volatile sig_atomic_t set;
};
UnfinishedSlot unfinished[MostTemporaryFiles];

OpenTemporary& stateOf(const TemporaryFile& file) { return openTemporaries[file.slot]; }

void rememberUnfinished(int slot, const OpenTemporary& state) {
    UnfinishedSlot& entry = unfinished[slot];
    entry.directory = state.directory;
    std::memcpy(entry.name, state.temporaryName.c_str(), state.temporaryName.size() + 1);
    entry.set = 1;
}

void forgetUnfinished(int slot) { unfinished[slot].set = 0; }

FileResult failedWith(int errorNumber) { return failed(errorNumber, std::strerror(errno)); }

// For a file made or named in a directory already walked, which is missing
// only when it has gone since.
FileResult failedToMake(int systemError) {
    return failed(systemError == ENOENT ? dos::PathNotFound : dosErrorOfOpen(systemError), std::strerror(systemError));
}

// For a step of putting the file in place: the disk may be full at any one.
FileResult failedInCommit(int systemError) {
    if (systemError == ENOSPC || systemError == EDQUOT) return failed(dos::DiskWriteError, std::strerror(systemError));
    return failedToMake(systemError);
}

bool entryStatus(const OpenTemporary& state, struct stat& status) {
    return fstatat(state.directory, state.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// What DOS refuses when it creates a file over an existing one: anything but
// a plain file, a read-only file, a file the account may not write.
FileResult checkExistingTarget(const WalkedName& target) {
    struct stat status;
    if (fstatat(target.directory, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FileResult{} : failedWith(dos::AccessDenied);
    if (!S_ISREG(status.st_mode)) return failed(dos::AccessDenied, "not a regular file");
    if ((status.st_mode & 0222) == 0) return failed(dos::AccessDenied, "read-only");
    if (faccessat(target.directory, target.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return failedWith(dos::AccessDenied);
    return {};
}

// A name of the temporary-file pattern that no file is likely to have yet.
std::string randomTemporaryName(int attempt) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mixed = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 12) ^
                          (static_cast<unsigned long>(attempt) * 2654435761ul);
    char digits[TemporaryNameDigits + 1];
    std::snprintf(digits, sizeof digits, "%06lx", mixed & 0xFFFFFFul);
    return std::string(TemporaryNamePrefix) + digits;
}

int openNamedTemporary(int directory, std::string& temporaryName) {
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        std::string name = randomTemporaryName(attempt);
        int descriptor =
            openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (descriptor >= 0) temporaryName = name;
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// The new bulletin gets the old one's permissions, owner, group and
// extended attributes, or the usual permissions of a new file, so that the
// BBS reads it as before. Only root may give a file to another owner; a
// group of the account's own is still kept.
void keepWhatTheOldFileHad(int descriptor, const WalkedName& target) {
    struct stat status;
    if (fstatat(target.directory, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return;
    }
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        fchown(descriptor, status.st_uid, status.st_gid) != 0)
        (void)!fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    fchmod(descriptor, status.st_mode & 07777);
    int old = openat(target.directory, target.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (old < 0) return;
    copyExtendedAttributes(old, descriptor);
    close(old);
}

int freeSlot() {
    for (int slot = 0; slot < MostTemporaryFiles; ++slot)
        if (!openTemporaries[slot].inUse) return slot;
    return -1;
}

// A big file goes to the disk while the rest of it is made: the sync that
// completes it then waits for the last bytes only.
void sendWrittenBytesToDisk(OpenTemporary& state) {
    std::int64_t waiting = state.written - state.sentToDisk;
    if (waiting < SentToDiskAtOnce) return;
    startWritingToDisk(state.descriptor, state.sentToDisk, waiting);
    state.sentToDisk = state.written;
}

}  // namespace

FileResult createTemporaryFile(TemporaryFile& file, const std::string& name) {
    if (nameOf(name).empty()) return failed(dos::PathNotFound, "no file name");
    int slot = freeSlot();
    if (slot < 0) return failed(dos::TooManyOpenFiles, "too many bulletin files");
    WalkedName target;
    if (FileResult walk = walkPath(name, target); !walk) return walk;
    FileResult result = checkExistingTarget(target);
    std::string temporaryName;
    int descriptor = -1;
    if (result) {
        descriptor = openUnnamedFile(target.directory);
        if (descriptor < 0 && errno == EOPNOTSUPP) descriptor = openNamedTemporary(target.directory, temporaryName);
        if (descriptor < 0) result = failedToMake(errno);
    }
    if (!result) {
        closeWalkedDirectory(target.directory);
        return result;
    }

    OpenTemporary& state = openTemporaries[slot];
    state.inUse = true;
    state.descriptor = descriptor;
    state.directory = target.directory;
    state.name = target.name;
    state.temporaryName = temporaryName;
    if (!temporaryName.empty()) rememberUnfinished(slot, state);
    file.slot = slot;
    keepWhatTheOldFileHad(descriptor, target);
    return {};
}

FileIdentity identityOfTarget(const TemporaryFile& file) {
    const OpenTemporary& state = stateOf(file);
    return identityOfEntry(state.directory, state.name);
}

bool replaceOneFile(const TemporaryFile& a, const TemporaryFile& b) {
    const OpenTemporary& first = stateOf(a);
    const OpenTemporary& second = stateOf(b);
    FileIdentity firstFile = identityOfEntry(first.directory, first.name);
    FileIdentity secondFile = identityOfEntry(second.directory, second.name);
    if (firstFile.known || secondFile.known) return sameFile(firstFile, secondFile);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(first.name, second.name) &&
           sameFile(identityOfDirectory(first.directory), identityOfDirectory(second.directory));
}

FileResult writeTemporaryFile(TemporaryFile& file, std::string_view bytes) {
    OpenTemporary& state = stateOf(file);
    if (state.descriptor < 0) return failed(dos::FileNotOpen);
    if (!writeAll(state.descriptor, bytes)) return failedWith(dos::DiskWriteError);
    state.written += static_cast<std::int64_t>(bytes.size());
    sendWrittenBytesToDisk(state);
    return {};
}

FileResult syncTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.descriptor < 0) return failed(dos::FileNotOpen);
    if (fsync(state.descriptor) != 0 && errno != EINVAL && errno != EROFS) return failedWith(dos::DiskWriteError);
    return {};
}

bool isCopiedInPlace(const TemporaryFile& file) {
    const OpenTemporary& state = stateOf(file);
    struct stat status;
    return entryStatus(state, status) && S_ISREG(status.st_mode) && status.st_nlink > 1 &&
           !isStickyAndOpenToOthers(state.directory);
}

// No other run copies into the file while this one does, from its first
// byte to its last: a POSIX record lock on the whole file. A file system
// that keeps no locks is copied into as before.
FileResult lockForCopy(TemporaryFile& file, CopyLock& lock) {
    OpenTemporary& state = stateOf(file);
    if (state.existing < 0) {
        state.existing =
            openat(state.directory, state.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        struct stat existing;
        if (state.existing < 0) return failedInCommit(errno);
        if (fstat(state.existing, &existing) != 0 || !S_ISREG(existing.st_mode))
            return failed(dos::AccessDenied, "not a regular file");
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    lock = CopyLock::Taken;
    if (fcntl(state.existing, F_SETLK, &whole) != 0 && (errno == EACCES || errno == EAGAIN || errno == EINTR)) {
        lock = CopyLock::HeldByAnother;
        return {};
    }
    // The room is taken before any byte goes in, so that a full disk stops
    // the copy while the old file is still whole.
    if (!reserveRoom(state.existing, state.written)) return failedWith(dos::DiskWriteError);
    return {};
}

FileResult makeReadyForRename(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    for (int attempt = 0; state.temporaryName.empty() && attempt < TemporaryNameTries; ++attempt) {
        std::string name = randomTemporaryName(attempt);
        if (nameUnnamedFile(state.descriptor, state.directory, name)) {
            state.temporaryName = name;
            rememberUnfinished(file.slot, state);
        } else if (errno != EEXIST) {
            return failedInCommit(errno);
        }
    }
    if (state.temporaryName.empty()) return failed(dos::AccessDenied, "no free temporary name");
    int closed = close(state.descriptor);
    state.descriptor = -1;
    return closed == 0 ? FileResult{} : failedWith(dos::DiskWriteError);
}

FileResult putInPlace(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.existing < 0) {
        if (renameat(state.directory, state.temporaryName.c_str(), state.directory, state.name.c_str()) != 0)
            return failedInCommit(errno);
        forgetUnfinished(file.slot);
        return {};
    }
    std::vector<char> block(CopyBlock);
    off_t copied = 0;
    while (true) {
        ssize_t got = pread(state.descriptor, block.data(), block.size(), copied);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failedWith(dos::DiskWriteError);
        if (got == 0) break;
        if (!writeAll(state.existing, std::string_view(block.data(), static_cast<std::size_t>(got))))
            return failedWith(dos::DiskWriteError);
        copied += got;
    }
    if (ftruncate(state.existing, copied) != 0 || fsync(state.existing) != 0) return failedWith(dos::DiskWriteError);
    int closed = close(state.existing);
    state.existing = -1;
    return closed == 0 ? FileResult{} : failedWith(dos::DiskWriteError);
}

// A directory the account may not open for reading cannot be asked.
FileResult syncDirectoryOf(TemporaryFile& file) {
    int descriptor = openat(stateOf(file).directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return {};
    FileResult result;
    if (fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) result = failedWith(dos::DiskWriteError);
    close(descriptor);
    return result;
}

void releaseTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.descriptor >= 0) close(state.descriptor);
    if (state.existing >= 0) close(state.existing);
    if (unfinished[file.slot].set) unlinkat(state.directory, state.temporaryName.c_str(), 0);
    forgetUnfinished(file.slot);
    closeWalkedDirectory(state.directory);
    state = OpenTemporary{};
    file.slot = -1;
}

void removeUnfinishedTemporaryFiles() {
    for (UnfinishedSlot& slot : unfinished) {
        if (!slot.set) continue;
        unlinkat(slot.directory, slot.name, 0);
        slot.set = 0;
    }
}

}  // namespace platform
