#include "options/exclusions.h"

#include "platform/process.h"

namespace options {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t ReadAtOnce = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

const char* const TooLarge = "larger than 1 MiB, too large for a list of names";

// The whole list, a block at a time, so that a break stops the reading at
// once; a list that grows past its limit while it is read is refused too.
// Why it could not be read, or nothing.
std::optional<std::string> readList(platform::DataFile list, std::string& text) {
    std::int64_t size = 0;
    if (platform::FileResult sized = platform::dataFileSize(list, size); !sized) return sized.reason;
    if (size > MostExclusionFileBytes) return TooLarge;
    std::vector<std::uint8_t> block(ReadAtOnce);
    while (true) {
        std::size_t got = 0;
        platform::FileResult read = platform::readDataFileAt(list, static_cast<std::int64_t>(text.size()), block, got);
        if (platform::stopPending()) return "broken off";
        if (!read) return read.reason;
        if (got == 0) return std::nullopt;
        text.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (static_cast<std::int64_t>(text.size()) > MostExclusionFileBytes) return TooLarge;
    }
}

}  // namespace

void addExclusions(ExclusionList& list, std::string_view fileText) {
    if (fileText.starts_with(ByteOrderMark)) fileText.remove_prefix(ByteOrderMark.size());
    while (!fileText.empty()) {
        std::size_t end = fileText.find_first_of("\r\n");
        std::string_view name = trimmed(fileText.substr(0, end));
        if (!name.empty() && name.front() != ';') list.names.insert(platform::asciiLowerCase(name));
        if (end == std::string_view::npos) break;
        bool crLf = fileText[end] == '\r' && end + 1 < fileText.size() && fileText[end + 1] == '\n';
        fileText.remove_prefix(end + (crLf ? 2 : 1));
    }
}

bool listsName(const ExclusionList& list, std::string_view name) {
    return list.names.contains(platform::asciiLowerCase(name));
}

std::optional<UnreadList> readExclusionFiles(const std::vector<std::string>& files, ExclusionList& list) {
    for (const std::string& file : files) {
        platform::DataFile opened;
        if (platform::FileResult result = platform::openSysopFile(file, opened); !result)
            return UnreadList{file, result.reason};
        list.files.push_back(opened);
        std::string text;
        if (std::optional<std::string> problem = readList(opened, text)) return UnreadList{file, *problem};
        addExclusions(list, text);
    }
    return std::nullopt;
}

std::string unreadListWords(const UnreadList& unread) {
    return "cannot read the exclusion file " + unread.file + ": " + unread.reason;
}

platform::FileResult closeExclusionFiles(ExclusionList& list) {
    platform::FileResult result;
    for (platform::DataFile file : list.files)
        if (platform::FileResult closed = platform::closeDataFile(file); !closed && result) result = closed;
    list.files.clear();
    return result;
}

}  // namespace options
