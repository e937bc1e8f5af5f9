#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/path_walk_posix.h"
#include "platform/process.h"
#include "platform/system_errors.h"

namespace platform {
namespace {

constexpr std::size_t WriteChunk = 64 * 1024;
constexpr std::int64_t SentToDiskAtOnce = 1024 * 1024;
constexpr int TemporaryNameTries = 100;
// Short and of one length, so that a bulletin's name may be as long as the
// file system allows: the temporary file is named in the same directory.
constexpr std::string_view TemporaryNamePrefix = ".bulletin.";
constexpr int TemporaryNameDigits = 6;
// Another run copying into the same hard-linked bulletin holds its lock for
// as long as the copy takes; the BBS's own locks are waited for a while.
constexpr long LockRetryNanoseconds = 10'000'000;
constexpr int LockPatienceTries = 1000;

// The bulletin and its companions.
constexpr int MostBulletins = 4;

struct OpenBulletin {
    bool inUse = false;
    int descriptor = -1;        // the temporary file, until it has taken its place
    int directory = AT_FDCWD;   // of the file replaced, held open
    std::string name;           // the file replaced, with links followed, spelled as on disk
    std::string temporaryName;  // empty while the temporary file has no name
    bool copiedInPlace = false;  // the new bytes go into the old file, which keeps its hard links
    int existing = -1;           // the old file itself, opened and locked for the copy
    std::string pending;        // written bytes not yet handed to the system
    // Bytes handed to the system, and how many of them the disk has been
    // asked to write already.
    std::int64_t written = 0;
    std::int64_t sentToDisk = 0;
};
OpenBulletin openBulletins[MostBulletins];

// The named temporary files, kept where a signal handler can reach them; a
// slot for each bulletin.
struct UnfinishedSlot {
    int directory;
    char name[NAME_MAX + 1];
    volatile sig_atomic_t set;
};
UnfinishedSlot unfinished[MostBulletins];

OpenBulletin& stateOf(const BulletinFile& bulletin) { return openBulletins[bulletin.slot]; }

void rememberUnfinished(int slot, const OpenBulletin& state) {
    UnfinishedSlot& entry = unfinished[slot];
    entry.directory = state.directory;
    std::memcpy(entry.name, state.temporaryName.c_str(), state.temporaryName.size() + 1);
    entry.set = 1;
}

void forgetUnfinished(int slot) { unfinished[slot].set = 0; }

bool isNoSpaceLeft(int error) { return error == ENOSPC || error == EDQUOT; }

// For a file created or named in the bulletin's directory, which is only
// missing when it has gone since it was walked.
int dosErrorOfCreate(int error) { return error == ENOENT ? dos::PathNotFound : dosErrorOfOpen(error); }

// For a step of the commit: the disk may be full at any of them.
int dosErrorOfCommit(int error) { return isNoSpaceLeft(error) ? dos::DiskWriteError : dosErrorOfCreate(error); }

// What DOS refuses when it creates a file over an existing one: anything but
// a plain file, a read-only file, a file the account may not write. The
// BBS's own data files are never replaced.
int checkExistingTarget(const WalkedName& target, std::span<const FileIdentity> dataFiles) {
    struct stat status;
    if (fstatat(target.directory, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : dos::AccessDenied;
    if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0) return dos::AccessDenied;
    if (faccessat(target.directory, target.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return dos::AccessDenied;
    if (isOneOf(identityOfEntry(target.directory, target.name), dataFiles)) return dos::AccessDenied;
    return 0;
}

// A temporary file without a name (Linux O_TMPFILE) cannot be left behind,
// even by a killed process; it is given a name through /proc when complete.
// Where the file system or the system refuses it, the file is named at once.
bool unnamedFilesRefused(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL;
}

// The descriptor, or -1 with errno set: EOPNOTSUPP where no file without a
// name can be had here.
int openUnnamedTemporary([[maybe_unused]] int directory) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) == 0) {
        int descriptor = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor >= 0 || !unnamedFilesRefused(errno)) return descriptor;
    }
#endif
    errno = EOPNOTSUPP;
    return -1;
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

// The access list and the other extended attributes of the old bulletin go
// to the new one, so that the BBS's account keeps the access it was given.
// An attribute the account may not set stays behind.
void copyExtendedAttributes([[maybe_unused]] const WalkedName& target, [[maybe_unused]] int descriptor) {
#ifdef __linux__
    int old = openat(target.directory, target.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (old < 0) return;
    ssize_t listSize = flistxattr(old, nullptr, 0);
    std::vector<char> names(listSize > 0 ? static_cast<std::size_t>(listSize) : 0);
    if (listSize > 0) listSize = flistxattr(old, names.data(), names.size());
    for (std::size_t at = 0; listSize > 0 && at < static_cast<std::size_t>(listSize); at += std::strlen(&names[at]) + 1) {
        const char* attribute = &names[at];
        ssize_t size = fgetxattr(old, attribute, nullptr, 0);
        if (size < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(size));
        size = fgetxattr(old, attribute, value.data(), value.size());
        if (size >= 0) (void)fsetxattr(descriptor, attribute, value.data(), static_cast<std::size_t>(size), 0);
    }
    close(old);
#endif
}

// The new bulletin gets the old one's permissions, owner, group and
// extended attributes, or the usual permissions of a new file, so that the
// BBS reads it as before. Only root may give a file to another owner; a
// group of the account's own is still kept.
void keepWhatTheOldBulletinHad(int descriptor, const WalkedName& target) {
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
    copyExtendedAttributes(target, descriptor);
}

int freeSlot() {
    for (int slot = 0; slot < MostBulletins; ++slot)
        if (!openBulletins[slot].inUse) return slot;
    return -1;
}

void releaseSlot(int slot) {
    OpenBulletin& state = openBulletins[slot];
    if (state.descriptor >= 0) close(state.descriptor);
    if (state.existing >= 0) close(state.existing);
    if (unfinished[slot].set) unlinkat(state.directory, state.temporaryName.c_str(), 0);
    forgetUnfinished(slot);
    closeWalkedDirectory(state.directory);
    state = OpenBulletin{};
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A big bulletin goes to the disk while the rest of it is made: the fsync
// that completes it then waits for the last bytes only. Where the system
// cannot start the writing early, the fsync does all of it, as before.
void sendWrittenBytesToDisk(OpenBulletin& state) {
    std::int64_t waiting = state.written - state.sentToDisk;
    if (waiting < SentToDiskAtOnce) return;
#ifdef SYNC_FILE_RANGE_WRITE
    (void)sync_file_range(state.descriptor, state.sentToDisk, waiting, SYNC_FILE_RANGE_WRITE);
#endif
    state.sentToDisk = state.written;
}

bool writeToBulletin(OpenBulletin& state, std::string_view bytes) {
    if (!writeAll(state.descriptor, bytes)) return false;
    state.written += static_cast<std::int64_t>(bytes.size());
    sendWrittenBytesToDisk(state);
    return true;
}

int flushPending(OpenBulletin& state) {
    bool written = writeToBulletin(state, state.pending);
    state.pending.clear();
    return written ? 0 : dos::DiskWriteError;
}

// Every byte on the disk before the bulletin takes its name.
int finishBulletin(OpenBulletin& state) {
    if (state.descriptor < 0) return dos::FileNotOpen;
    if (int error = flushPending(state)) return error;
    if (fsync(state.descriptor) != 0 && errno != EINVAL && errno != EROFS) return dos::DiskWriteError;
    return 0;
}

// The file under the bulletin's name may have changed since the bulletin was
// created: it must not have become a data file of the run.
int checkTargetAgain(const OpenBulletin& state, std::span<const FileIdentity> dataFiles) {
    return isOneOf(identityOfEntry(state.directory, state.name), dataFiles) ? dos::AccessDenied : 0;
}

// A bulletin with other hard links is kept as the same file, its new bytes
// copied into it; but where others may plant names, it is replaced.
bool isCopiedInPlace(const OpenBulletin& state) {
    struct stat status;
    return fstatat(state.directory, state.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode) && status.st_nlink > 1 && !isStickyAndOpenToOthers(state.directory);
}

void waitForLock() {
    struct timespec pause = {0, LockRetryNanoseconds};
    nanosleep(&pause, nullptr);
}

// No other run copies into the file while this one does, from its first
// byte to its last: two runs at once leave one whole bulletin, never a mix.
// A file system that keeps no locks is copied into as before.
int lockWholeFile(int descriptor) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (int tries = 0; tries < LockPatienceTries; ++tries) {
        if (fcntl(descriptor, F_SETLK, &whole) == 0) return 0;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return 0;
        answerPendingBreak();
        waitForLock();
    }
    return dos::AccessDenied;
}

// Room for the new bytes in the existing file, taken before any of them
// goes in, so that a full disk stops the copy while the old bulletin is
// still whole. A file system that cannot reserve room is copied into as it
// is.
bool reserveRoom([[maybe_unused]] int descriptor, [[maybe_unused]] off_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (size > 0 && fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    return true;
}

int openForCopyInPlace(OpenBulletin& state) {
    state.copiedInPlace = true;
    state.existing =
        openat(state.directory, state.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (state.existing < 0) return dosErrorOfCommit(errno);
    struct stat existing;
    if (fstat(state.existing, &existing) != 0 || !S_ISREG(existing.st_mode)) return dos::AccessDenied;
    if (int error = lockWholeFile(state.existing)) return error;
    return reserveRoom(state.existing, state.written) ? 0 : dos::DiskWriteError;
}

// A file without a name cannot be renamed over another: it is linked under
// a temporary name first.
int nameTheUnnamed(int slot, OpenBulletin& state) {
    std::string link = "/proc/self/fd/" + std::to_string(state.descriptor);
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        std::string name = randomTemporaryName(attempt);
        if (linkat(AT_FDCWD, link.c_str(), state.directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            state.temporaryName = name;
            rememberUnfinished(slot, state);
            return 0;
        }
        if (errno != EEXIST) return dosErrorOfCommit(errno);
    }
    return dos::AccessDenied;
}

// Everything that may still fail before the first bulletin takes its place:
// the temporary files named and closed, the files copied into opened and
// locked.
int makeReady(int slot, OpenBulletin& state) {
    if (isCopiedInPlace(state)) return openForCopyInPlace(state);
    if (state.temporaryName.empty()) {
        if (int error = nameTheUnnamed(slot, state)) return error;
    }
    int closed = close(state.descriptor);
    state.descriptor = -1;
    return closed == 0 ? 0 : dos::DiskWriteError;
}

int copyInPlace(OpenBulletin& state) {
    std::vector<char> block(WriteChunk);
    off_t copied = 0;
    while (true) {
        ssize_t got = pread(state.descriptor, block.data(), block.size(), copied);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return dos::DiskWriteError;
        if (got == 0) break;
        if (!writeAll(state.existing, std::string_view(block.data(), static_cast<std::size_t>(got))))
            return dos::DiskWriteError;
        copied += got;
    }
    if (ftruncate(state.existing, copied) != 0 || fsync(state.existing) != 0) return dos::DiskWriteError;
    int closed = close(state.existing);
    state.existing = -1;
    return closed == 0 ? 0 : dos::DiskWriteError;
}

int replaceByRename(int slot, OpenBulletin& state) {
    if (renameat(state.directory, state.temporaryName.c_str(), state.directory, state.name.c_str()) != 0)
        return dosErrorOfCommit(errno);
    forgetUnfinished(slot);
    return 0;
}

// The rename is on the disk too: a power cut cannot bring the old bulletin
// back. A directory the account may not open for reading cannot be asked.
int syncDirectory(int directory) {
    int descriptor = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    int error = fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS ? dos::DiskWriteError : 0;
    close(descriptor);
    return error;
}

// No signal may come between the last check and the new bulletins in their
// places; one that arrives meanwhile takes effect after them.
struct HeldSignals {
    sigset_t previous;
    HeldSignals() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

// The copies first, since they take longest; then the renames, back to back.
int putInPlace(std::span<BulletinFile* const> bulletins) {
    for (BulletinFile* bulletin : bulletins)
        if (stateOf(*bulletin).copiedInPlace) {
            if (int error = copyInPlace(stateOf(*bulletin))) return error;
        }
    for (BulletinFile* bulletin : bulletins)
        if (!stateOf(*bulletin).copiedInPlace) {
            if (int error = replaceByRename(bulletin->slot, stateOf(*bulletin))) return error;
        }
    for (BulletinFile* bulletin : bulletins)
        if (!stateOf(*bulletin).copiedInPlace) {
            if (int error = syncDirectory(stateOf(*bulletin).directory)) return error;
        }
    return 0;
}

int commitBulletins(std::span<BulletinFile* const> bulletins) {
    {
        HeldSignals held;
        if (!userBreakPending()) {
            stopAnsweringUserBreaks();
            int error = putInPlace(bulletins);
            for (BulletinFile* bulletin : bulletins) releaseSlot(bulletin->slot);
            return error;
        }
    }
    answerPendingBreak();
    return ExitUserBreak;
}

}  // namespace

int createBulletinFile(BulletinFile& bulletin, const std::string& name, std::span<const FileIdentity> dataFiles) {
    if (nameOf(name).empty()) return dos::PathNotFound;
    int slot = freeSlot();
    if (slot < 0) return dos::TooManyOpenFiles;
    WalkedName target;
    WalkResult walk = walkPath(name, target);
    if (walk.systemError != 0) return dosErrorOfWalk(walk);
    int error = checkExistingTarget(target, dataFiles);
    std::string temporaryName;
    int descriptor = -1;
    if (error == 0) {
        descriptor = openUnnamedTemporary(target.directory);
        if (descriptor < 0 && errno == EOPNOTSUPP) descriptor = openNamedTemporary(target.directory, temporaryName);
        if (descriptor < 0) error = dosErrorOfCreate(errno);
    }
    if (error != 0) {
        closeWalkedDirectory(target.directory);
        return error;
    }

    OpenBulletin& state = openBulletins[slot];
    state.inUse = true;
    state.descriptor = descriptor;
    state.directory = target.directory;
    state.name = target.name;
    state.temporaryName = temporaryName;
    if (!temporaryName.empty()) rememberUnfinished(slot, state);
    bulletin.slot = slot;
    keepWhatTheOldBulletinHad(descriptor, target);
    return 0;
}

int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    if (bulletin.slot < 0 || stateOf(bulletin).descriptor < 0) return dos::FileNotOpen;
    OpenBulletin& state = stateOf(bulletin);
    // Many bytes at once go out as they are, not copied first.
    if (state.pending.empty() && bytes.size() >= WriteChunk)
        return writeToBulletin(state, bytes) ? 0 : dos::DiskWriteError;
    state.pending.append(bytes);
    return state.pending.size() >= WriteChunk ? flushPending(state) : 0;
}

bool replaceOneFile(const BulletinFile& a, const BulletinFile& b) {
    const OpenBulletin& first = stateOf(a);
    const OpenBulletin& second = stateOf(b);
    FileIdentity firstFile = identityOfEntry(first.directory, first.name);
    FileIdentity secondFile = identityOfEntry(second.directory, second.name);
    if (firstFile.known || secondFile.known) return sameFile(firstFile, secondFile);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(first.name, second.name) &&
           sameFile(identityOfDirectory(first.directory), identityOfDirectory(second.directory));
}

int completeBulletinFiles(std::span<BulletinFile* const> bulletins, std::span<const FileIdentity> dataFiles) {
    for (BulletinFile* bulletin : bulletins)
        if (bulletin->slot < 0) return dos::FileNotOpen;
    for (BulletinFile* bulletin : bulletins)
        if (int error = finishBulletin(stateOf(*bulletin))) return error;
    for (BulletinFile* bulletin : bulletins)
        if (int error = checkTargetAgain(stateOf(*bulletin), dataFiles)) return error;
    for (BulletinFile* bulletin : bulletins)
        if (int error = makeReady(bulletin->slot, stateOf(*bulletin))) return error;
    return commitBulletins(bulletins);
}

void removeUnfinishedBulletins() { removeUnfinishedBulletinsFromSignal(); }

void removeUnfinishedBulletinsFromSignal() {
    for (UnfinishedSlot& slot : unfinished) {
        if (!slot.set) continue;
        unlinkat(slot.directory, slot.name, 0);
        slot.set = 0;
    }
}

}  // namespace platform
