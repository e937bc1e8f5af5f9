/*
 * Reads the sysop's exclusion files into one set of names and answers whether a user is in it.
 * readExclusionFiles opens each file, reads it whole with readList and passes the text to
 * addExclusions; a failure on the way ends the program through endUnread. Names are lowered the
 * same way when stored and when looked up, so both sides must keep using the same function. The
 * files stay open until closeExclusionFiles.
 */
#include "bbsdata/exclusions.h"


#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace bbsdata {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t ReadAtOnce = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

[[noreturn]] void endUnread(std::string_view programName, const std::string& file, std::string_view reason) {
    // Control bytes in the path are escaped, so that an odd file name cannot disturb the terminal.
    platform::writeStandardError(std::string(programName) + ": cannot read the exclusion file " +
                                 platform::withControlBytesEscaped(file) + ": " + std::string(reason) + "\n");
    platform::endProgram(platform::ExitFailure);
}

// The whole list, a block at a time, so that a break is answered at once;
// a list that grows past its limit while it is read is refused as well.
std::string readList(std::string_view programName, const std::string& file, platform::DataFile list) {
    constexpr std::string_view TooLarge = "larger than 1 MiB, too large for a list of names";
    // Exactly 1 MiB is still accepted. This check spares reading a file already too large; the one
    // in the loop catches growth, at most one block past the limit.
    if (platform::dataFileSize(list) > MostExclusionFileBytes) endUnread(programName, file, TooLarge);
    std::vector<std::uint8_t> block(ReadAtOnce);
    std::string text;
    while (true) {
        // The text gathered so far is also the next offset, so a short read simply continues where
        // it ended; only 0 bytes mean the end.
        std::int64_t got = platform::readDataFileAt(list, static_cast<std::int64_t>(text.size()), block);
        platform::answerPendingBreak();
        if (got < 0) endUnread(programName, file, "the file could not be read");
        if (got == 0) return text;
        text.append(block.begin(), block.begin() + got);
        if (static_cast<std::int64_t>(text.size()) > MostExclusionFileBytes) endUnread(programName, file, TooLarge);
    }
}

}  // namespace

void addExclusions(ExclusionList& list, std::string_view fileText) {
    if (fileText.starts_with(ByteOrderMark)) fileText.remove_prefix(ByteOrderMark.size());
    while (!fileText.empty()) {
        std::size_t end = fileText.find_first_of("\r\n");
        std::string_view name = trimmed(fileText.substr(0, end));
        // The ";" is looked for after trimming, so an indented one also starts a comment. A name
        // listed twice is kept once.
        if (!name.empty() && name.front() != ';') list.names.insert(platform::asciiLowerCase(name));
        // The last line needs no line end: its name has been added by now.
        if (end == std::string_view::npos) break;
        bool crLf = fileText[end] == '\r' && end + 1 < fileText.size() && fileText[end + 1] == '\n';
        fileText.remove_prefix(end + (crLf ? 2 : 1));
    }
}

bool isExcluded(const ExclusionList& list, std::string_view name) {
    // The test for an empty set saves lowering each name when nothing is excluded. The name is not
    // trimmed here, unlike those in the lists.
    return !list.names.empty() && list.names.contains(platform::asciiLowerCase(name));
}

ExclusionList readExclusionFiles(std::string_view programName, const std::vector<std::string>& files) {
    ExclusionList list;
    for (const std::string& file : files) {
        platform::SysopFileOpening opening = platform::openSysopFile(file);
        if (!opening.reason.empty()) endUnread(programName, file, opening.reason);
        list.files.push_back(opening.file);
        addExclusions(list, readList(programName, file, opening.file));
    }
    return list;
}

void closeExclusionFiles(ExclusionList& list) {
    for (platform::DataFile file : list.files) platform::closeDataFile(file);
    // Emptied so that a second call closes nothing twice. Close the bulletins first: closeBulletin
    // still takes the identities of these files.
    list.files.clear();
}

}  // namespace bbsdata
