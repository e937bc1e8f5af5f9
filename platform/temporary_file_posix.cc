// The temporary file's calls on POSIX systems (temporary_file_calls.h):
// names used through the directory's descriptor, unnamed files where Linux
// gives them, and the old file copied into where it keeps its hard links.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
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

constexpr std::size_t CopyBlock = 64 * 1024;
constexpr std::int64_t SentToDiskAtOnce = 1024 * 1024;

struct SystemSlot {
    WalkedName target;    // the file replaced, with links followed, spelled as on disk; its directory held open
    int descriptor = -1;  // the new file, until it is named and closed
    int handleKept = -1;  // meanwhile the handle the file will take, as DOS takes it at creation
    std::string temporaryName;
    std::string asideName;
    FileIdentity newFile;
    // The old file opened for a copy, and its old bytes kept.
    int existing = -1;
    int saved = -1;
    // Bytes written, and how many of them the disk has been asked to write.
    std::int64_t written = 0;
    std::int64_t sentToDisk = 0;
};
SystemSlot systemSlots[MostTemporaryFiles];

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

UnfinishedName& unfinishedOf(int slot, Kept which) { return unfinished[slot][static_cast<int>(which)]; }

void rememberUnfinished(int slot, Kept which, const std::string& name) {
    UnfinishedName& entry = unfinishedOf(slot, which);
    entry.directory = systemSlots[slot].target.directory;
    std::memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.set = 1;
}

void forgetUnfinished(int slot, Kept which) { unfinishedOf(slot, which).set = 0; }

void removeUnfinished(UnfinishedName& entry) {
    if (!entry.set) return;
    unlinkat(entry.directory, entry.name, 0);
    entry.set = 0;
}

int directoryHeld(int slot) { return systemSlots[slot].target.directory; }

const std::string& entryNameOf(int slot, EntryName which) {
    const SystemSlot& state = systemSlots[slot];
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
    return failed(systemError == ENOENT ? dos::PathNotFound : dosErrorOfOpen(systemError), std::strerror(systemError));
}

// For a step of putting the file in place: the disk may be full at any one.
FileResult failedInCommit(int systemError) {
    if (systemError == ENOSPC || systemError == EDQUOT) return failed(dos::DiskWriteError, std::strerror(systemError));
    return failedToMake(systemError);
}

bool entryStatus(int slot, const std::string& name, struct stat& status) {
    return fstatat(directoryHeld(slot), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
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

EntryFacts factsOf(int slot, const struct stat& status) {
    EntryFacts facts;
    facts.exists = true;
    facts.directory = S_ISDIR(status.st_mode);
    facts.regularFile = S_ISREG(status.st_mode);
    facts.readOnly = (status.st_mode & 0222) == 0;
    facts.identity = identityOfStatus(status);
    struct stat holder;
    if (statusOfDirectory(directoryHeld(slot), holder) && isStickyAndOpenToOthers(holder) &&
        status.st_uid != geteuid() && status.st_uid != holder.st_uid) {
        facts.anotherAccountsInOpenDirectory = true;
        facts.ownerName = accountName(status.st_uid);
    }
    return facts;
}

// The new bulletin gets the old one's permissions, owner, group and
// extended attributes, or the usual permissions of a new file, so that the
// BBS reads it as before. Only root may give a file to another owner; a
// group of the account's own is still kept.
void keepWhatTheOldFileHad(const SystemSlot& state) {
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

int openNamed(int directory, const std::string& name) {
    return openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
}

// A big file goes to the disk while the rest of it is made: the sync that
// completes it then waits for the last bytes only.
void sendWrittenBytesToDisk(SystemSlot& state) {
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

}  // namespace

FileResult findTarget(int slot, const std::string& name, EntryFacts& target) {
    SystemSlot& state = systemSlots[slot];
    if (FileResult walk = walkPath(name, LastEntry::Looked, state.target); !walk) return walk;
    if (state.target.openError != 0) return failedToMake(state.target.openError);
    target = state.target.exists ? factsOf(slot, state.target.status) : EntryFacts{};
    return {};
}

FileResult mayWriteTarget(int slot) {
    return accountMayWrite(systemSlots[slot].target) ? FileResult{} : failedWith(dos::AccessDenied);
}

// Where the temporary file gets its name only with its first bytes, the
// directory is asked now whether it lets the account make one, and a
// handle is kept for it. The entry looked at gives its descriptor back
// before the temporary file takes one.
FileResult startTemporary(int slot, TemporaryStart& start) {
    SystemSlot& state = systemSlots[slot];
    if (state.target.descriptor >= 0) close(std::exchange(state.target.descriptor, -1));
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

NameTry createNamedTemporary(int slot, const std::string& name, FileResult& failure) {
    SystemSlot& state = systemSlots[slot];
    if (state.handleKept >= 0) close(std::exchange(state.handleKept, -1));
    state.descriptor = openNamed(state.target.directory, name);
    if (state.descriptor < 0 && errno == EEXIST) return NameTry::Taken;
    if (state.descriptor < 0) {
        failure = failedInCommit(errno);
        return NameTry::Failed;
    }
    state.temporaryName = name;
    rememberUnfinished(slot, Kept::NewFile, name);
    keepWhatTheOldFileHad(state);
    return NameTry::Made;
}

bool temporaryMade(int slot) { return systemSlots[slot].descriptor >= 0; }

FileResult writeTemporary(int slot, std::string_view bytes) {
    SystemSlot& state = systemSlots[slot];
    if (!writeAll(state.descriptor, bytes)) return failedWith(dos::DiskWriteError);
    state.written += static_cast<std::int64_t>(bytes.size());
    sendWrittenBytesToDisk(state);
    return {};
}

FileResult syncTemporary(int slot) {
    if (fsync(systemSlots[slot].descriptor) != 0 && errno != EINVAL && errno != EROFS)
        return failedWith(dos::DiskWriteError);
    return {};
}

FileIdentity identityOf(int slot, EntryName which) {
    return identityOfEntry(directoryHeld(slot), entryNameOf(slot, which));
}

FileIdentity identityOfTargetDirectory(int slot) { return identityOfDirectory(directoryHeld(slot)); }

std::string targetName(int slot) { return systemSlots[slot].target.name; }

bool lookAtLinks(int slot, LinkFacts& facts) {
    struct stat file;
    struct stat directory;
    if (!entryStatus(slot, targetName(slot), file) || !statusOfDirectory(directoryHeld(slot), directory)) return false;
    facts = linkFactsOf(file, directory);
    return true;
}

FileResult openTargetForCopy(int slot, FileIdentity& judged, FileIdentity& opened, LinkFacts& facts) {
    SystemSlot& state = systemSlots[slot];
    struct stat file;
    struct stat directory;
    if (!entryStatus(slot, state.target.name, file) || !S_ISREG(file.st_mode) ||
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
    return {};
}

void closeTargetForCopy(int slot) {
    SystemSlot& state = systemSlots[slot];
    if (state.existing >= 0) close(std::exchange(state.existing, -1));
}

// No other run copies into the file while this one does, from its first
// byte to its last: a POSIX record lock on the whole file. A file system
// that keeps no locks is copied into as before.
FileResult lockTargetForCopy(int slot, CopyLock& lock) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    lock = CopyLock::Taken;
    if (fcntl(systemSlots[slot].existing, F_SETLK, &whole) != 0 &&
        (errno == EACCES || errno == EAGAIN || errno == EINTR))
        lock = CopyLock::HeldByAnother;
    return {};
}

Step saveTargetBytes(int slot, FileResult& failure) {
    SystemSlot& state = systemSlots[slot];
    if (state.saved >= 0) return Step::Done;
    state.saved = openUnnamedFile(state.target.directory);
    if (state.saved < 0 && errno == EOPNOTSUPP) return Step::Unsupported;
    failure = state.saved < 0 ? failedInCommit(errno) : copyWholeFile(state.existing, state.saved);
    return failure ? Step::Done : Step::Failed;
}

NameTry saveTargetBytesUnder(int slot, const std::string& name, FileResult& failure) {
    SystemSlot& state = systemSlots[slot];
    state.saved = openNamed(state.target.directory, name);
    if (state.saved < 0 && errno == EEXIST) return NameTry::Taken;
    if (state.saved >= 0) rememberUnfinished(slot, Kept::Second, name);
    failure = state.saved < 0 ? failedInCommit(errno) : copyWholeFile(state.existing, state.saved);
    return failure ? NameTry::Made : NameTry::Failed;
}

FileResult reserveRoomInTarget(int slot) {
    SystemSlot& state = systemSlots[slot];
    return reserveRoom(state.existing, state.written) ? FileResult{} : failedWith(dos::DiskWriteError);
}

FileResult copyIntoTarget(int slot) { return copyWholeFile(systemSlots[slot].descriptor, systemSlots[slot].existing); }

void putTargetBytesBack(int slot) {
    SystemSlot& state = systemSlots[slot];
    if (state.saved >= 0) (void)copyWholeFile(state.saved, state.existing);
}

FileResult waitUntilReplaceable(int) { return {}; }

NameTry nameTemporary(int slot, const std::string& name, FileResult& failure) {
    SystemSlot& state = systemSlots[slot];
    if (!nameUnnamedFile(state.descriptor, state.target.directory, name)) {
        if (errno == EEXIST) return NameTry::Taken;
        failure = failedInCommit(errno);
        return NameTry::Failed;
    }
    state.temporaryName = name;
    rememberUnfinished(slot, Kept::NewFile, name);
    return NameTry::Made;
}

FileResult closeTemporary(int slot) {
    SystemSlot& state = systemSlots[slot];
    state.newFile = dataFileIdentity(DataFile{state.descriptor});
    int closed = close(std::exchange(state.descriptor, -1));
    return closed == 0 ? FileResult{} : failedWith(dos::DiskWriteError);
}

EntryFacts lookAt(int slot, EntryName which) {
    struct stat status;
    if (!entryStatus(slot, entryNameOf(slot, which), status)) return {};
    return factsOf(slot, status);
}

Step exchangeWithTarget(int slot, FileResult& failure) {
    if (exchangeNames(directoryHeld(slot), entryNameOf(slot, EntryName::Temporary).c_str(), targetName(slot).c_str()) ==
        0)
        return Step::Done;
    return errno == EOPNOTSUPP ? Step::Unsupported : stepFailed(failure);
}

// Without a rename that refuses to replace, a second link refuses as well,
// and the temporary name goes after it.
Step createTargetFromTemporary(int slot, FileResult& failure) {
    int directory = directoryHeld(slot);
    const char* temporary = entryNameOf(slot, EntryName::Temporary).c_str();
    const char* target = systemSlots[slot].target.name.c_str();
    if (renameWithoutReplacing(directory, temporary, target) != 0) {
        if (errno != EOPNOTSUPP) return stepFailed(failure);
        if (linkat(directory, temporary, directory, target, 0) != 0) return stepFailed(failure);
        unlinkat(directory, temporary, 0);
    }
    forgetUnfinished(slot, Kept::NewFile);
    return Step::Done;
}

Step linkTargetAside(int slot, const std::string& aside, FileResult&) {
    SystemSlot& state = systemSlots[slot];
    if (linkat(state.target.directory, state.target.name.c_str(), state.target.directory, aside.c_str(), 0) != 0) {
        if (errno == EEXIST) return Step::NameTaken;
        if (errno == ENOENT) return Step::NameGone;
        return Step::Unsupported;
    }
    state.asideName = aside;
    rememberUnfinished(slot, Kept::Second, aside);
    return Step::Done;
}

Step renameTemporaryOverTarget(int slot, FileResult& failure) {
    if (renameat(directoryHeld(slot), entryNameOf(slot, EntryName::Temporary).c_str(), directoryHeld(slot),
                 targetName(slot).c_str()) != 0) {
        failure = failedInCommit(errno);
        return Step::Failed;
    }
    forgetUnfinished(slot, Kept::NewFile);
    return Step::Done;
}

void exchangeBack(int slot) {
    exchangeNames(directoryHeld(slot), entryNameOf(slot, EntryName::Temporary).c_str(), targetName(slot).c_str());
}

void renameAsideOverTarget(int slot) {
    if (renameat(directoryHeld(slot), entryNameOf(slot, EntryName::Aside).c_str(), directoryHeld(slot),
                 targetName(slot).c_str()) == 0)
        forgetUnfinished(slot, Kept::Second);
}

void removeName(int slot, EntryName which) {
    switch (which) {
        case EntryName::Target:
            if (sameFile(identityOf(slot, EntryName::Target), systemSlots[slot].newFile))
                unlinkat(directoryHeld(slot), targetName(slot).c_str(), 0);
            break;
        case EntryName::Temporary:
            removeUnfinished(unfinishedOf(slot, Kept::NewFile));
            break;
        case EntryName::Aside:
            removeUnfinished(unfinishedOf(slot, Kept::Second));
            break;
    }
}

// A directory the account may not open for reading cannot be asked.
FileResult syncTargetDirectory(int slot) {
    int descriptor = openat(directoryHeld(slot), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return {};
    FileResult result;
    if (fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) result = failedWith(dos::DiskWriteError);
    close(descriptor);
    return result;
}

void releaseSlot(int slot) {
    SystemSlot& state = systemSlots[slot];
    for (int descriptor : {state.descriptor, state.handleKept, state.existing, state.saved})
        if (descriptor >= 0) close(descriptor);
    removeUnfinished(unfinishedOf(slot, Kept::NewFile));
    removeUnfinished(unfinishedOf(slot, Kept::Second));
    releaseWalkedName(state.target);
    state = SystemSlot{};
}

void removeUnfinishedTemporaryFiles() {
    for (auto& slot : unfinished)
        for (UnfinishedName& entry : slot) removeUnfinished(entry);
}

}  // namespace platform
