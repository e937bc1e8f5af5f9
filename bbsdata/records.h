// The records of the BBS's data files. Every file is a plain sequence of
// fixed-size records with no header; record n (from 1) occupies bytes
// (n-1)*size to n*size-1. Integers are little-endian: 8-bit unsigned, 16 and
// 32-bit signed. A text is a length byte and that many CP437 bytes. A flag is
// set only when its byte holds exactly 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/byte_reader.h"

namespace bbsdata {

// LASTCALL.DAT, one record per call, the newest last.
//   0   u8     node           72  text[9]  loginTime     140..144 flags
//   1   text[31] alias        81  9 bytes  unused          D U P R W
//   32  text[40] city         90  text[48] baud          145 5 bytes unused
//   138 i16    newUser        150 flag LostCarrier  151 flag HackPassword
//   152 4 bytes unused        156 i32 callDownloadBytes  160 i32 callUploadBytes
constexpr std::size_t LastCallRecordSize = 164;
struct LastCallRecord {
    std::uint8_t node = 0;
    std::string alias;
    std::string city;
    std::string loginTime;
    std::string baud;
    std::int16_t newUser = 0;
    bool flagDownload = false;
    bool flagUpload = false;
    bool flagPostMsg = false;
    bool flagReadMsg = false;
    bool flagWanted = false;
    bool flagLostCarrier = false;
    bool flagHackPassword = false;
    std::int32_t callDownloadBytes = 0;
    std::int32_t callUploadBytes = 0;
};
namespace lastcall {
constexpr std::size_t Node = 0, Alias = 1, City = 32, LoginTime = 72, Baud = 90, NewUser = 138, FlagDownload = 140,
                      FlagUpload = 141, FlagPostMsg = 142, FlagReadMsg = 143, FlagWanted = 144, FlagLostCarrier = 150,
                      FlagHackPassword = 151, CallDownloadBytes = 156, CallUploadBytes = 160;
// The bytes of each text field: its length byte and its room.
constexpr std::size_t AliasBytes = 31, CityBytes = 40, LoginTimeBytes = 9, BaudBytes = 48;
static_assert(Alias + AliasBytes == City && City + CityBytes == LoginTime && LoginTime + LoginTimeBytes + 9 == Baud &&
              Baud + BaudBytes == NewUser);
static_assert(CallUploadBytes + 4 == LastCallRecordSize);
}  // namespace lastcall

// USERS.DAT, one record per user; every record counts. Its fields are read
// where they are used, straight from the record's bytes.
//   0 text[31] name   31 text[136] city   167 i32 uploadBytes
//   171 i32 downloadBytes   175 189 bytes unused
constexpr std::size_t UserRecordSize = 364;
namespace user {
constexpr std::size_t Name = 0, City = 31, UploadBytes = 167, DownloadBytes = 171, Unused = 175;
constexpr std::size_t NameBytes = 31, CityBytes = 136;
static_assert(Name + NameBytes == City && City + CityBytes == UploadBytes);
static_assert(Unused + 189 == UserRecordSize);
}  // namespace user

// CONFIG.CF0: its first record must be there; nothing of it is used.
constexpr std::size_t ConfigRecordSize = 3576;

// BBS.DAT, the first record only.
//   0 9 unused   9 i16 callsToday   11 6 unused   17 i32 downloadBytesToday
//   21 i32 uploadBytesToday   25 118 unused   143 i32 totalCalls   147 94 unused
constexpr std::size_t BbsStatsRecordSize = 241;
struct BbsStatsRecord {
    std::int16_t callsToday = 0;
    std::int32_t downloadBytesToday = 0;
    std::int32_t uploadBytesToday = 0;
    std::int32_t totalCalls = 0;
};
namespace bbsstats {
constexpr std::size_t CallsToday = 9, DownloadBytesToday = 17, UploadBytesToday = 21, TotalCalls = 143, Unused = 147;
static_assert(Unused + 94 == BbsStatsRecordSize);
}  // namespace bbsstats

// Each takes exactly its record size in bytes.
LastCallRecord decodeLastCallRecord(RecordBytes bytes);
BbsStatsRecord decodeBbsStatsRecord(RecordBytes bytes);

}  // namespace bbsdata
