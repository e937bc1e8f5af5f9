#include "bbsdata/exclusions.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/process.h"

namespace bbsdata {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

}  // namespace

void addExclusions(ExclusionList& list, std::string_view fileText) {
    while (!fileText.empty()) {
        std::size_t end = fileText.find('\n');
        std::string_view name = trimmed(fileText.substr(0, end));
        if (!name.empty() && name.front() != ';') list.names.insert(platform::asciiLowerCase(name));
        fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
    }
}

bool isExcluded(const ExclusionList& list, std::string_view name) {
    return !list.names.empty() && list.names.contains(platform::asciiLowerCase(name));
}

ExclusionList readExclusionFiles(std::string_view programName, const std::vector<std::string>& files) {
    ExclusionList list;
    for (const std::string& file : files) {
        std::string text;
        std::string reason;
        if (!platform::readWholeFile(file, text, reason)) {
            platform::writeStandardError(std::string(programName) + ": cannot read the exclusion file " + file + ": " +
                                         reason + "\n");
            platform::endProgram(platform::ExitFailure);
        }
        addExclusions(list, text);
    }
    return list;
}

}  // namespace bbsdata
