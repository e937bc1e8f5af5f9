/*
 * Looks for a data file by its plain name, then through the current directory, PATH and EVL,
 * stopping at the first hit. Lists and results are cut to fixed capacities on the way.
 */
#include "callers/data_file_lookup.h"

#include "bbsdata/text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace callers {
namespace {

std::string currentDirectoryList() {
    std::string list = platform::currentDirectory();
    list += platform::directoryListSeparator();
    return bbsdata::cutToCapacity(list, FoundPathCapacity);
}

std::string directoryListOf(std::string_view variable) {
    return bbsdata::cutToCapacity(platform::environmentValue(variable), DirectoryListCapacity);
}

std::string searchedPath(std::string_view name, std::string_view directoryList) {
    return bbsdata::cutToCapacity(searchDirList(name, directoryList), FoundPathCapacity);
}

}  // namespace

std::string searchDirList(std::string_view name, std::string_view directoryList) {
    // The name as given comes before any directory, so an empty list still finds a file it reaches
    // directly.
    std::string found = platform::findExistingFile(std::string(name));
    if (!found.empty()) return found;
    const char separator = platform::directoryListSeparator();
    std::size_t start = 0;
    // A separator at the very end adds no empty element: "A;" with ';' as separator gives only
    // "A".
    while (start < directoryList.size()) {
        std::size_t end = directoryList.find(separator, start);
        // For the last element end is npos, and substr stops at the end of the list.
        std::string_view element = directoryList.substr(start, end - start);
        found = platform::findExistingFile(platform::joinListElement(element, name));
        if (!found.empty()) return found;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return "";
}

FoundDataFile findDataFile(std::string_view name) {
    std::string path = searchedPath(name, currentDirectoryList());
    if (path.empty()) path = searchedPath(name, directoryListOf("PATH"));
    if (path.empty()) path = searchedPath(name, directoryListOf("EVL"));
    return {!path.empty(), path};
}

}  // namespace callers
