// Both footers from any BBS.DAT record and any users' totals.
#include <cstdint>
#include <string>
#include <vector>

#include "callers/bulletin_footer.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_display.h"
#include "toplist/bulletin_lines.h"

// Splits the input into one statistics record and the user records after it, then builds both
// programs' footers from them. Input shorter than the statistics record is filled up with zeros
// and brings no users, so even empty input gives two footers to check. A tail too short for a
// whole user is left out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> record(bbsdata::BbsStatsRecordSize, 0);
    for (std::size_t i = 0; i < size && i < record.size(); ++i) record[i] = data[i];
    bbsdata::BbsStatsRecord stats = bbsdata::decodeBbsStatsRecord(record);

    // The users' records follow the statistics record, as many as there are.
    callers::AllTimeTotals callersTotals;
    toplist::TransferTotals topListTotals;
    std::vector<std::uint8_t> userBytes(bbsdata::UserRecordSize);
    for (std::size_t at = record.size(); at + userBytes.size() <= size; at += userBytes.size()) {
        userBytes.assign(data + at, data + at + userBytes.size());
        std::int32_t uploadBytes = bbsdata::readI32(userBytes, bbsdata::user::UploadBytes);
        std::int32_t downloadBytes = bbsdata::readI32(userBytes, bbsdata::user::DownloadBytes);
        // The two totals round differently: two users of 1500000 bytes give 1 + 1 = 2 megabytes
        // here, while the top list's total keeps all 3000000 bytes.
        callersTotals.uploadMegabytes += uploadBytes / 1000000;
        callersTotals.downloadMegabytes += downloadBytes / 1000000;
        topListTotals.uploadBytes += uploadBytes;
        topListTotals.downloadBytes += downloadBytes;
    }
    std::string callersFooter = callers::footerBeforeTotals(stats) + callers::footerFromTotals(stats, callersTotals);
    std::string topListFooter = toplist::footerBeforeTotals(stats) + toplist::footerFromTotals(topListTotals);
    for (const std::string* footer : {&callersFooter, &topListFooter}) {
        fuzzchecks::requireOnlyOwnControlBytes(*footer);
        fuzzchecks::require(fuzzdisplay::showsWithoutProblems(*footer));
    }
    return 0;
}
