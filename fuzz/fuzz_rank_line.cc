// A rank line of both top lists from any USERS.DAT record.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_display.h"
#include "toplist/bulletin_lines.h"
#include "toplist/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> record(bbsdata::UserRecordSize, 0);
    // Input shorter than a record leaves the remaining bytes zero, and input beyond it is not
    // copied.
    for (std::size_t i = 0; i < size && i < record.size(); ++i) record[i] = data[i];
    // The byte after the record picks the rank: 0 gives 1, and 255 gives 255 * 97 + 1 = 24736, so
    // ranks of one to five digits are tried.
    std::uint32_t rank = size > record.size() ? data[record.size()] * 97u + 1 : 1;
    for (const toplist::TopListVariant* variant : {&toplist::UploadsVariant, &toplist::DownloadsVariant}) {
        std::string line;
        toplist::appendRankLine(line, rank, toplist::rankedUserOf(*variant, record));
        // The first line end found must be the last two bytes, so none can stand inside the line.
        fuzzchecks::require(line.find("\r\n") == line.size() - 2);
        fuzzchecks::requireOnlyOwnControlBytes(line);
        fuzzchecks::require(fuzzdisplay::showsWithoutProblems(line));
    }
    return 0;
}
