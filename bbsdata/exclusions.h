// The users a sysop leaves out of the bulletins (--exclude): the sysop and
// co-sysops, a test account. The files list one name a line.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bbsdata {

struct ExclusionList {
    std::unordered_set<std::string> names;  // in lower case: names are matched without case
};

// Lines of CP437 text, ended by CR LF or LF; blanks at either end of a line
// are ignored, and so are empty lines and lines beginning with ";".
void addExclusions(ExclusionList& list, std::string_view fileText);

bool isExcluded(const ExclusionList& list, std::string_view name);

// Every file given with --exclude. One that cannot be read ends the program
// with a line naming the file and the system's reason, and exit code 1,
// before anything else happens.
ExclusionList readExclusionFiles(std::string_view programName, const std::vector<std::string>& files);

}  // namespace bbsdata
