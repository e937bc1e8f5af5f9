// The users a sysop leaves out of the bulletins (--exclude): the sysop and
// co-sysops, a test account. The files list one name a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace options {

// A list longer than this is no list of names: most likely the wrong file.
constexpr std::int64_t MostExclusionFileBytes = 1024 * 1024;

// The names of every list, each once, found by a table of open addressing:
// a name is looked for with one hash of its bytes taken without case and a
// look at a slot or two, and no text of its own.
struct ExclusionList {
    std::vector<std::string> names;  // in lower case: names are matched without case
    // 0 for an empty slot, or 1 + the name's place in `names`; a power of two
    // of them, at most half taken.
    std::vector<std::uint32_t> slots;
    // The lists themselves, held open for the run: like the data files they
    // are read, and no bulletin may ever replace one.
    std::vector<platform::DataFile> files;
};

// Lines of CP437 text, ended by LF, CR LF or a lone CR; a UTF-8 byte-order
// mark at the start is passed over. Blanks at either end of a line are
// ignored, and so are empty lines and lines beginning with ";".
void addExclusions(ExclusionList& list, std::string_view fileText);

// Whether a list holds `name`, whatever its case.
bool listsName(const ExclusionList& list, std::string_view name);
// Asked for every call the walk lists and every user a top list ranks:
// without lists it costs no call.
inline bool isExcluded(const ExclusionList& list, std::string_view name) {
    return !list.names.empty() && listsName(list, name);
}

// A list that could not be read, and why, in the system's words or its own.
struct UnreadList {
    std::string file;
    std::string reason;
};

// Every file given with --exclude, into `list`. The first that cannot be
// read (missing, a FIFO, a device, a file of more than
// MostExclusionFileBytes) is the one told; so is the one being read when a
// user break comes, which the caller answers.
std::optional<UnreadList> readExclusionFiles(const std::vector<std::string>& files, ExclusionList& list);

// The words that name a list that cannot be read, and why.
std::string unreadListWords(const UnreadList& unread);

platform::FileResult closeExclusionFiles(ExclusionList& list);

}  // namespace options
