// What the file layer does alike on every system.
#include "platform/cp437.h"
#include "platform/files.h"

namespace platform {

std::string nameOf(const std::string& path) { return path.substr(directoryPrefixOf(path).size()); }

std::string directoryOf(const std::string& path) {
    std::string directory = directoryPrefixOf(path);
    return directory.empty() ? std::string(".") : directory;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool isOneOf(const FileIdentity& identity, std::span<const FileIdentity> files) {
    for (const FileIdentity& file : files)
        if (sameFile(identity, file)) return true;
    return false;
}

bool namesOneFile(const std::string& a, const std::string& b) {
    FileIdentity first = identityOfPath(a);
    FileIdentity second = identityOfPath(b);
    if (first.known || second.known) return sameFile(first, second);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(nameOf(a), nameOf(b)) &&
           sameFile(identityOfPath(directoryOf(a)), identityOfPath(directoryOf(b)));
}

}  // namespace platform
