// The top-list bulletin, every byte of it: a frame 79 columns wide around
// the column titles and one line per ranked user, then today's and all
// users' megabytes. Every line ends with CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/record_file.h"
#include "toplist/variant.h"

namespace toplist {

// Screen set-up, an empty line, the top border, the column titles and the
// rule under them.
std::string bulletinOpening(const TopListVariant& variant);

constexpr std::size_t NameWidth = 19;
constexpr std::size_t CityWidth = 23;

// What the rank line of one user shows, and no more: a few dozen bytes,
// whatever the record holds.
struct RankedUser {
    std::array<char, NameWidth> name{};  // as shown: cut or filled with blanks
    std::array<char, CityWidth> city{};
    std::int32_t rankingBytes = 0;  // the variant's ranking field, the first byte column
    std::int32_t otherBytes = 0;    // the second byte column
};

// The name and city as their columns show them, bytes that would steer the
// caller's terminal as blanks, and both transfer totals in the variant's
// order.
RankedUser rankedUserOf(const TopListVariant& variant, bbsdata::RecordBytes user);

// One rank line, CR LF included, appended to `lines`: the many lines of a
// big board need no text each. Each byte column is 13 characters: from 0
// up, the digits grouped by threes with "," and right-aligned; a negative
// value gets blanks in the separator places.
void appendRankLine(std::string& lines, std::uint32_t rank, const RankedUser& user);

struct TransferTotals {
    std::int64_t uploadBytes = 0;
    std::int64_t downloadBytes = 0;
};

// Every record of USERS.DAT from the read position to the end, as the pass
// found it; summed in 64 bits so that a busy board's totals do not wrap
// around.
TransferTotals sumTransferTotals(bbsdata::RecordFile& users);

// The closing rule and today's megabytes.
std::string footerBeforeTotals(const bbsdata::BbsStatsRecord& stats);
// All users' megabytes, the bottom border and the colour reset.
std::string footerFromTotals(const TransferTotals& totals);

}  // namespace toplist
