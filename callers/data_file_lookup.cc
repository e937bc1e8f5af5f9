/*
 * Tries one candidate path after another and stops at the first that exists. An empty path means
 * nothing was found, so findDataFile turns to the next list only while its path is still empty.
 */
#include "callers/data_file_lookup.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/process.h"

namespace callers {
namespace {

// The working directory is one element, whatever it holds: a ":" (";" on
// Windows) in its name never parts it into other directories.
std::string searchCurrentDirectory(std::string_view name) {
    std::string found = platform::findExistingFile(std::string(name));
    if (!found.empty()) return found;
    return platform::findExistingFile(platform::joinListElement(platform::currentDirectory(), name));
}

}  // namespace

std::string searchDirList(std::string_view name, std::string_view directoryList) {
    std::string found = platform::findExistingFile(std::string(name));
    if (!found.empty()) return found;
    const char separator = platform::directoryListSeparator();
    std::size_t start = 0;
    while (start < directoryList.size()) {
        std::size_t end = directoryList.find(separator, start);
        // With no separator left, end is npos and substr cuts the oversized length to the rest of
        // the list. With ":" as separator, "/a:/b" gives "/a" from 0 to 2, then "/b" from 3.
        std::string_view element = directoryList.substr(start, end - start);
        found = platform::findExistingFile(platform::joinListElement(element, name));
        if (!found.empty()) return found;
        // Without this break, npos + 1 would wrap to 0 and the search would start over without
        // end.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> placesLookedAt(std::string_view name) {
    std::vector<std::string> places = {std::string(name)};
    const char separator = platform::directoryListSeparator();
    for (const char* variable : {"PATH", "EVL"}) {
        const std::string list = platform::environmentValue(variable);
        for (std::size_t start = 0; start < list.size();) {
            // Capping end at the list's size lets the last element leave start one past the size,
            // which ends the loop without a break.
            std::size_t end = std::min(list.find(separator, start), list.size());
            places.push_back(platform::joinListElement(std::string_view(list).substr(start, end - start), name));
            start = end + 1;
        }
    }
    return places;
}

FoundDataFile findDataFile(std::string_view name) {
    std::string path = searchCurrentDirectory(name);
    if (path.empty()) path = searchDirList(name, platform::environmentValue("PATH"));
    if (path.empty()) path = searchDirList(name, platform::environmentValue("EVL"));
    return {!path.empty(), path};
}

}  // namespace callers
