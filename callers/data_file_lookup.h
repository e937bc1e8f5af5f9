// Where callers finds its data files: the current directory, then every
// directory of PATH, then every directory of EVL; the first file found wins.
// Paths and lists are taken whole, however long: the path found is the one
// opened, re-opened and shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace callers {

struct FoundDataFile {
    bool found = false;
    std::string path;  // the bare name when found in the current directory
};

FoundDataFile findDataFile(std::string_view name);
// The places findDataFile looks, in its order, each once: the bare name,
// then the name in each directory of PATH and of EVL.
std::vector<std::string> placesLookedAt(std::string_view name);

// The bare name, then each element of `directoryList` joined to the name;
// the first that names an existing file, or the empty text.
std::string searchDirList(std::string_view name, std::string_view directoryList);

}  // namespace callers
