#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/file_calls.h"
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
// A name that another program makes or takes away between the commit's
// last look and its exchange is looked at again, this many times.
constexpr int ExchangeTries = 10;

// The bulletin and its companions.
constexpr int MostTemporaryFiles = 4;

// Where the old file is once the new one has its name.
enum class Replaced {
    Nothing,
    Exchanged,    // under the temporary file's name, the names swapped at once
    KeptAside,    // under a second name it was given before the rename
    Overwritten,  // nowhere: the file system gives no second names
    Created,      // there was none
};

struct OpenTemporary {
    bool inUse = false;
    int descriptor = -1;        // the new file, until it is named and closed
    bool namedLater = false;    // the file system gives no unnamed files
    int handleKept = -1;        // meanwhile the handle the file will take, as DOS takes it at creation
    int directory = AT_FDCWD;   // of the file replaced, held open
    std::string name;           // the file replaced, with links followed, spelled as on disk
    std::string temporaryName;  // the new file's own name, once it has one
    FileIdentity newFile;
    // The old file as the creation found it, whose owner, permissions and
    // attributes the new one takes.
    bool oldExists = false;
    struct stat old {};
    // A copy in place: the old file opened and locked, its old bytes kept.
    bool copiedInPlace = false;
    int existing = -1;
    int saved = -1;
    std::string savedName;  // where the file system gives no unnamed files
    bool copyStarted = false;
    // A replacement by rename.
    Replaced replaced = Replaced::Nothing;
    std::string asideName;
    // Bytes written, and how many of them the disk has been asked to write.
    std::int64_t written = 0;
    std::int64_t sentToDisk = 0;
};
OpenTemporary openTemporaries[MostTemporaryFiles];

// The names a run has made, kept where a signal handler can reach them: the
// new file's, and a second one (the old bytes of a copy, or the old file
// kept aside). A slot for each file.
enum class Kept { NewFile = 0, Second = 1 };
struct UnfinishedName {
    int directory;
    char name[NAME_MAX + 1];
    volatile sig_atomic_t set;
};
UnfinishedName unfinished[MostTemporaryFiles][2];

OpenTemporary& stateOf(const TemporaryFile& file) { return openTemporaries[file.slot]; }

UnfinishedName& unfinishedOf(int slot, Kept which) { return unfinished[slot][static_cast<int>(which)]; }

void rememberUnfinished(int slot, Kept which, int directory, const std::string& name) {
    UnfinishedName& entry = unfinishedOf(slot, which);
    entry.directory = directory;
    std::memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.set = 1;
}

void forgetUnfinished(int slot, Kept which) { unfinishedOf(slot, which).set = 0; }

void removeUnfinished(UnfinishedName& entry) {
    if (!entry.set) return;
    unlinkat(entry.directory, entry.name, 0);
    entry.set = 0;
}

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

bool entryStatus(const OpenTemporary& state, const std::string& name, struct stat& status) {
    return fstatat(state.directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string accountName(uid_t account) {
    std::vector<char> buffer(4096);
    passwd entry;
    passwd* found = nullptr;
    std::string number = std::to_string(account);
    if (getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return number;
    return std::string(found->pw_name) + " (" + number + ")";
}

// In a directory that is sticky and open to others, a file of another
// account than the running one and the directory's owner may have been put
// there to be written by the run: it is not replaced, and nothing of it
// (its owner, mode or access list) goes to a file the run writes.
FileResult refuseAnotherAccountsFile(int directory, const std::string& name, const struct stat& file) {
    struct stat holder;
    if (!statusOfDirectory(directory, holder) || !isStickyAndOpenToOthers(holder)) return {};
    if (file.st_uid == geteuid() || file.st_uid == holder.st_uid) return {};
    FileResult refused = failed(dos::AccessDenied, "the file there, " + name + ", belongs to another account, " +
                                                       accountName(file.st_uid) + ", in a sticky directory open to all");
    refused.shownToSysop = true;
    return refused;
}

// What DOS refuses when it creates a file over an existing one: anything but
// a plain file, a read-only file, a file the account may not write.
FileResult checkExistingTarget(const WalkedName& target) {
    if (!target.exists) return target.openError == 0 ? FileResult{} : failedToMake(target.openError);
    if (S_ISDIR(target.status.st_mode)) return failed(dos::AccessDenied, std::strerror(EISDIR));
    if (!S_ISREG(target.status.st_mode)) return failed(dos::AccessDenied, "not a regular file");
    if (FileResult refused = refuseAnotherAccountsFile(target.directory, target.name, target.status); !refused)
        return refused;
    if ((target.status.st_mode & 0222) == 0) return failed(dos::AccessDenied, "read-only");
    if (!accountMayWrite(target)) return failedWith(dos::AccessDenied);
    return {};
}

// Where the temporary file gets its name only with its first bytes, the
// directory is asked now whether it lets the account make one.
FileResult checkDirectoryWritable(int directory) {
    if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
    return failedToMake(errno);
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

// A file of the run's own, without a name where the file system allows,
// otherwise under a temporary name remembered for removal.
int openScratchFile(int slot, Kept which, int directory, std::string& name) {
    int descriptor = openUnnamedFile(directory);
    if (descriptor >= 0 || errno != EOPNOTSUPP) return descriptor;
    descriptor = openNamedTemporary(directory, name);
    if (descriptor >= 0) rememberUnfinished(slot, which, directory, name);
    return descriptor;
}

// The new bulletin gets the old one's permissions, owner, group and
// extended attributes, or the usual permissions of a new file, so that the
// BBS reads it as before. Only root may give a file to another owner; a
// group of the account's own is still kept.
void keepWhatTheOldFileHad(const OpenTemporary& state) {
    int descriptor = state.descriptor;
    if (!state.oldExists) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return;
    }
    const struct stat& status = state.old;
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        fchown(descriptor, status.st_uid, status.st_gid) != 0)
        (void)!fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    fchmod(descriptor, status.st_mode & 07777);
    int old = openat(state.directory, state.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (old < 0) return;
    struct stat opened;
    if (fstat(old, &opened) == 0 && sameFile(opened, status)) copyExtendedAttributes(old, descriptor);
    close(old);
}

int freeSlot() {
    for (int slot = 0; slot < MostTemporaryFiles; ++slot)
        if (!openTemporaries[slot].inUse) return slot;
    return -1;
}

// A file system without unnamed files gets the temporary file when its
// first bytes are ready, so that a run stopped before leaves none.
FileResult makeNamedTemporaryNow(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.descriptor >= 0) return {};
    if (!state.namedLater) return failed(dos::FileNotOpen);
    close(std::exchange(state.handleKept, -1));
    state.descriptor = openNamedTemporary(state.directory, state.temporaryName);
    if (state.descriptor < 0) return failedInCommit(errno);
    rememberUnfinished(file.slot, Kept::NewFile, state.directory, state.temporaryName);
    keepWhatTheOldFileHad(state);
    return {};
}

// A big file goes to the disk while the rest of it is made: the sync that
// completes it then waits for the last bytes only.
void sendWrittenBytesToDisk(OpenTemporary& state) {
    std::int64_t waiting = state.written - state.sentToDisk;
    if (waiting < SentToDiskAtOnce) return;
    startWritingToDisk(state.descriptor, state.sentToDisk, waiting);
    state.sentToDisk = state.written;
}

// Every byte of one file into another from their starts, the second cut to
// their length and synced.
FileResult copyWholeFile(int from, int to) {
    std::vector<char> block(CopyBlock);
    std::int64_t copied = 0;
    while (true) {
        ssize_t got = pread(from, block.data(), block.size(), static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failedWith(dos::DiskWriteError);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = pwrite(to, block.data() + done, static_cast<std::size_t>(got - done),
                                 static_cast<off_t>(copied + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return failedWith(dos::DiskWriteError);
            done += put;
        }
        copied += got;
    }
    if (ftruncate(to, static_cast<off_t>(copied)) != 0 || fsync(to) != 0) return failedWith(dos::DiskWriteError);
    return {};
}

// The old file keeps its hard links unless another account may have
// planted one of them to have the run write a file of its choice: in a
// sticky directory open to others always, and in any directory another
// account may write unless the file is its owner's, or the running
// account's. Root's own files count as no one's: they are what a planted
// name would lead to.
bool keepsHardLinks(const struct stat& file, const struct stat& directory) {
    if (!S_ISREG(file.st_mode) || file.st_nlink <= 1 || isStickyAndOpenToOthers(directory)) return false;
    if (!othersMayWrite(directory)) return true;
    uid_t account = geteuid();
    return (file.st_uid == directory.st_uid && directory.st_uid != 0) || (file.st_uid == account && account != 0);
}

// The old file, opened for the copy: the very file whose links were
// judged, and no data file of the run.
FileResult openForCopy(OpenTemporary& state, std::span<const FileIdentity> neverReplaced) {
    struct stat file;
    struct stat directory;
    if (!entryStatus(state, state.name, file) || !statusOfDirectory(state.directory, directory) ||
        !keepsHardLinks(file, directory))
        return {};
    int existing = openat(state.directory, state.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (existing < 0) return failedInCommit(errno);
    struct stat opened;
    if (fstat(existing, &opened) != 0 || !sameFile(opened, file) || !keepsHardLinks(opened, directory)) {
        close(existing);
        return {};
    }
    if (isOneOf(identityOfStatus(opened), neverReplaced)) {
        close(existing);
        return failed(dos::AccessDenied, "a data file of the run");
    }
    state.existing = existing;
    state.copiedInPlace = true;
    return {};
}

// The old bytes, kept aside until the commit is done, to be put back if a
// later step fails.
FileResult saveOldBytes(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.saved >= 0) return {};
    state.saved = openScratchFile(file.slot, Kept::Second, state.directory, state.savedName);
    if (state.saved < 0) return failedInCommit(errno);
    return copyWholeFile(state.existing, state.saved);
}

// What the name stands for right before the exchange, and may be replaced.
FileResult checkBeforeExchange(const OpenTemporary& state, const struct stat& current,
                               std::span<const FileIdentity> neverReplaced) {
    if (!S_ISREG(current.st_mode)) return failed(dos::AccessDenied, "not a regular file");
    if (isOneOf(identityOfStatus(current), neverReplaced)) return failed(dos::AccessDenied, "a data file of the run");
    return refuseAnotherAccountsFile(state.directory, state.name, current);
}

// Where the names cannot be exchanged at once, the old file first gets a
// second name, and the new one is renamed over the first.
int renameKeepingAside(OpenTemporary& state, int slot) {
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        std::string aside = randomTemporaryName(attempt);
        if (linkat(state.directory, state.name.c_str(), state.directory, aside.c_str(), 0) != 0) {
            if (errno == EEXIST) continue;
            if (errno == ENOENT) return -1;
            // No second names here: the old file cannot be kept.
            if (renameat(state.directory, state.temporaryName.c_str(), state.directory, state.name.c_str()) != 0)
                return -1;
            state.replaced = Replaced::Overwritten;
            return 0;
        }
        state.asideName = aside;
        rememberUnfinished(slot, Kept::Second, state.directory, aside);
        if (renameat(state.directory, state.temporaryName.c_str(), state.directory, state.name.c_str()) != 0) {
            int error = errno;
            removeUnfinished(unfinishedOf(slot, Kept::Second));
            errno = error;
            return -1;
        }
        state.replaced = Replaced::KeptAside;
        return 0;
    }
    errno = EEXIST;
    return -1;
}

// The name gets the new file only while it stands for nothing.
int createUnderName(OpenTemporary& state) {
    const char* temporary = state.temporaryName.c_str();
    if (renameWithoutReplacing(state.directory, temporary, state.name.c_str()) == 0) return 0;
    if (errno != EOPNOTSUPP) return -1;
    if (linkat(state.directory, temporary, state.directory, state.name.c_str(), 0) != 0) return -1;
    unlinkat(state.directory, temporary, 0);
    return 0;
}

// The old file where it went: the entry checked before the exchange, or
// one that another program put under the name meanwhile, which must pass
// the same checks. Where no second name was kept, nothing can be looked at.
FileResult checkWhatWasReplaced(const OpenTemporary& state, std::span<const FileIdentity> neverReplaced) {
    if (state.replaced == Replaced::Overwritten) return {};
    const std::string& holder = state.replaced == Replaced::Exchanged ? state.temporaryName : state.asideName;
    struct stat moved;
    if (!entryStatus(state, holder, moved)) return {};
    return checkBeforeExchange(state, moved, neverReplaced);
}

// How one try of an exchange ended.
enum class Try { Done, LookAgain };

Try failedTry(FileResult& result, FileResult failure) {
    result = std::move(failure);
    return Try::Done;
}

// Nothing under the name: the new file takes it, unless another program
// has made one meanwhile.
Try tryCreating(TemporaryFile& file, FileResult& result) {
    OpenTemporary& state = stateOf(file);
    if (createUnderName(state) != 0) return errno == EEXIST ? Try::LookAgain : failedTry(result, failedInCommit(errno));
    state.replaced = Replaced::Created;
    forgetUnfinished(file.slot, Kept::NewFile);
    return Try::Done;
}

// The name looked at, then exchanged; what came out must pass the checks
// too, or the names are swapped back.
Try tryExchange(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, FileResult& result) {
    OpenTemporary& state = stateOf(file);
    struct stat current;
    if (!entryStatus(state, state.name, current))
        return errno == ENOENT ? tryCreating(file, result) : failedTry(result, failedInCommit(errno));
    if (FileResult checked = checkBeforeExchange(state, current, neverReplaced); !checked)
        return failedTry(result, checked);
    if (exchangeNames(state.directory, state.temporaryName.c_str(), state.name.c_str()) == 0) {
        state.replaced = Replaced::Exchanged;
    } else if (errno != EOPNOTSUPP || renameKeepingAside(state, file.slot) != 0) {
        return errno == ENOENT ? Try::LookAgain : failedTry(result, failedInCommit(errno));
    }
    if (state.replaced != Replaced::Exchanged) forgetUnfinished(file.slot, Kept::NewFile);
    if (FileResult checked = checkWhatWasReplaced(state, neverReplaced); !checked) {
        undoReplacement(file);
        return failedTry(result, checked);
    }
    return Try::Done;
}

}  // namespace

FileResult createTemporaryFile(TemporaryFile& file, const std::string& name) {
    int slot = freeSlot();
    if (slot < 0) return failed(dos::TooManyOpenFiles, "too many bulletin files");
    WalkedName target;
    if (FileResult walk = walkPath(name, LastEntry::Looked, target); !walk) return walk;
    FileResult result = checkExistingTarget(target);
    // The entry is judged: its descriptor is given back before the
    // temporary file takes one.
    if (target.descriptor >= 0) close(std::exchange(target.descriptor, -1));
    int descriptor = -1;
    bool namedLater = false;
    if (result) {
        descriptor = openUnnamedFile(target.directory);
        namedLater = descriptor < 0 && errno == EOPNOTSUPP;
        if (namedLater) result = checkDirectoryWritable(target.directory);
        else if (descriptor < 0) result = failedToMake(errno);
    }
    int handleKept = -1;
    if (result && namedLater) {
        handleKept = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (handleKept < 0) result = failedToMake(errno);
    }
    if (!result) {
        releaseWalkedName(target);
        return result;
    }

    OpenTemporary& state = openTemporaries[slot];
    state.inUse = true;
    state.descriptor = descriptor;
    state.namedLater = namedLater;
    state.handleKept = handleKept;
    state.directory = std::exchange(target.directory, AT_FDCWD);
    state.name = target.name;
    state.oldExists = target.exists;
    state.old = target.status;
    releaseWalkedName(target);
    file.slot = slot;
    if (descriptor >= 0) keepWhatTheOldFileHad(state);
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
    if (FileResult made = makeNamedTemporaryNow(file); !made) return made;
    OpenTemporary& state = stateOf(file);
    if (!writeAll(state.descriptor, bytes)) return failedWith(dos::DiskWriteError);
    state.written += static_cast<std::int64_t>(bytes.size());
    sendWrittenBytesToDisk(state);
    return {};
}

FileResult syncTemporaryFile(TemporaryFile& file) {
    if (FileResult made = makeNamedTemporaryNow(file); !made) return made;
    OpenTemporary& state = stateOf(file);
    if (fsync(state.descriptor) != 0 && errno != EINVAL && errno != EROFS) return failedWith(dos::DiskWriteError);
    return {};
}

// No other run copies into the file while this one does, from its first
// byte to its last: a POSIX record lock on the whole file. A file system
// that keeps no locks is copied into as before.
FileResult prepareReplacement(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, CopyLock& lock) {
    OpenTemporary& state = stateOf(file);
    lock = CopyLock::Taken;
    if (state.existing < 0) {
        if (FileResult opened = openForCopy(state, neverReplaced); !opened || !state.copiedInPlace) return opened;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(state.existing, F_SETLK, &whole) != 0 && (errno == EACCES || errno == EAGAIN || errno == EINTR)) {
        lock = CopyLock::HeldByAnother;
        return {};
    }
    if (FileResult saved = saveOldBytes(file); !saved) return saved;
    // The room is taken before any byte goes in, so that a full disk stops
    // the copy while the old file is still whole.
    if (!reserveRoom(state.existing, state.written)) return failedWith(dos::DiskWriteError);
    return {};
}

bool isCopiedInPlace(const TemporaryFile& file) { return stateOf(file).copiedInPlace; }

FileResult copyIntoPlace(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    state.copyStarted = true;
    return copyWholeFile(state.descriptor, state.existing);
}

FileResult nameTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    for (int attempt = 0; state.temporaryName.empty() && attempt < TemporaryNameTries; ++attempt) {
        std::string name = randomTemporaryName(attempt);
        if (nameUnnamedFile(state.descriptor, state.directory, name)) {
            state.temporaryName = name;
            rememberUnfinished(file.slot, Kept::NewFile, state.directory, name);
        } else if (errno != EEXIST) {
            return failedInCommit(errno);
        }
    }
    if (state.temporaryName.empty()) return failed(dos::AccessDenied, "no free temporary name");
    state.newFile = dataFileIdentity(DataFile{state.descriptor});
    int closed = close(state.descriptor);
    state.descriptor = -1;
    return closed == 0 ? FileResult{} : failedWith(dos::DiskWriteError);
}

FileResult exchangeIntoPlace(TemporaryFile& file, std::span<const FileIdentity> neverReplaced) {
    FileResult result;
    for (int tries = 0; tries < ExchangeTries; ++tries)
        if (tryExchange(file, neverReplaced, result) == Try::Done) return result;
    return failed(dos::AccessDenied, "changed by another program as it was replaced");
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

void undoReplacement(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.copyStarted && state.saved >= 0) {
        (void)copyWholeFile(state.saved, state.existing);
        state.copyStarted = false;
    }
    const char* name = state.name.c_str();
    switch (state.replaced) {
        case Replaced::Exchanged:
            exchangeNames(state.directory, state.temporaryName.c_str(), name);
            break;
        case Replaced::KeptAside:
            if (renameat(state.directory, state.asideName.c_str(), state.directory, name) == 0)
                forgetUnfinished(file.slot, Kept::Second);
            break;
        case Replaced::Created:
            if (sameFile(identityOfEntry(state.directory, state.name), state.newFile)) unlinkat(state.directory, name, 0);
            break;
        case Replaced::Nothing:
        case Replaced::Overwritten:
            break;
    }
    state.replaced = Replaced::Nothing;
}

void dropReplacedFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    removeUnfinished(unfinishedOf(file.slot, Kept::NewFile));
    removeUnfinished(unfinishedOf(file.slot, Kept::Second));
    state.replaced = Replaced::Nothing;
}

void releaseTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    for (int descriptor : {state.descriptor, state.handleKept, state.existing, state.saved})
        if (descriptor >= 0) close(descriptor);
    removeUnfinished(unfinishedOf(file.slot, Kept::NewFile));
    removeUnfinished(unfinishedOf(file.slot, Kept::Second));
    closeWalkedDirectory(state.directory);
    state = OpenTemporary{};
    file.slot = -1;
}

void removeUnfinishedTemporaryFiles() {
    for (auto& slot : unfinished)
        for (UnfinishedName& entry : slot) removeUnfinished(entry);
}

}  // namespace platform
