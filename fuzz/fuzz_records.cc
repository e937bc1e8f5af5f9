// Record decoding from any bytes: every field read inside its record.
#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "fuzz/fuzz_checks.h"

namespace {

// Cuts longer input and fills shorter input with zeros, so a decoder is handed a whole record
// whatever the input's size.
std::vector<std::uint8_t> recordOf(const std::uint8_t* data, std::size_t size, std::size_t recordSize) {
    std::vector<std::uint8_t> record(recordSize, 0);
    for (std::size_t i = 0; i < size && i < recordSize; ++i) record[i] = data[i];
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same input, from its first byte, serves as each of the three kinds of record.
    auto lastCallBytes = recordOf(data, size, bbsdata::LastCallRecordSize);
    bbsdata::LastCallRecord call = bbsdata::decodeLastCallRecord(lastCallBytes);
    fuzzchecks::require(call.alias.size() <= bbsdata::LastCallRecordSize - 2);
    fuzzchecks::require(call.baud.size() <= bbsdata::LastCallRecordSize - bbsdata::lastcall::Baud - 1);

    auto userBytes = recordOf(data, size, bbsdata::UserRecordSize);
    // A text that starts at offset `text` may hold at most the bytes after its first one up to the
    // record's end, whatever the record says.
    for (std::size_t text : {bbsdata::user::Name, bbsdata::user::City})
        fuzzchecks::require(bbsdata::readTextView(userBytes, text).size() <= bbsdata::UserRecordSize - text - 1);

    auto statsBytes = recordOf(data, size, bbsdata::BbsStatsRecordSize);
    // The result is dropped: here only the decoding itself is put to the test.
    bbsdata::decodeBbsStatsRecord(statsBytes);
    return 0;
}
