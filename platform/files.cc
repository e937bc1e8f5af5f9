// What the file layer does alike on every system.
#include "platform/files.h"

namespace platform {

std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Comparing the lengths first spares two lowered copies when the names cannot match.
    return a.size() == b.size() && asciiLowerCase(a) == asciiLowerCase(b);
}

// "data/LIST.TXT" has the prefix "data/", so five bytes go and "LIST.TXT" stays; a path ending in
// a separator gives an empty name.
std::string nameOf(const std::string& path) { return path.substr(directoryPrefixOf(path).size()); }

// The prefix keeps its separator: "data/LIST.TXT" gives "data/".
std::string directoryOf(const std::string& path) {
    std::string directory = directoryPrefixOf(path);
    return directory.empty() ? std::string(".") : directory;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    // An unknown identity matches nothing, not even itself; otherwise two failed lookups, both 0
    // and 0, would pass for one file.
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool isOneOf(const FileIdentity& identity, std::span<const FileIdentity> files) {
    for (const FileIdentity& file : files)
        if (sameFile(identity, file)) return true;
    return false;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    // Unknown stamps are never equal, so a failed lookup counts as a change.
    return a.known && b.known && sameFile(a.identity, b.identity) && a.size == b.size && a.written == b.written &&
           a.changed == b.changed;
}

}  // namespace platform
