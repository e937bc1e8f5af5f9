// Writes BBS data records field by field, as the BBS software would: for the
// tests' fixtures and the sample BBS. Every byte of a record has a name here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace recordwriter {

struct LastCall {
    std::uint8_t node = 1;
    std::string alias;
    std::string city;
    std::string loginTime;
    std::string baud;
    std::int16_t newUser = 0;
    // Flag bytes as stored: 1 is set, any other value is not.
    std::uint8_t flagDownload = 0;
    std::uint8_t flagUpload = 0;
    std::uint8_t flagPostMsg = 0;
    std::uint8_t flagReadMsg = 0;
    std::uint8_t flagWanted = 0;
    std::uint8_t flagLostCarrier = 0;
    std::uint8_t flagHackPassword = 0;
    std::int32_t callDownloadBytes = 0;
    std::int32_t callUploadBytes = 0;
};

struct User {
    std::string name;
    std::string city;
    std::int32_t uploadBytes = 0;
    std::int32_t downloadBytes = 0;
};

struct BbsStats {
    std::int16_t callsToday = 0;
    std::int32_t downloadBytesToday = 0;
    std::int32_t uploadBytesToday = 0;
    std::int32_t totalCalls = 0;
};

// Each returns exactly one record's bytes. A text longer than its field's
// capacity is cut to it; the unused ranges hold `filler`.
std::string encodeLastCall(const LastCall& call, char filler = '\0');
std::string encodeUser(const User& user, char filler = '\0');
std::string encodeBbsStats(const BbsStats& stats, char filler = '\0');
std::string encodeConfig(char filler = '\0');

// For hostile records: a length byte written as it stands.
void setByte(std::string& record, std::size_t offset, std::uint8_t value);

bool writeFile(const std::string& path, std::string_view bytes);

}  // namespace recordwriter
