#include "platform/path_walk_posix.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_calls.h"
#include "platform/system_errors.h"

namespace platform {
namespace {

// Links followed before a name counts as a loop, as the system counts them.
constexpr int MostLinksFollowed = 40;
// A walk whose last entry changed between its check and its open is walked
// again: a BBS may be replacing a data file at that very moment.
constexpr int WalkTries = 10;
constexpr const char* ChangedMeanwhile = "changed as it was checked, not followed";

constexpr int OpenedFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

// The directory the walk stands in, closed when the walk moves on.
struct Place {
    int directory = AT_FDCWD;
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { closeWalkedDirectory(directory); }
    void moveTo(int next) {
        closeWalkedDirectory(directory);
        directory = next;
    }
    int release() { return std::exchange(directory, AT_FDCWD); }
};

// One entry of a directory as one object: held by a descriptor of its own
// where the system gives one, its status read from that descriptor.
struct Entry {
    int held = -1;
    struct stat status {};
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { closeDescriptor(held); }
};

struct Walk {
    uid_t account = geteuid();
    LastEntry lastEntry = LastEntry::Looked;
    int linksFollowed = 0;
    // Inside the text of the last name's link: its target is only looked at
    // until the link's rules have passed.
    int lastLinkDepth = 0;
    bool changedMeanwhile = false;
    FileResult result;
    // The entry the walk ended in; only looked at, when it is still to be
    // opened.
    bool exists = false;
    bool lookedOnly = false;
    struct stat status {};
    int descriptor = -1;
    int openError = 0;
};

// A walk fails only on the way to the last name: what is missing there is a
// directory.
bool fail(Walk& walk, int systemError) {
    int errorNumber = systemError == ENOENT ? dos::PathNotFound : dosErrorOfOpen(systemError);
    walk.result = failed(errorNumber, std::strerror(systemError));
    return false;
}

bool refuse(Walk& walk, const std::string& reason, FileRefusal refusal) {
    walk.result = failed(dos::AccessDenied, reason, refusal);
    return false;
}

bool changed(Walk& walk) {
    walk.changedMeanwhile = true;
    return refuse(walk, ChangedMeanwhile, FileRefusal::ChangedMeanwhile);
}

// A link refused for its owner names the owner, and the rule that refused it.
bool refuseAnotherAccountsLink(Walk& walk, const struct stat& link, const char* rule) {
    return refuse(walk, "a link that belongs to another account, " + accountDescription(link.st_uid) + ", " + rule,
                  FileRefusal::AnotherAccountsLink);
}

std::vector<std::string_view> namesOf(std::string_view text) {
    std::vector<std::string_view> names;
    while (!text.empty()) {
        std::size_t slash = text.find('/');
        std::string_view name = text.substr(0, slash);
        if (!name.empty() && name != ".") names.push_back(name);
        text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
    }
    return names;
}

bool entryStatus(int directory, const std::string& name, struct stat& status) {
    return fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The same entry as before: the same file, and for a link the same link,
// not another made under its number since.
bool sameEntry(const struct stat& a, const struct stat& b, bool changeTimeToo) {
    bool sameFile = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (!changeTimeToo) return sameFile;
    return sameFile && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool lookAt(int directory, const std::string& name, Entry& entry) {
    entry.held = holdEntry(directory, name.c_str());
    if (entry.held >= 0) return fstat(entry.held, &entry.status) == 0;
    return errno == EOPNOTSUPP && entryStatus(directory, name, entry.status);
}

std::string inCapitals(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

// The entries of the directory whose names equal `name` ignoring ASCII
// case: the first in byte order of names, or nothing.
std::string firstCaseBlindMatch(int directory, const std::string& name) {
    int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return "";
    DIR* listing = fdopendir(listed);
    if (listing == nullptr) {
        close(listed);
        return "";
    }
    std::string first;
    while (const dirent* entry = readdir(listing)) {
        std::string_view found = entry->d_name;
        if (equalIgnoringAsciiCase(found, name) && (first.empty() || found < first)) first = found;
    }
    closedir(listing);
    return first;
}

// The name as it is spelled on disk: the exact spelling, the one in
// capitals (DOS boards keep their files so), or any other case.
std::string spellingOnDisk(int directory, const std::string& name) {
    struct stat status;
    if (name == ".." || entryStatus(directory, name, status)) return name;
    std::string capitals = inCapitals(name);
    if (entryStatus(directory, capitals, status)) return capitals;
    std::string match = firstCaseBlindMatch(directory, name);
    return match.empty() ? name : match;
}

// The rules a link must pass before its text is read at all.
bool mayReadLink(Walk& walk, int directory, const struct stat& link) {
    if (++walk.linksFollowed > MostLinksFollowed) return fail(walk, ELOOP);
    if (isOnProcFileSystem(directory)) return refuse(walk, "a link of /proc, not followed", FileRefusal::Other);
    struct stat holder;
    if (!statusOfDirectory(directory, holder)) return fail(walk, errno);
    if (isStickyAndOpenToOthers(holder) && link.st_uid != walk.account && link.st_uid != holder.st_uid)
        return refuseAnotherAccountsLink(walk, link, "in a sticky directory open to all: not followed");
    return true;
}

// Root follows another account's link only to what that account owns.
bool mayUseWhereLinkLeads(Walk& walk, const struct stat& link, uid_t ownerReached) {
    if (walk.account != 0 || link.st_uid == 0 || ownerReached == link.st_uid) return true;
    return refuseAnotherAccountsLink(walk, link, "and leads to what that account does not own: not followed");
}

ssize_t readLinkInto(int directory, const std::string& name, const Entry& link, std::vector<char>& buffer) {
    if (link.held >= 0) return readHeldLink(link.held, buffer.data(), buffer.size());
    return readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
}

// The text of the link that was checked: read through its own descriptor,
// or by its name while that name still stands for the same link.
bool readLinkText(Walk& walk, int directory, const std::string& name, const Entry& link, std::string& text) {
    std::vector<char> buffer(256);
    while (true) {
        ssize_t length = readLinkInto(directory, name, link, buffer);
        if (length < 0) return fail(walk, errno);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    struct stat now;
    if (link.held < 0 && (!entryStatus(directory, name, now) || !sameEntry(now, link.status, true)))
        return changed(walk);
    return !text.empty() || fail(walk, ENOENT);
}

bool walkNames(Walk& walk, Place& place, std::string_view text, bool enterLast, std::string& last);

bool startAtRoot(Walk& walk, Place& place) {
    int root = open("/", directoryOpenFlags());
    if (root < 0) return fail(walk, errno);
    place.moveTo(root);
    return true;
}

// A directory is entered by the entry that was looked at, never by its name
// again where the system holds the entry itself.
bool enterLookedDirectory(Walk& walk, Place& place, const std::string& name, Entry& entry) {
    if (entry.held >= 0) {
        place.moveTo(std::exchange(entry.held, -1));
        return true;
    }
    int next = openat(place.directory, name.c_str(), directoryOpenFlags() | O_NOFOLLOW);
    if (next < 0) return fail(walk, errno == ELOOP ? ENOTDIR : errno);
    struct stat opened;
    if (fstat(next, &opened) != 0 || !sameEntry(opened, entry.status, false)) {
        close(next);
        return changed(walk);
    }
    place.moveTo(next);
    return true;
}

bool followDirectoryLink(Walk& walk, Place& place, const std::string& name, const Entry& link) {
    std::string text;
    std::string unused;
    if (!mayReadLink(walk, place.directory, link.status) || !readLinkText(walk, place.directory, name, link, text))
        return false;
    if (!walkNames(walk, place, text, true, unused)) return false;
    struct stat reached;
    if (!statusOfDirectory(place.directory, reached)) return fail(walk, errno);
    return mayUseWhereLinkLeads(walk, link.status, reached.st_uid);
}

// Enters the directory `name` of the place; a link is followed to the
// directory it leads to.
bool enterDirectory(Walk& walk, Place& place, const std::string& name) {
    if (name == "..") {
        int parent = openat(place.directory, "..", directoryOpenFlags());
        if (parent < 0) return fail(walk, errno);
        place.moveTo(parent);
        return true;
    }
    Entry entry;
    if (!lookAt(place.directory, name, entry)) return fail(walk, errno);
    if (S_ISLNK(entry.status.st_mode)) return followDirectoryLink(walk, place, name, entry);
    if (!S_ISDIR(entry.status.st_mode)) return fail(walk, ENOTDIR);
    return enterLookedDirectory(walk, place, name, entry);
}

void forgetLastEntry(Walk& walk) {
    closeDescriptor(walk.descriptor);
    walk.exists = false;
    walk.lookedOnly = false;
    walk.openError = 0;
}

bool isLinkRefusal(int systemError) {
    // What an open that does not follow a link says of one: Linux ELOOP,
    // some BSDs EMLINK or EFTYPE.
#ifdef EFTYPE
    if (systemError == EFTYPE) return true;
#endif
    return systemError == ELOOP || systemError == EMLINK;
}

bool followLastLink(Walk& walk, Place& place, std::string& last, const Entry& link);

// Takes the last entry of the walk. Reached by its own name, it is opened at
// once, as asked; reached through a link's text, it is only looked at until
// the link's rules have passed.
bool takeLastEntry(Walk& walk, Place& place, std::string& last) {
    forgetLastEntry(walk);
    if (walk.lastEntry == LastEntry::Opened && walk.lastLinkDepth == 0) {
        int descriptor = openat(place.directory, last.c_str(), OpenedFlags);
        if (descriptor >= 0) {
            walk.descriptor = descriptor;
            walk.exists = fstat(descriptor, &walk.status) == 0;
            if (!walk.exists) walk.openError = errno;
            return true;
        }
        if (!isLinkRefusal(errno)) {
            walk.openError = errno;
            return true;
        }
    }
    Entry entry;
    if (!lookAt(place.directory, last, entry)) {
        if (errno != ENOENT) walk.openError = errno;
        return true;
    }
    if (S_ISLNK(entry.status.st_mode)) return followLastLink(walk, place, last, entry);
    // A link a moment ago, and no longer one.
    if (walk.lastEntry == LastEntry::Opened && walk.lastLinkDepth == 0) return changed(walk);
    walk.exists = true;
    walk.lookedOnly = true;
    walk.status = entry.status;
    walk.descriptor = std::exchange(entry.held, -1);
    return true;
}

uid_t ownerReached(const Walk& walk, int directory) {
    if (walk.exists) return walk.status.st_uid;
    struct stat status;
    return statusOfDirectory(directory, status) ? status.st_uid : walk.account;
}

// The last name is a link: followed to the name it leads to.
bool followLastLink(Walk& walk, Place& place, std::string& last, const Entry& link) {
    std::string text;
    if (!mayReadLink(walk, place.directory, link.status) || !readLinkText(walk, place.directory, last, link, text))
        return false;
    ++walk.lastLinkDepth;
    bool walked = walkNames(walk, place, text, false, last);
    --walk.lastLinkDepth;
    if (!walked) return false;
    if (!walk.exists && walk.openError != 0) return fail(walk, walk.openError);
    return mayUseWhereLinkLeads(walk, link.status, ownerReached(walk, place.directory));
}

// The last name, found without case; a link is followed to the name it
// leads to.
bool walkLastName(Walk& walk, Place& place, const std::string& name, std::string& last) {
    last = spellingOnDisk(place.directory, name);
    return takeLastEntry(walk, place, last);
}

// Walks the names of `text` from the place, each but the last entered as a
// directory; the last is entered too when `enterLast`, and otherwise left in
// `last`. A text ending in "/" names the directory itself.
bool walkNames(Walk& walk, Place& place, std::string_view text, bool enterLast, std::string& last) {
    if (!text.empty() && text.front() == '/' && !startAtRoot(walk, place)) return false;
    std::vector<std::string_view> names = namesOf(text);
    bool namesDirectory = names.empty() || text.back() == '/';
    std::size_t entered = enterLast || namesDirectory ? names.size() : names.size() - 1;
    for (std::size_t index = 0; index < entered; ++index)
        if (!enterDirectory(walk, place, std::string(names[index]))) return false;
    if (enterLast) return true;
    if (namesDirectory) {
        last.assign(1, '.');
        return takeLastEntry(walk, place, last);
    }
    return walkLastName(walk, place, std::string(names.back()), last);
}

// A target reached through links, looked at and passed by their rules, is
// opened now: the entry opened must be the one looked at.
bool openLookedEntry(Walk& walk, int directory, const std::string& last) {
    if (walk.lastEntry != LastEntry::Opened || !walk.lookedOnly) return true;
    struct stat looked = walk.status;
    forgetLastEntry(walk);
    int descriptor = openat(directory, last.c_str(), OpenedFlags);
    if (descriptor < 0) {
        if (isLinkRefusal(errno)) return changed(walk);
        walk.openError = errno;
        return true;
    }
    walk.descriptor = descriptor;
    if (fstat(descriptor, &walk.status) != 0 || !sameEntry(walk.status, looked, false)) return changed(walk);
    walk.exists = true;
    return true;
}

bool walkOnce(Walk& walk, const std::string& path, WalkedName& walked) {
    Place place;
    std::string last;
    if (!walkNames(walk, place, path, false, last) || !openLookedEntry(walk, place.directory, last)) {
        forgetLastEntry(walk);
        return false;
    }
    walked.directory = place.release();
    walked.name = last;
    walked.exists = walk.exists;
    walked.status = walk.status;
    walked.descriptor = std::exchange(walk.descriptor, -1);
    walked.openError = walk.openError;
    return true;
}

}  // namespace

FileResult walkPath(const std::string& path, LastEntry lastEntry, WalkedName& walked) {
    if (path.empty()) return failed(dos::FileNotFound, std::strerror(ENOENT));
    Walk walk;
    for (int tries = 0; tries < WalkTries; ++tries) {
        walk = Walk{};
        walk.lastEntry = lastEntry;
        if (walkOnce(walk, path, walked)) return {};
        if (!walk.changedMeanwhile) break;
    }
    return walk.result;
}

void releaseWalkedName(WalkedName& walked) {
    closeDescriptor(walked.descriptor);
    closeWalkedDirectory(walked.directory);
    walked.directory = AT_FDCWD;
}

void closeWalkedDirectory(int directory) {
    if (directory != AT_FDCWD && directory >= 0) close(directory);
}

bool accountMayWrite(const WalkedName& walked) {
    if (walked.descriptor >= 0) {
        int asked = accessOfHeldFile(walked.descriptor, W_OK);
        if (asked == 0 || errno != EOPNOTSUPP) return asked == 0;
    }
    return faccessat(walked.directory, walked.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

std::string accountDescription(uid_t account) {
    std::vector<char> buffer(4096);
    passwd entry;
    passwd* found = nullptr;
    std::string number = std::to_string(account);
    if (getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return number;
    return std::string(found->pw_name) + " (" + number + ")";
}

bool statusOfDirectory(int directory, struct stat& status) {
    return directory == AT_FDCWD ? stat(".", &status) == 0 : fstat(directory, &status) == 0;
}

FileIdentity identityOfStatus(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

FileIdentity identityOfEntry(int directory, const std::string& name) {
    struct stat status;
    return entryStatus(directory, name, status) ? identityOfStatus(status) : FileIdentity{};
}

FileIdentity identityOfDirectory(int directory) {
    struct stat status;
    return statusOfDirectory(directory, status) ? identityOfStatus(status) : FileIdentity{};
}

bool isStickyAndOpenToOthers(const struct stat& directory) {
    return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

bool isStickyAndOpenToOthers(int directory) {
    struct stat status;
    return statusOfDirectory(directory, status) && isStickyAndOpenToOthers(status);
}

bool othersMayWrite(const struct stat& directory) {
    return directory.st_uid != geteuid() || (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace platform
