// The users a sysop leaves out of the bulletins (--exclude): the sysop and
// co-sysops, a test account. The files list one name a line.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.h"

namespace bbsdata {

// A list longer than this is no list of names: most likely the wrong file.
constexpr std::int64_t MostExclusionFileBytes = 1024 * 1024;

struct ExclusionList {
    std::unordered_set<std::string> names;  // in lower case: names are matched without case
    // The lists themselves, held open for the run: like the data files they
    // are read, and no bulletin may ever replace one.
    std::vector<platform::DataFile> files;
};

// Lines of CP437 text, ended by LF, CR LF or a lone CR; a UTF-8 byte-order
// mark at the start is passed over. Blanks at either end of a line are
// ignored, and so are empty lines and lines beginning with ";".
void addExclusions(ExclusionList& list, std::string_view fileText);

bool isExcluded(const ExclusionList& list, std::string_view name);

// Every file given with --exclude. One that cannot be read ends the program
// with a line naming the file and the reason, and exit code 1, before
// anything else happens; so does a FIFO, a device or a file of more than
// MostExclusionFileBytes. Ctrl-C while they are read ends the run (255).
ExclusionList readExclusionFiles(std::string_view programName, const std::vector<std::string>& files);

void closeExclusionFiles(ExclusionList& list);

}  // namespace bbsdata
