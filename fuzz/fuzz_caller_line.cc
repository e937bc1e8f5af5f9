// A caller line from any LASTCALL.DAT record: one line, only the program's
// own control sequences, and nothing the display does not understand.
#include <cstdint>
#include <string>
#include <vector>

#include "callers/caller_lines.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_display.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> record(bbsdata::LastCallRecordSize, 0);
    for (std::size_t i = 0; i < size && i < record.size(); ++i) record[i] = data[i];
    int lineNumber = size > record.size() ? data[record.size()] % 16 : 1;
    std::string line = callers::callerLine(bbsdata::decodeLastCallRecord(record), lineNumber);
    fuzzchecks::require(line.size() >= 2 && line.find("\r\n") == line.size() - 2);
    fuzzchecks::requireOnlyOwnControlBytes(line);
    fuzzchecks::require(fuzzdisplay::showsWithoutProblems(line));
    return 0;
}
