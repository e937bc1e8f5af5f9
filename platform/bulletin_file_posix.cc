#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/bulletin_file.h"
#include "platform/system_errors.h"

namespace platform {
namespace {

constexpr std::size_t WriteChunk = 64 * 1024;

// The one unfinished temporary file, kept where a signal handler can reach it.
char unfinishedPath[PATH_MAX + 1];
volatile sig_atomic_t unfinishedPathSet = 0;

void rememberUnfinished(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
    unfinishedPathSet = 1;
}

void forgetUnfinished() { unfinishedPathSet = 0; }

std::string directoryPrefixOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int checkExistingTarget(const std::string& target, std::span<const FileIdentity> dataFiles) {
    struct stat status;
    if (stat(target.c_str(), &status) != 0) return 0;
    if (!S_ISREG(status.st_mode)) return dos::AccessDenied;
    if ((status.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return dos::AccessDenied;
    FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino), true};
    for (const FileIdentity& dataFile : dataFiles)
        if (sameFile(identity, dataFile)) return dos::AccessDenied;
    return 0;
}

// The new bulletin gets the old one's permissions, or the usual ones of a new
// file, so that the BBS can read it as before.
void giveBulletinItsMode(int descriptor, const std::string& target) {
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        fchmod(descriptor, status.st_mode & 07777);
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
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

int flushPending(BulletinFile& bulletin) {
    bool written = writeAll(bulletin.descriptor, bulletin.pending);
    bulletin.pending.clear();
    return written ? 0 : dos::DiskWriteError;
}

void syncDirectory(const std::string& path) {
    std::string directory = directoryPrefixOf(path);
    int descriptor = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

int createBulletinFile(BulletinFile& bulletin, const std::string& name,
                       std::span<const FileIdentity> dataFiles) {
    std::string resolved = resolvePathCaseBlind(name);
    std::string target = resolved.empty() ? name : resolved;
    if (nameOf(target).empty()) return dos::PathNotFound;
    if (int error = checkExistingTarget(target, dataFiles)) return error;

    std::string pattern = directoryPrefixOf(target) + "." + nameOf(target) + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return dosErrorOfOpen(errno, target);

    bulletin.descriptor = descriptor;
    bulletin.path = target;
    bulletin.temporaryPath = temporary.data();
    bulletin.pending.clear();
    rememberUnfinished(bulletin.temporaryPath);
    giveBulletinItsMode(descriptor, target);
    return 0;
}

int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    if (bulletin.descriptor < 0) return dos::FileNotOpen;
    bulletin.pending.append(bytes);
    return bulletin.pending.size() >= WriteChunk ? flushPending(bulletin) : 0;
}

int completeBulletinFile(BulletinFile& bulletin) {
    if (bulletin.descriptor < 0) return dos::FileNotOpen;
    int error = flushPending(bulletin);
    if (error == 0 && fsync(bulletin.descriptor) != 0 && errno != EINVAL && errno != EROFS)
        error = dos::DiskWriteError;
    if (close(bulletin.descriptor) != 0 && error == 0) error = dos::DiskWriteError;
    bulletin.descriptor = -1;
    if (error != 0) return error;
    if (rename(bulletin.temporaryPath.c_str(), bulletin.path.c_str()) != 0)
        return dosErrorOfOpen(errno, bulletin.path);
    forgetUnfinished();
    syncDirectory(bulletin.path);
    return 0;
}

void removeUnfinishedBulletin() {
    if (unfinishedPathSet) unlink(unfinishedPath);
    forgetUnfinished();
}

void removeUnfinishedBulletinFromSignal() {
    if (unfinishedPathSet) unlink(unfinishedPath);
}

}  // namespace platform
