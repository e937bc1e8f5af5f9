/*
 * Reads lists of names from files and answers whether a name is on one of them. readExclusionFiles
 * opens each file, reads it whole and passes the text to addExclusions, which cuts it into lines
 * and enters each new name in the hash table that listsName searches. The table holds only places
 * in the vector of names, so it can grow without moving a string. The files stay open until
 * closeExclusionFiles is called.
 */
#include "options/exclusions.h"

#include <algorithm>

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

// Changes A to Z alone; other bytes, such as CP437 accented letters, must match exactly. It must
// agree with platform::asciiLowerCase, which makes the kept names.
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the bytes in lower case.
std::uint64_t hashWithoutCase(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(lowerCase(c))) * 0x100000001b3;
    return hash;
}

// `kept`, in lower case, is `name` whatever its case.
bool isNameWithoutCase(std::string_view kept, std::string_view name) {
    if (kept.size() != name.size()) return false;
    for (std::size_t at = 0; at < name.size(); ++at)
        if (kept[at] != lowerCase(name[at])) return false;
    return true;
}

// The slot that points to `name`, or the empty one where it belongs.
std::size_t slotOf(const ExclusionList& list, std::string_view name) {
    // The size is a power of two, so the mask stands in for a remainder: 64 slots give 63. The
    // table must have slots, and the search ends because at least half of them are empty.
    std::size_t mask = list.slots.size() - 1;
    for (std::size_t slot = hashWithoutCase(name) & mask;; slot = (slot + 1) & mask)
        if (list.slots[slot] == 0 || isNameWithoutCase(list.names[list.slots[slot] - 1], name)) return slot;
}

// A table twice as large for the names kept, when they fill half of it.
void makeRoomForOneMoreName(ExclusionList& list) {
    // 64 slots hold 32 names: for the 33rd, 33 * 2 = 66 is more than 64, and the table grows to
    // 128. All names are then entered afresh, since their slots depend on the size.
    if ((list.names.size() + 1) * 2 <= list.slots.size()) return;
    list.slots.assign(std::max<std::size_t>(64, list.slots.size() * 2), 0);
    for (std::size_t at = 0; at < list.names.size(); ++at)
        list.slots[slotOf(list, list.names[at])] = static_cast<std::uint32_t>(at + 1);
}

void addName(ExclusionList& list, std::string_view name) {
    makeRoomForOneMoreName(list);
    // Sought only after the table may have grown, which moves the slots.
    std::size_t slot = slotOf(list, name);
    if (list.slots[slot] != 0) return;
    list.names.push_back(platform::asciiLowerCase(name));
    // After push_back the size is 1 + the new name's place, just what a slot holds.
    list.slots[slot] = static_cast<std::uint32_t>(list.names.size());
}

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
        // Each read starts where the text so far ends, so a short read is simply carried on; a
        // read of no bytes is the end of the list.
        platform::FileResult read = platform::readDataFileAt(list, static_cast<std::int64_t>(text.size()), block, got);
        // Asked before the result, so that a break is told as one even when the read failed too.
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
        // Blanks are cut first, so an indented ";" also begins a comment.
        if (!name.empty() && name.front() != ';') addName(list, name);
        if (end == std::string_view::npos) break;
        bool crLf = fileText[end] == '\r' && end + 1 < fileText.size() && fileText[end + 1] == '\n';
        fileText.remove_prefix(end + (crLf ? 2 : 1));
    }
}

bool listsName(const ExclusionList& list, std::string_view name) {
    // slotOf would search without end in a table of no slots, so that case is answered first.
    return !list.slots.empty() && list.slots[slotOf(list, name)] != 0;
}

std::optional<UnreadList> readExclusionFiles(const std::vector<std::string>& files, ExclusionList& list) {
    for (const std::string& file : files) {
        platform::DataFile opened;
        if (platform::FileResult result = platform::openSysopFile(file, opened); !result)
            return UnreadList{file, result.reason};
        // Kept before the reading starts, so that closeExclusionFiles also closes a file whose
        // reading fails. The files and names of earlier lists stay in place then.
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
    // Goes on after a failure so that no file is left out; the first failure is the one returned.
    for (platform::DataFile file : list.files)
        if (platform::FileResult closed = platform::closeDataFile(file); !closed && result) result = closed;
    list.files.clear();
    return result;
}

}  // namespace options
