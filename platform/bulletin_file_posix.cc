#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/system_errors.h"

namespace platform {
namespace {

constexpr std::size_t WriteChunk = 64 * 1024;
constexpr std::int64_t SentToDiskAtOnce = 1024 * 1024;
// Links followed before a name counts as a loop, as the system counts them.
constexpr int MostLinksFollowed = 40;
constexpr int TemporaryNameTries = 100;

// The named temporary files of the run, kept where a signal handler can
// reach them: a bulletin and its companion.
constexpr int MostUnfinished = 2;
struct UnfinishedSlot {
    char path[PATH_MAX + 1];
    volatile sig_atomic_t set;
};
UnfinishedSlot unfinished[MostUnfinished];

void rememberUnfinished(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    for (UnfinishedSlot& slot : unfinished) {
        if (slot.set) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.set = 1;
        return;
    }
}

void forgetUnfinished(const std::string& path) {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set && path == slot.path) slot.set = 0;
}

// The file a bulletin name stands for: the entry of that name (without case,
// as DOS matches it) and, while that entry is a symbolic link, the entry its
// target names, taken relative to the link's own directory. A name that does
// not exist, or a link that leads nowhere yet, is where the bulletin is made.
int followBulletinName(const std::string& name, std::string& target) {
    std::string current = name;
    for (int followed = 0; followed <= MostLinksFollowed; ++followed) {
        std::string spelled = resolvePathCaseBlind(current);
        struct stat status;
        if (spelled.empty() || lstat(spelled.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = spelled.empty() ? current : spelled;
            return 0;
        }
        std::vector<char> link(PATH_MAX + 1);
        ssize_t length = readlink(spelled.c_str(), link.data(), link.size() - 1);
        if (length <= 0) return dosErrorOfOpen(errno, spelled);
        std::string leadsTo(link.data(), static_cast<std::size_t>(length));
        current = leadsTo.front() == '/' ? leadsTo : directoryPrefixOf(spelled) + leadsTo;
    }
    return dos::AccessDenied;
}

// What DOS refuses when it creates a file over an existing one: anything but
// a plain file, a read-only file, a file the account may not write. The
// BBS's own data files are never replaced.
int checkExistingTarget(const std::string& target, std::span<const FileIdentity> dataFiles) {
    struct stat status;
    if (stat(target.c_str(), &status) != 0) return 0;
    if (!S_ISREG(status.st_mode)) return dos::AccessDenied;
    if ((status.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return dos::AccessDenied;
    if (isOneOf(identityOfPath(target), dataFiles)) return dos::AccessDenied;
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
int openUnnamedTemporary(const std::string& directory) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) == 0) {
        int descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor >= 0 || !unnamedFilesRefused(errno)) return descriptor;
    }
#else
    (void)directory;
#endif
    errno = EOPNOTSUPP;
    return -1;
}

std::string temporaryNameFor(const std::string& target) {
    return directoryPrefixOf(target) + "." + nameOf(target) + ".XXXXXX";
}

int openNamedTemporary(const std::string& target, std::string& temporaryPath) {
    std::string pattern = temporaryNameFor(target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) temporaryPath = name.data();
    return descriptor;
}

// The new bulletin gets the old one's permissions, owner and group, or the
// usual permissions of a new file, so that the BBS reads it as before. Only
// root may give a file to another owner; a group of the account's own is
// still kept.
void giveBulletinItsOwnerAndMode(int descriptor, const std::string& target) {
    struct stat status;
    if (stat(target.c_str(), &status) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return;
    }
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        fchown(descriptor, status.st_uid, status.st_gid) != 0)
        (void)!fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    fchmod(descriptor, status.st_mode & 07777);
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
void sendWrittenBytesToDisk(BulletinFile& bulletin) {
    std::int64_t waiting = bulletin.written - bulletin.sentToDisk;
    if (waiting < SentToDiskAtOnce) return;
    (void)sync_file_range(bulletin.descriptor, bulletin.sentToDisk, waiting, SYNC_FILE_RANGE_WRITE);
    bulletin.sentToDisk = bulletin.written;
}

bool writeToBulletin(BulletinFile& bulletin, std::string_view bytes) {
    if (!writeAll(bulletin.descriptor, bytes)) return false;
    bulletin.written += static_cast<std::int64_t>(bytes.size());
    sendWrittenBytesToDisk(bulletin);
    return true;
}

int flushPending(BulletinFile& bulletin) {
    bool written = writeToBulletin(bulletin, bulletin.pending);
    bulletin.pending.clear();
    return written ? 0 : dos::DiskWriteError;
}

// Every byte on the disk before the bulletin takes its name.
int finishBulletin(BulletinFile& bulletin) {
    if (bulletin.descriptor < 0) return dos::FileNotOpen;
    if (int error = flushPending(bulletin)) return error;
    if (fsync(bulletin.descriptor) != 0 && errno != EINVAL && errno != EROFS) return dos::DiskWriteError;
    return 0;
}

// The file under the bulletin's name may have changed since the bulletin was
// created: it must not have become a data file of the run.
int checkTargetAgain(const BulletinFile& bulletin, std::span<const FileIdentity> dataFiles) {
    return isOneOf(identityOfPath(bulletin.path), dataFiles) ? dos::AccessDenied : 0;
}

bool hasOtherHardLinks(const std::string& target) {
    struct stat status;
    return lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1;
}

// Room for the new bytes in the existing file, taken before any of them
// goes in, so that a full disk stops the copy while the old bulletin is
// still whole. A file system that cannot reserve room is copied into as it
// is.
bool reserveRoom(int descriptor, off_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (size > 0 && fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#else
    (void)descriptor;
    (void)size;
#endif
    return true;
}

// A bulletin with other hard links is kept as the same file: the new bytes
// are copied into it, and it is cut to their length.
int copyIntoExistingFile(const BulletinFile& bulletin) {
    struct stat temporary;
    if (fstat(bulletin.descriptor, &temporary) != 0) return dos::DiskWriteError;
    int existing = open(bulletin.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (existing < 0) return dosErrorOfOpen(errno, bulletin.path);
    int error = reserveRoom(existing, temporary.st_size) ? 0 : dos::DiskWriteError;
    std::vector<char> block(WriteChunk);
    off_t copied = 0;
    while (error == 0) {
        ssize_t got = pread(bulletin.descriptor, block.data(), block.size(), copied);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = dos::DiskWriteError;
        if (got <= 0) break;
        if (!writeAll(existing, std::string_view(block.data(), static_cast<std::size_t>(got))))
            error = dos::DiskWriteError;
        copied += got;
    }
    if (error == 0 && (ftruncate(existing, copied) != 0 || fsync(existing) != 0)) error = dos::DiskWriteError;
    if (close(existing) != 0 && error == 0) error = dos::DiskWriteError;
    return error;
}

// A name of the temporary-file pattern that no file is likely to have yet.
std::string randomTemporaryName(const std::string& target, int attempt) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mixed = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 12) ^
                          (static_cast<unsigned long>(attempt) * 2654435761ul);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx", mixed & 0xFFFFFFul);
    std::string name = temporaryNameFor(target);
    return name.replace(name.size() - 6, 6, suffix);
}

// A file without a name cannot be renamed over another: it is linked under
// a temporary name first.
int nameTheUnnamed(BulletinFile& bulletin) {
    std::string link = "/proc/self/fd/" + std::to_string(bulletin.descriptor);
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        std::string name = randomTemporaryName(bulletin.path, attempt);
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            bulletin.temporaryPath = name;
            rememberUnfinished(name);
            return 0;
        }
        if (errno != EEXIST) return dosErrorOfOpen(errno, bulletin.path);
    }
    return dos::AccessDenied;
}

void syncDirectory(const std::string& path) {
    int descriptor = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

void discardTemporary(BulletinFile& bulletin) {
    if (bulletin.descriptor >= 0) close(bulletin.descriptor);
    bulletin.descriptor = -1;
    if (!bulletin.temporaryPath.empty()) {
        unlink(bulletin.temporaryPath.c_str());
        forgetUnfinished(bulletin.temporaryPath);
        bulletin.temporaryPath.clear();
    }
}

int replaceByRename(BulletinFile& bulletin) {
    if (bulletin.temporaryPath.empty()) {
        if (int error = nameTheUnnamed(bulletin)) return error;
    }
    if (close(bulletin.descriptor) != 0) {
        bulletin.descriptor = -1;
        return dos::DiskWriteError;
    }
    bulletin.descriptor = -1;
    if (rename(bulletin.temporaryPath.c_str(), bulletin.path.c_str()) != 0) return dosErrorOfOpen(errno, bulletin.path);
    forgetUnfinished(bulletin.temporaryPath);
    bulletin.temporaryPath.clear();
    syncDirectory(bulletin.path);
    return 0;
}

// The moment a bulletin replaces the old one.
int commitBulletin(BulletinFile& bulletin) {
    int error = 0;
    if (hasOtherHardLinks(bulletin.path)) error = copyIntoExistingFile(bulletin);
    else error = replaceByRename(bulletin);
    discardTemporary(bulletin);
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

int commitBulletins(std::span<BulletinFile* const> bulletins) {
    {
        HeldSignals held;
        if (!userBreakPending()) {
            stopAnsweringUserBreaks();
            for (BulletinFile* bulletin : bulletins)
                if (int error = commitBulletin(*bulletin)) return error;
            return 0;
        }
    }
    answerPendingBreak();
    return ExitUserBreak;
}

}  // namespace

int createBulletinFile(BulletinFile& bulletin, const std::string& name, std::span<const FileIdentity> dataFiles) {
    std::string target;
    if (int error = followBulletinName(name, target)) return error;
    if (nameOf(target).empty()) return dos::PathNotFound;
    if (int error = checkExistingTarget(target, dataFiles)) return error;

    std::string temporaryPath;
    int descriptor = openUnnamedTemporary(directoryOf(target));
    if (descriptor < 0 && errno == EOPNOTSUPP) descriptor = openNamedTemporary(target, temporaryPath);
    if (descriptor < 0) return dosErrorOfOpen(errno, target);

    bulletin.descriptor = descriptor;
    bulletin.path = target;
    bulletin.temporaryPath = temporaryPath;
    bulletin.pending.clear();
    if (!temporaryPath.empty()) rememberUnfinished(temporaryPath);
    giveBulletinItsOwnerAndMode(descriptor, target);
    return 0;
}

int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    if (bulletin.descriptor < 0) return dos::FileNotOpen;
    // Many bytes at once go out as they are, not copied first.
    if (bulletin.pending.empty() && bytes.size() >= WriteChunk)
        return writeToBulletin(bulletin, bytes) ? 0 : dos::DiskWriteError;
    bulletin.pending.append(bytes);
    return bulletin.pending.size() >= WriteChunk ? flushPending(bulletin) : 0;
}

int completeBulletinFiles(std::span<BulletinFile* const> bulletins, std::span<const FileIdentity> dataFiles) {
    for (BulletinFile* bulletin : bulletins)
        if (int error = finishBulletin(*bulletin)) return error;
    for (BulletinFile* bulletin : bulletins)
        if (int error = checkTargetAgain(*bulletin, dataFiles)) return error;
    return commitBulletins(bulletins);
}

void removeUnfinishedBulletin() { removeUnfinishedBulletinFromSignal(); }

void removeUnfinishedBulletinFromSignal() {
    for (UnfinishedSlot& slot : unfinished) {
        if (!slot.set) continue;
        unlink(slot.path);
        slot.set = 0;
    }
}

}  // namespace platform
