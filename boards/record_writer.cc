/*
 * Builds fixed-size binary records as strings and saves byte strings to disk. Each encoder starts
 * with a record filled with the filler byte, then overwrites the known fields at offsets taken
 * from bbsdata, so bytes no field covers still show the filler. Records carry no separator, so a
 * caller makes a multi-record file by concatenating them before calling writeFile.
 */
#include "boards/record_writer.h"

#include <fstream>

#include "bbsdata/records.h"

namespace recordwriter {
namespace {

// Stores a length byte followed by the characters. fieldWidth counts the length byte and must be
// at least 1: a width of 9 holds "12:00:00" exactly, and longer text is cut silently. Bytes after
// a shorter text keep the filler.
void putText(std::string& record, std::size_t offset, std::size_t fieldWidth, std::string_view text) {
    std::size_t length = std::min(text.size(), fieldWidth - 1);
    record[offset] = static_cast<char>(length);
    // Replaces as many characters as it inserts, so the record keeps its size and later offsets
    // stay valid.
    record.replace(offset + 1, length, text.substr(0, length));
}

void putI16(std::string& record, std::size_t offset, std::int16_t value) {
    // Shifting the unsigned pattern keeps negatives exact: -2 becomes 0xFFFE, stored as FE FF.
    auto pattern = static_cast<std::uint16_t>(value);
    record[offset] = static_cast<char>(pattern & 0xFF);
    record[offset + 1] = static_cast<char>(pattern >> 8);
}

void putI32(std::string& record, std::size_t offset, std::int32_t value) {
    auto pattern = static_cast<std::uint32_t>(value);
    // Lowest byte first: 1000 is 0x3E8, stored as E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        record[offset + static_cast<std::size_t>(i)] = static_cast<char>((pattern >> (8 * i)) & 0xFF);
}

}  // namespace

std::string encodeLastCall(const LastCall& call, char filler) {
    using namespace bbsdata::lastcall;
    std::string record(bbsdata::LastCallRecordSize, filler);
    setByte(record, Node, call.node);
    putText(record, Alias, AliasBytes, call.alias);
    putText(record, City, CityBytes, call.city);
    putText(record, LoginTime, LoginTimeBytes, call.loginTime);
    putText(record, Baud, BaudBytes, call.baud);
    putI16(record, NewUser, call.newUser);
    setByte(record, FlagDownload, call.flagDownload);
    setByte(record, FlagUpload, call.flagUpload);
    setByte(record, FlagPostMsg, call.flagPostMsg);
    setByte(record, FlagReadMsg, call.flagReadMsg);
    setByte(record, FlagWanted, call.flagWanted);
    setByte(record, FlagLostCarrier, call.flagLostCarrier);
    setByte(record, FlagHackPassword, call.flagHackPassword);
    putI32(record, CallDownloadBytes, call.callDownloadBytes);
    putI32(record, CallUploadBytes, call.callUploadBytes);
    return record;
}

std::string encodeUser(const User& user, char filler) {
    using namespace bbsdata::user;
    std::string record(bbsdata::UserRecordSize, filler);
    putText(record, Name, NameBytes, user.name);
    putText(record, City, CityBytes, user.city);
    putI32(record, UploadBytes, user.uploadBytes);
    putI32(record, DownloadBytes, user.downloadBytes);
    return record;
}

std::string encodeBbsStats(const BbsStats& stats, char filler) {
    using namespace bbsdata::bbsstats;
    std::string record(bbsdata::BbsStatsRecordSize, filler);
    putI16(record, CallsToday, stats.callsToday);
    putI32(record, DownloadBytesToday, stats.downloadBytesToday);
    putI32(record, UploadBytesToday, stats.uploadBytesToday);
    putI32(record, TotalCalls, stats.totalCalls);
    return record;
}

std::string encodeConfig(char filler) { return std::string(bbsdata::ConfigRecordSize, filler); }

void setByte(std::string& record, std::size_t offset, std::uint8_t value) { record[offset] = static_cast<char>(value); }

bool writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so a late write error still reaches the result below; a
    // failed open also yields false.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace recordwriter
