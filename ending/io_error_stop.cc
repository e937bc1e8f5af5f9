#include "ending/io_error_stop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "ending/program_end.h"
#include "platform/dos_errors.h"
#include "platform/process.h"

namespace ending {
namespace {

std::string_view baseName(std::string_view path) {
    std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// FNV-1a, folded to 16 bits: the "segment" of a source file.
std::uint16_t segmentOf(std::string_view fileName) {
    std::uint32_t hash = 2166136261u;
    for (char c : fileName) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

std::string stopPlace(const Where& where) {
    char place[10];
    std::snprintf(place, sizeof place, "%04X:%04X", segmentOf(baseName(where.file)),
                  static_cast<unsigned>(where.line & 0xFFFF));
    return place;
}

std::string ioErrorStopLine(int errorNumber, const Where& where) {
    char line[40];
    std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", errorNumber, stopPlace(where).c_str());
    return line;
}

void ioErrorStop(int errorNumber, std::string_view words, const Where& where) {
    endProgram(errorNumber, ioErrorStopLine(errorNumber, where), words);
}

namespace {

// Memory kept back from the start and given up when memory runs out, so
// that the stop itself can still write the console's log and its line.
constexpr std::size_t ReserveBytes = 256 * 1024;
void* reserve = nullptr;
constexpr Where MemoryStopPlace = Where::current();
// The stop's line, made while memory could be had.
char memoryStopLine[40];
constexpr const char* MemoryStopWords = "not enough memory for the run (a limit on memory, or a board too large)";

// Memory ran out during the stop itself: the line and the words alone, with
// no console, made on the stack.
void stopWithNoMemoryLeft() {
    char words[160];
    std::string_view name = programName();
    int length =
        std::snprintf(words, sizeof words, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), MemoryStopWords);
    platform::exitProcess(platform::dos::HeapOverflow, memoryStopLine,
                          std::string_view(words, static_cast<std::size_t>(std::clamp(length, 0, 159))));
}

// Memory that cannot be had ends the run like a file too large to handle.
void stopForWantOfMemory() {
    std::set_new_handler(stopWithNoMemoryLeft);
    std::free(reserve);
    reserve = nullptr;
    ioErrorStop(platform::dos::HeapOverflow, MemoryStopWords, MemoryStopPlace);
}

}  // namespace

void stopTheRunWhenMemoryRunsOut() {
    std::snprintf(memoryStopLine, sizeof memoryStopLine, "Runtime error %03d at %s.\r\n", platform::dos::HeapOverflow,
                  stopPlace(MemoryStopPlace).c_str());
    std::set_new_handler(stopWithNoMemoryLeft);
    reserve = std::malloc(ReserveBytes);
    if (reserve != nullptr) std::set_new_handler(stopForWantOfMemory);
}

}  // namespace ending
