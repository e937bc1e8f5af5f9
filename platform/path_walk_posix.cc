#include "platform/path_walk_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_extras.h"
#include "platform/files.h"
#include "platform/system_errors.h"

namespace platform {
namespace {

// Links followed before a name counts as a loop, as the system counts them.
constexpr int MostLinksFollowed = 40;
constexpr const char* RefusedLink = "a link of another account, not followed";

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

struct Walk {
    uid_t account = geteuid();
    int linksFollowed = 0;
    FileResult result;
};

// A walk fails only on the way to the last name: what is missing there is a
// directory.
bool fail(Walk& walk, int systemError) {
    int errorNumber = systemError == ENOENT ? dos::PathNotFound : dosErrorOfOpen(systemError);
    walk.result = failed(errorNumber, std::strerror(systemError));
    return false;
}

bool refuse(Walk& walk, const char* reason) {
    walk.result = failed(dos::AccessDenied, reason);
    return false;
}

bool statOfDirectory(int directory, struct stat& status) {
    return directory == AT_FDCWD ? stat(".", &status) == 0 : fstat(directory, &status) == 0;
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
    if (isOnProcFileSystem(directory)) return refuse(walk, "a link of /proc, not followed");
    struct stat holder;
    if (!statOfDirectory(directory, holder)) return fail(walk, errno);
    bool sticky = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    if (sticky && link.st_uid != walk.account && link.st_uid != holder.st_uid)
        return refuse(walk, RefusedLink);
    return true;
}

// Root follows another account's link only to what that account owns.
bool mayUseWhereLinkLeads(Walk& walk, const struct stat& link, uid_t ownerReached) {
    if (walk.account != 0 || link.st_uid == 0 || ownerReached == link.st_uid) return true;
    return refuse(walk, RefusedLink);
}

bool readLinkText(Walk& walk, int directory, const std::string& name, std::string& text) {
    std::vector<char> buffer(256);
    while (true) {
        ssize_t length = readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return fail(walk, errno);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return !text.empty() || fail(walk, ENOENT);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool walkNames(Walk& walk, Place& place, std::string_view text, bool enterLast, std::string& last);

bool startAtRoot(Walk& walk, Place& place) {
    int root = open("/", directoryOpenFlags());
    if (root < 0) return fail(walk, errno);
    place.moveTo(root);
    return true;
}

// Enters the directory `name` of the place; a link is followed to the
// directory it leads to.
bool enterDirectory(Walk& walk, Place& place, const std::string& name) {
    struct stat status;
    if (name != ".." && !entryStatus(place.directory, name, status)) return fail(walk, errno);
    if (name != ".." && S_ISLNK(status.st_mode)) {
        std::string text;
        std::string unused;
        if (!mayReadLink(walk, place.directory, status) || !readLinkText(walk, place.directory, name, text)) return false;
        if (!walkNames(walk, place, text, true, unused)) return false;
        struct stat reached;
        if (!statOfDirectory(place.directory, reached)) return fail(walk, errno);
        return mayUseWhereLinkLeads(walk, status, reached.st_uid);
    }
    int next = openat(place.directory, name.c_str(), directoryOpenFlags() | O_NOFOLLOW);
    if (next < 0) return fail(walk, errno == ELOOP ? ENOTDIR : errno);
    place.moveTo(next);
    return true;
}

// The last name of a walk: found without case, and a link followed to the
// name it leads to.
bool walkLastName(Walk& walk, Place& place, const std::string& name, std::string& last) {
    last = spellingOnDisk(place.directory, name);
    struct stat status;
    if (!entryStatus(place.directory, last, status) || !S_ISLNK(status.st_mode)) return true;
    std::string text;
    if (!mayReadLink(walk, place.directory, status) || !readLinkText(walk, place.directory, last, text)) return false;
    if (!walkNames(walk, place, text, false, last)) return false;
    struct stat reached;
    bool exists = entryStatus(place.directory, last, reached);
    if (!exists && !statOfDirectory(place.directory, reached)) return fail(walk, errno);
    return mayUseWhereLinkLeads(walk, status, reached.st_uid);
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
        return true;
    }
    return walkLastName(walk, place, std::string(names.back()), last);
}

}  // namespace

FileResult walkPath(const std::string& path, WalkedName& walked) {
    Walk walk;
    Place place;
    std::string last;
    if (path.empty()) return failed(dos::FileNotFound, std::strerror(ENOENT));
    if (!walkNames(walk, place, path, false, last)) return walk.result;
    walked.directory = place.release();
    walked.name = last;
    return {};
}

void closeWalkedDirectory(int directory) {
    if (directory != AT_FDCWD && directory >= 0) close(directory);
}

namespace {

FileIdentity identityOfStatus(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

}  // namespace

FileIdentity identityOfEntry(int directory, const std::string& name) {
    struct stat status;
    return entryStatus(directory, name, status) ? identityOfStatus(status) : FileIdentity{};
}

FileIdentity identityOfDirectory(int directory) {
    struct stat status;
    return statOfDirectory(directory, status) ? identityOfStatus(status) : FileIdentity{};
}

bool isStickyAndOpenToOthers(int directory) {
    struct stat status;
    return statOfDirectory(directory, status) && (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
}

}  // namespace platform
