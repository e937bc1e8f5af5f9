/*
 * Turns the raw bytes of one fixed-size record into a struct, reading each field at its named
 * offset from records.h; the texts become strings of the struct's own, and no state is kept
 * between calls.
 */
#include "bbsdata/records.h"

#include <cassert>

namespace bbsdata {

LastCallRecord decodeLastCallRecord(RecordBytes bytes) {
    // The last field starts at 160 and takes 4 bytes, so exactly 164 bytes cover every read below.
    assert(bytes.size() == LastCallRecordSize);
    using namespace lastcall;
    LastCallRecord record;
    record.node = readU8(bytes, Node);
    record.alias = readText(bytes, Alias);
    record.city = readText(bytes, City);
    record.loginTime = readText(bytes, LoginTime);
    record.baud = readText(bytes, Baud);
    // A signed 16-bit number in bytes 138 and 139, unlike the one-byte flags after it.
    record.newUser = readI16(bytes, NewUser);
    record.flagDownload = readFlag(bytes, FlagDownload);
    record.flagUpload = readFlag(bytes, FlagUpload);
    record.flagPostMsg = readFlag(bytes, FlagPostMsg);
    record.flagReadMsg = readFlag(bytes, FlagReadMsg);
    record.flagWanted = readFlag(bytes, FlagWanted);
    record.flagLostCarrier = readFlag(bytes, FlagLostCarrier);
    record.flagHackPassword = readFlag(bytes, FlagHackPassword);
    record.callDownloadBytes = readI32(bytes, CallDownloadBytes);
    record.callUploadBytes = readI32(bytes, CallUploadBytes);
    return record;
}

BbsStatsRecord decodeBbsStatsRecord(RecordBytes bytes) {
    // The 94 unused bytes at the end count towards the size, though nothing reads them.
    assert(bytes.size() == BbsStatsRecordSize);
    BbsStatsRecord record;
    record.callsToday = readI16(bytes, bbsstats::CallsToday);
    record.downloadBytesToday = readI32(bytes, bbsstats::DownloadBytesToday);
    record.uploadBytesToday = readI32(bytes, bbsstats::UploadBytesToday);
    record.totalCalls = readI32(bytes, bbsstats::TotalCalls);
    return record;
}

}  // namespace bbsdata
