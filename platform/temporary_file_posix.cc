// The temporary file's calls on POSIX systems (temporary_file_calls.h):
// names used through the directory's descriptor, unnamed files where Linux
// gives them, and the old file copied into where it keeps its hard links.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file_calls.h"
#include "platform/path_walk_posix.h"
#include "platform/system_errors.h"
#include "platform/system_posix.h"
#include "platform/temporary_file_calls.h"

namespace platform {
namespace {

// A temporary name, kept where a signal handler can reach it.
struct UnfinishedName {
    int directory;
    char name[NAME_MAX + 1];
    volatile sig_atomic_t set;
    volatile sig_atomic_t removedAtEnd;
};

}  // namespace

// The system's part of one temporary file: what it walked to, the
// descriptors it holds, the names it made.
struct SystemFile {
    std::string givenName;  // the name as the sysop gave it
    WalkedName target;      // the file replaced, with links followed, spelled as on disk; its directory held open
    int descriptor = -1;    // the new file, until it is named and closed
    int handleKept = -1;    // meanwhile the handle the file will take, as DOS takes it at creation
    int newFileHeld = -1;   // the new file once named, held for the run
    int oldFileHeld = -1;   // the old file once it moves to a temporary name, held for the run
    std::string temporaryName;
    std::string asideName;
    FileIdentity newFile;
    // The old file opened for a copy, its old bytes kept, and room for
    // them to come back.
    int existing = -1;
    int saved = -1;
    int spareRoom = -1;
    std::int64_t oldSize = 0;
    // Bytes written, and how many of them the disk has been asked to write.
    std::int64_t written = 0;
    std::int64_t sentToDisk = 0;
    // Its two names of the registry, where a signal handler finds them.
    UnfinishedName* names = nullptr;
};

namespace {

constexpr std::size_t CopyBlock = 64 * 1024;
constexpr std::int64_t SentToDiskAtOnce = 1024 * 1024;

// The names a run has made, kept where a signal handler can reach them: the
// new file's, and a second one (the old bytes of a copy, or the old file
// kept aside), for each file of the run that its SystemFile claims. A name
// that holds the only copy of an old file is not removed when the run ends.
enum class Kept { NewFile = 0, Second = 1 };
struct RegisteredFile {
    UnfinishedName names[2];
    SystemFile* owner = nullptr;
};
RegisteredFile registry[MostTemporaryFiles];

UnfinishedName& unfinishedOf(SystemFile& state, Kept which) { return state.names[static_cast<int>(which)]; }

void rememberUnfinished(SystemFile& state, Kept which, const std::string& name, bool removedAtEnd) {
    UnfinishedName& entry = unfinishedOf(state, which);
    entry.directory = state.target.directory;
    std::memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.removedAtEnd = removedAtEnd ? 1 : 0;
    entry.set = 1;
}

void forgetUnfinished(SystemFile& state, Kept which) { unfinishedOf(state, which).set = 0; }

// The name now holds the old file's bytes (`oldBytes`), or new ones again.
void markHolding(SystemFile& state, Kept which, bool oldBytes) {
    unfinishedOf(state, which).removedAtEnd = oldBytes ? 0 : 1;
}

void removeUnfinished(UnfinishedName& entry) {
    if (!entry.set || !entry.removedAtEnd) return;
    unlinkat(entry.directory, entry.name, 0);
    entry.set = 0;
}

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) close(std::exchange(descriptor, -1));
}

// A lock that every run takes on each temporary file it names, and that the
// system drops with the run: a name whose file no run holds is a leftover.
// A file system that keeps no such locks leaves names unheld, which the
// cleaning then cannot tell from leftovers: it takes none of those away.
void holdForTheRun(int descriptor) { (void)flock(descriptor, LOCK_SH | LOCK_NB); }

// While a run makes a name and takes its lock, it holds the directory
// shared; the cleaning holds it alone, so that it never sees a name made a
// moment before its lock.
int holdDirectory(int directory, int how) {
    int held = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return -1;
    if (flock(held, how) != 0) closeDescriptor(held);
    return held;
}

int directoryHeld(SystemFile& state) { return state.target.directory; }

const std::string& entryNameOf(SystemFile& state, EntryName which) {
    switch (which) {
        case EntryName::Target:
            return state.target.name;
        case EntryName::Temporary:
            return state.temporaryName;
        case EntryName::Aside:
            break;
    }
    return state.asideName;
}

FileResult failedWith(int errorNumber) { return failed(errorNumber, std::strerror(errno)); }

// For a file made or named in a directory already walked, which is missing
// only when it has gone since.
FileResult failedToMake(int systemError) {
    bool refused = systemError == EACCES || systemError == EPERM;
    return failed(systemError == ENOENT ? dos::PathNotFound : dosErrorOfOpen(systemError), std::strerror(systemError),
                  refused ? FileRefusal::Permission : FileRefusal::Other);
}

// For a step of putting the file in place: the disk may be full at any one.
FileResult failedInCommit(int systemError) {
    if (systemError == ENOSPC || systemError == EDQUOT) return failed(dos::DiskWriteError, std::strerror(systemError));
    return failedToMake(systemError);
}

bool entryStatus(SystemFile& state, const std::string& name, struct stat& status) {
    return fstatat(directoryHeld(state), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

EntryFacts factsOf(SystemFile& state, const struct stat& status) {
    EntryFacts facts;
    facts.exists = true;
    facts.directory = S_ISDIR(status.st_mode);
    facts.regularFile = S_ISREG(status.st_mode);
    facts.readOnly = (status.st_mode & 0222) == 0;
    facts.identity = identityOfStatus(status);
    struct stat holder;
    if (statusOfDirectory(directoryHeld(state), holder) && isStickyAndOpenToOthers(holder) &&
        status.st_uid != geteuid() && status.st_uid != holder.st_uid) {
        facts.anotherAccountsInOpenDirectory = true;
        facts.ownerName = accountDescription(status.st_uid);
    }
    return facts;
}

// The new bulletin gets the old one's permissions, owner, group and
// extended attributes, or the usual permissions of a new file, so that the
// BBS reads it as before. Only root may give a file to another owner; a
// group of the account's own is still kept.
void keepWhatTheOldFileHad(const SystemFile& state) {
    int descriptor = state.descriptor;
    if (!state.target.exists) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return;
    }
    const struct stat& status = state.target.status;
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        fchown(descriptor, status.st_uid, status.st_gid) != 0)
        (void)!fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    fchmod(descriptor, status.st_mode & 07777);
    int old = openat(state.target.directory, state.target.name.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (old < 0) return;
    struct stat opened;
    if (fstat(old, &opened) == 0 && sameFile(opened, status)) copyExtendedAttributes(old, descriptor);
    close(old);
}

// A new named file, held for the run before the directory lets another
// run's cleaning look at it. The handle kept for it, if any, is given back
// only once the directory is held, so that the file still takes the handle
// DOS gave it at creation when no other is free.
int openNamed(int directory, const std::string& name, int& handleKept) {
    int directoryHold = holdDirectory(directory, LOCK_SH);
    closeDescriptor(handleKept);
    int descriptor =
        openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    int error = errno;
    if (descriptor >= 0) holdForTheRun(descriptor);
    closeDescriptor(directoryHold);
    errno = error;
    return descriptor;
}

// A big file goes to the disk while the rest of it is made: the sync that
// completes it then waits for the last bytes only.
void sendWrittenBytesToDisk(SystemFile& state) {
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

LinkFacts linkFactsOf(const struct stat& file, const struct stat& directory) {
    LinkFacts facts;
    uid_t account = geteuid();
    facts.links = file.st_nlink;
    facts.regularFile = S_ISREG(file.st_mode);
    facts.stickyAndOpenToOthers = isStickyAndOpenToOthers(directory);
    facts.othersMayWriteDirectory = othersMayWrite(directory);
    facts.ownedByDirectoryOwner = file.st_uid == directory.st_uid;
    facts.directoryOwnedByRoot = directory.st_uid == 0;
    facts.ownedByRunningAccount = file.st_uid == account;
    facts.runningAsRoot = account == 0;
    return facts;
}

// A step that failed because the name it works on went, or was made.
Step stepFailed(FileResult& failure) {
    if (errno == ENOENT) return Step::NameGone;
    if (errno == EEXIST) return Step::NameTaken;
    failure = failedInCommit(errno);
    return Step::Failed;
}

// The temporary name's pattern: the prefix and six hexadecimal digits.
bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(TemporaryNamePrefix) ||
        name.size() != TemporaryNamePrefix.size() + static_cast<std::size_t>(TemporaryNameDigits))
        return false;
    for (char c : name.substr(TemporaryNamePrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A leftover is taken away only when it is the account's own regular file,
// no file of the run, and no run holds it: the lock is taken on the very
// file the name stood for, and the name is looked at once more before it
// goes.
void removeIfLeftover(int directory, const char* name, std::span<const FileIdentity> kept) {
    struct stat named;
    if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid() || isOneOf(identityOfStatus(named), kept))
        return;
    int file = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (file < 0) return;
    struct stat opened;
    struct stat again;
    if (fstat(file, &opened) == 0 && sameFile(opened, named) && flock(file, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(directory, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(again, opened))
        unlinkat(directory, name, 0);
    close(file);
}

}  // namespace

FileResult findTarget(SystemFile& state, const std::string& name, EntryFacts& target) {
    state.givenName = name;
    if (FileResult walk = walkPath(name, LastEntry::Looked, state.target); !walk) return walk;
    if (state.target.openError != 0) return failedToMake(state.target.openError);
    target = state.target.exists ? factsOf(state, state.target.status) : EntryFacts{};
    return {};
}

bool anotherAccountsSpelling(SystemFile& state, EntryFacts& found, std::string& spelling) {
    int directory = directoryHeld(state);
    struct stat holder;
    if (!statusOfDirectory(directory, holder) || !isStickyAndOpenToOthers(holder)) return false;
    int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return false;
    DIR* listing = fdopendir(listed);
    if (listing == nullptr) {
        close(listed);
        return false;
    }
    bool seen = false;
    while (const dirent* entry = readdir(listing)) {
        struct stat status;
        if (!equalIgnoringAsciiCase(entry->d_name, state.target.name) || !entryStatus(state, entry->d_name, status))
            continue;
        EntryFacts facts = factsOf(state, status);
        if (!facts.anotherAccountsInOpenDirectory) continue;
        found = facts;
        spelling = entry->d_name;
        seen = true;
        break;
    }
    closedir(listing);
    return seen;
}

FileResult mayWriteTarget(SystemFile& state) {
    return accountMayWrite(state.target) ? FileResult{} : failedWith(dos::AccessDenied);
}

// Where the temporary file gets its name only with its first bytes, the
// directory is asked now whether it lets the account make one, and a
// handle is kept for it. The entry looked at gives its descriptor back
// before the temporary file takes one.
FileResult startTemporary(SystemFile& state, TemporaryStart& start) {
    closeDescriptor(state.target.descriptor);
    state.descriptor = openUnnamedFile(state.target.directory);
    if (state.descriptor >= 0) {
        start = TemporaryStart::Unnamed;
        keepWhatTheOldFileHad(state);
        return {};
    }
    if (errno != EOPNOTSUPP) return failedToMake(errno);
    start = TemporaryStart::NamedLater;
    if (faccessat(state.target.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) return failedToMake(errno);
    state.handleKept = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    return state.handleKept < 0 ? failedToMake(errno) : FileResult{};
}

NameTry createNamedTemporary(SystemFile& state, const std::string& name, FileResult& failure) {
    state.descriptor = openNamed(state.target.directory, name, state.handleKept);
    if (state.descriptor < 0 && errno == EEXIST) return NameTry::Taken;
    if (state.descriptor < 0) {
        failure = failedInCommit(errno);
        return NameTry::Failed;
    }
    state.temporaryName = name;
    rememberUnfinished(state, Kept::NewFile, name, true);
    keepWhatTheOldFileHad(state);
    return NameTry::Made;
}

bool temporaryMade(SystemFile& state) { return state.descriptor >= 0; }

FileResult writeTemporary(SystemFile& state, std::string_view bytes) {
    if (!writeAll(state.descriptor, bytes)) return failedWith(dos::DiskWriteError);
    state.written += static_cast<std::int64_t>(bytes.size());
    sendWrittenBytesToDisk(state);
    return {};
}

FileResult syncTemporary(SystemFile& state) {
    if (fsync(state.descriptor) != 0 && errno != EINVAL && errno != EROFS) return failedWith(dos::DiskWriteError);
    return {};
}

FileIdentity identityOf(SystemFile& state, EntryName which) {
    return identityOfEntry(directoryHeld(state), entryNameOf(state, which));
}

FileIdentity identityOfTargetDirectory(SystemFile& state) { return identityOfDirectory(directoryHeld(state)); }

std::string targetName(SystemFile& state) { return state.target.name; }

bool lookAtLinks(SystemFile& state, LinkFacts& facts) {
    struct stat file;
    struct stat directory;
    if (!entryStatus(state, targetName(state), file) || !statusOfDirectory(directoryHeld(state), directory))
        return false;
    facts = linkFactsOf(file, directory);
    return true;
}

FileResult openTargetForCopy(SystemFile& state, FileIdentity& judged, FileIdentity& opened, LinkFacts& facts) {
    struct stat file;
    struct stat directory;
    if (!entryStatus(state, state.target.name, file) || !S_ISREG(file.st_mode) ||
        !statusOfDirectory(state.target.directory, directory))
        return {};
    judged = identityOfStatus(file);
    state.existing = openat(state.target.directory, state.target.name.c_str(),
                            O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (state.existing < 0) return failedInCommit(errno);
    struct stat openedStatus;
    if (fstat(state.existing, &openedStatus) != 0) return failedInCommit(errno);
    opened = identityOfStatus(openedStatus);
    facts = linkFactsOf(openedStatus, directory);
    state.oldSize = static_cast<std::int64_t>(openedStatus.st_size);
    return {};
}

void closeTargetForCopy(SystemFile& state) { closeDescriptor(state.existing); }

// No other run copies into the file while this one does, from its first
// byte to its last: a POSIX record lock on the whole file. A file system
// that keeps no locks is copied into as before.
FileResult lockTargetForCopy(SystemFile& state, CopyLock& lock) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    lock = CopyLock::Taken;
    if (fcntl(state.existing, F_SETLK, &whole) != 0 && (errno == EACCES || errno == EAGAIN || errno == EINTR))
        lock = CopyLock::HeldByAnother;
    return {};
}

Step saveTargetBytes(SystemFile& state, FileResult& failure) {
    if (state.saved >= 0) return Step::Done;
    state.saved = openUnnamedFile(state.target.directory);
    if (state.saved < 0 && errno == EOPNOTSUPP) return Step::Unsupported;
    failure = state.saved < 0 ? failedInCommit(errno) : copyWholeFile(state.existing, state.saved);
    return failure ? Step::Done : Step::Failed;
}

NameTry saveTargetBytesUnder(SystemFile& state, const std::string& name, FileResult& failure) {
    int noHandleKept = -1;
    state.saved = openNamed(state.target.directory, name, noHandleKept);
    if (state.saved < 0 && errno == EEXIST) return NameTry::Taken;
    if (state.saved >= 0) {
        state.asideName = name;
        rememberUnfinished(state, Kept::Second, name, true);
    }
    failure = state.saved < 0 ? failedInCommit(errno) : copyWholeFile(state.existing, state.saved);
    return failure ? NameTry::Made : NameTry::Failed;
}

// Room for the new bytes in the file, and, where they are fewer than the old
// ones, room for the difference in a file of its own, given back only to
// copy the old bytes back.
FileResult reserveRoomInTarget(SystemFile& state) {
    if (!reserveRoom(state.existing, state.written)) return failedWith(dos::DiskWriteError);
    std::int64_t more = state.oldSize - state.written;
    if (more <= 0) return {};
    state.spareRoom = openUnnamedFile(state.target.directory);
    if (state.spareRoom < 0) return errno == EOPNOTSUPP ? FileResult{} : failedInCommit(errno);
    struct stat status;
    std::int64_t block = fstat(state.spareRoom, &status) == 0 ? static_cast<std::int64_t>(status.st_blksize) : 4096;
    // A difference of a few bytes may still need a block of each file.
    if (!reserveRoom(state.spareRoom, more + 2 * block)) return failedWith(dos::DiskWriteError);
    return {};
}

FileResult copyIntoTarget(SystemFile& state) {
    // From the first byte copied the saved bytes may be the only old ones.
    if (unfinishedOf(state, Kept::Second).set) markHolding(state, Kept::Second, true);
    return copyWholeFile(state.descriptor, state.existing);
}

bool putTargetBytesBack(SystemFile& state, FileResult& failure) {
    closeDescriptor(state.spareRoom);
    if (state.saved < 0) return true;
    failure = copyWholeFile(state.saved, state.existing);
    if (!failure) return false;
    if (unfinishedOf(state, Kept::Second).set) markHolding(state, Kept::Second, false);
    return true;
}

bool copyNewBytesAgain(SystemFile& state) { return static_cast<bool>(copyWholeFile(state.descriptor, state.existing)); }

std::string savedBytesName(SystemFile& state) {
    return unfinishedOf(state, Kept::Second).set ? state.asideName : std::string();
}

NameTry nameSavedBytes(SystemFile& state, const std::string& name, FileResult& failure) {
    if (state.saved < 0 || !nameUnnamedFile(state.saved, state.target.directory, name)) {
        if (errno == EEXIST) return NameTry::Taken;
        failure = failedInCommit(errno);
        return NameTry::Failed;
    }
    state.asideName = name;
    rememberUnfinished(state, Kept::Second, name, false);
    return NameTry::Made;
}

void keepOldFileName(SystemFile& state, EntryName which) {
    forgetUnfinished(state, which == EntryName::Temporary ? Kept::NewFile : Kept::Second);
}

// Without a rename that refuses to replace, a second link refuses as well;
// the temporary name left beside it, if it cannot go, holds the same file.
NameTry renameToKeptName(SystemFile& state, EntryName which, const std::string& name, FileResult& failure) {
    int directory = directoryHeld(state);
    std::string& current = which == EntryName::Temporary ? state.temporaryName : state.asideName;
    if (renameWithoutReplacing(directory, current.c_str(), name.c_str()) != 0) {
        if (errno == EEXIST) return NameTry::Taken;
        if (errno != EOPNOTSUPP || linkat(directory, current.c_str(), directory, name.c_str(), 0) != 0) {
            if (errno == EEXIST) return NameTry::Taken;
            failure = failedInCommit(errno);
            return NameTry::Failed;
        }
        unlinkat(directory, current.c_str(), 0);
    }
    current = name;
    return NameTry::Made;
}

void giveUpCopy(SystemFile& state) {
    for (int* descriptor : {&state.existing, &state.saved, &state.spareRoom}) closeDescriptor(*descriptor);
    removeUnfinished(unfinishedOf(state, Kept::Second));
    state.asideName.clear();
}

FileResult waitUntilReplaceable(SystemFile&) { return {}; }

NameTry nameTemporary(SystemFile& state, const std::string& name, FileResult& failure) {
    holdForTheRun(state.descriptor);
    if (!nameUnnamedFile(state.descriptor, state.target.directory, name)) {
        if (errno == EEXIST) return NameTry::Taken;
        failure = failedInCommit(errno);
        return NameTry::Failed;
    }
    state.temporaryName = name;
    rememberUnfinished(state, Kept::NewFile, name, true);
    return NameTry::Made;
}

// The lock on the file goes with its last descriptor: one is kept for the
// run.
FileResult closeTemporary(SystemFile& state) {
    state.newFile = dataFileIdentity(DataFile{state.descriptor});
    state.newFileHeld = fcntl(state.descriptor, F_DUPFD_CLOEXEC, 0);
    int closed = close(std::exchange(state.descriptor, -1));
    return closed == 0 ? FileResult{} : failedWith(dos::DiskWriteError);
}

EntryFacts lookAt(SystemFile& state, EntryName which) {
    struct stat status;
    if (!entryStatus(state, entryNameOf(state, which), status)) return {};
    return factsOf(state, status);
}

// A file the account may not read cannot be held, by this run or by
// another's cleaning, which leaves it alone.
Step holdOldFile(SystemFile& state, const FileIdentity& expected) {
    closeDescriptor(state.oldFileHeld);
    int old = openat(state.target.directory, state.target.name.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (old < 0) return errno == ENOENT ? Step::NameGone : Step::Done;
    struct stat status;
    if (fstat(old, &status) != 0 || !platform::sameFile(identityOfStatus(status), expected)) {
        close(old);
        return Step::NameGone;
    }
    holdForTheRun(old);
    state.oldFileHeld = old;
    return Step::Done;
}

Step exchangeWithTarget(SystemFile& state, FileResult& failure) {
    if (exchangeNames(directoryHeld(state), entryNameOf(state, EntryName::Temporary).c_str(),
                      targetName(state).c_str()) == 0) {
        markHolding(state, Kept::NewFile, true);
        return Step::Done;
    }
    return errno == EOPNOTSUPP ? Step::Unsupported : stepFailed(failure);
}

// Without a rename that refuses to replace, a second link refuses as well,
// and the temporary name goes after it; where it cannot go yet, it is
// tried again as the run ends.
Step createTargetFromTemporary(SystemFile& state, FileResult& failure) {
    int directory = directoryHeld(state);
    const char* temporary = entryNameOf(state, EntryName::Temporary).c_str();
    const char* target = state.target.name.c_str();
    if (renameWithoutReplacing(directory, temporary, target) != 0) {
        if (errno != EOPNOTSUPP) return stepFailed(failure);
        if (linkat(directory, temporary, directory, target, 0) != 0) return stepFailed(failure);
        if (unlinkat(directory, temporary, 0) != 0) return Step::Done;
    }
    forgetUnfinished(state, Kept::NewFile);
    return Step::Done;
}

Step linkTargetAside(SystemFile& state, const std::string& aside, FileResult&) {
    if (linkat(state.target.directory, state.target.name.c_str(), state.target.directory, aside.c_str(), 0) != 0) {
        if (errno == EEXIST) return Step::NameTaken;
        if (errno == ENOENT) return Step::NameGone;
        return Step::Unsupported;
    }
    state.asideName = aside;
    rememberUnfinished(state, Kept::Second, aside, false);
    return Step::Done;
}

Step renameTemporaryOverTarget(SystemFile& state, FileResult& failure) {
    if (renameat(directoryHeld(state), entryNameOf(state, EntryName::Temporary).c_str(), directoryHeld(state),
                 targetName(state).c_str()) != 0) {
        failure = failedInCommit(errno);
        return Step::Failed;
    }
    forgetUnfinished(state, Kept::NewFile);
    return Step::Done;
}

bool exchangeBack(SystemFile& state, FileResult& failure) {
    if (exchangeNames(directoryHeld(state), entryNameOf(state, EntryName::Temporary).c_str(),
                      targetName(state).c_str()) != 0) {
        failure = failedInCommit(errno);
        return false;
    }
    markHolding(state, Kept::NewFile, false);
    return true;
}

bool renameAsideOverTarget(SystemFile& state, FileResult& failure) {
    if (renameat(directoryHeld(state), entryNameOf(state, EntryName::Aside).c_str(), directoryHeld(state),
                 targetName(state).c_str()) != 0) {
        failure = failedInCommit(errno);
        return false;
    }
    forgetUnfinished(state, Kept::Second);
    return true;
}

// Only while the name still stands for the new file: another program may
// have put its own there since.
bool removeCreatedTarget(SystemFile& state, FileResult& failure) {
    if (!platform::sameFile(identityOf(state, EntryName::Target), state.newFile)) return true;
    if (unlinkat(directoryHeld(state), targetName(state).c_str(), 0) == 0) return true;
    failure = failedInCommit(errno);
    return false;
}

bool dropReplacedName(SystemFile& state, EntryName which, FileResult& failure) {
    UnfinishedName& entry = unfinishedOf(state, which == EntryName::Temporary ? Kept::NewFile : Kept::Second);
    if (!entry.set) return true;
    entry.set = 0;
    if (unlinkat(entry.directory, entry.name, 0) == 0) return true;
    failure = failedInCommit(errno);
    return false;
}

// The sysop's own path where the target lies in the directory the name
// gave; elsewhere (a link led there) the directory's path as the system
// tells it.
std::string pathBesideTarget(SystemFile& state, const std::string& name) {
    struct stat given;
    struct stat held;
    if (stat(directoryOf(state.givenName).c_str(), &given) == 0 && statusOfDirectory(directoryHeld(state), held) &&
        sameFile(given, held))
        return directoryPrefixOf(state.givenName) + name;
    std::string directory = pathOfDirectory(directoryHeld(state));
    if (directory.empty()) return name + " (beside the file " + state.givenName + " leads to)";
    return directory + (directory.ends_with('/') ? "" : "/") + name;
}

std::string entryName(SystemFile& state, EntryName which) { return entryNameOf(state, which); }

std::string directoryOfTarget(SystemFile& state) {
    std::string prefix = pathBesideTarget(state, "");
    if (!prefix.empty() && !prefix.starts_with(" ("))
        return prefix.size() > 1 && prefix.ends_with('/') ? prefix.substr(0, prefix.size() - 1) : prefix;
    std::string path = pathOfDirectory(directoryHeld(state));
    return path.empty() ? "the current directory" : path;
}

// A directory the account may not open for reading cannot be asked.
FileResult syncTargetDirectory(SystemFile& state) {
    int descriptor = openat(directoryHeld(state), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return {};
    FileResult result;
    if (fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) result = failedWith(dos::DiskWriteError);
    close(descriptor);
    return result;
}

// Only while no other run is making a name there (the directory held
// alone), and only where the directory can be read.
void removeLeftoverTemporaries(SystemFile& state, std::span<const FileIdentity> kept) {
    int directory = directoryHeld(state);
    int listed = holdDirectory(directory, LOCK_EX | LOCK_NB);
    if (listed < 0) return;
    DIR* listing = fdopendir(listed);
    if (listing == nullptr) {
        close(listed);
        return;
    }
    while (const dirent* entry = readdir(listing))
        if (isTemporaryName(entry->d_name)) removeIfLeftover(directory, entry->d_name, kept);
    closedir(listing);
}

bool removeNewFileNames(SystemFile& state, FileResult& failure, std::string& name) {
    bool removed = true;
    for (Kept which : {Kept::NewFile, Kept::Second}) {
        UnfinishedName& entry = unfinishedOf(state, which);
        if (!entry.set || !entry.removedAtEnd) continue;
        entry.set = 0;
        if (unlinkat(entry.directory, entry.name, 0) == 0 || errno == ENOENT) continue;
        failure = failedInCommit(errno);
        name = entry.name;
        removed = false;
    }
    return removed;
}

SystemFileHandle newSystemFile() {
    for (RegisteredFile& registered : registry) {
        if (registered.owner != nullptr) continue;
        registered.owner = new SystemFile;
        registered.owner->names = registered.names;
        return SystemFileHandle(registered.owner);
    }
    return nullptr;
}

std::vector<SystemFile*> systemFilesInUse() {
    std::vector<SystemFile*> files;
    for (RegisteredFile& registered : registry)
        if (registered.owner != nullptr) files.push_back(registered.owner);
    return files;
}

void SystemFileRelease::operator()(SystemFile* state) const {
    for (int* descriptor : {&state->descriptor, &state->handleKept, &state->existing, &state->saved, &state->spareRoom,
                            &state->newFileHeld, &state->oldFileHeld})
        closeDescriptor(*descriptor);
    for (Kept which : {Kept::NewFile, Kept::Second}) {
        removeUnfinished(unfinishedOf(*state, which));
        forgetUnfinished(*state, which);
    }
    releaseWalkedName(state->target);
    for (RegisteredFile& registered : registry)
        if (registered.owner == state) registered.owner = nullptr;
    delete state;
}

void removeUnfinishedTemporaryFiles() {
    for (RegisteredFile& registered : registry)
        for (UnfinishedName& entry : registered.names) removeUnfinished(entry);
}

}  // namespace platform
