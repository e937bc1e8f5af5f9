// The users of USERS.DAT ranked by the variant's transfer field, largest
// first. Only each user's key and record number are kept; a ranked user's
// record is read again from the file when the rank lines are written.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"
#include "options/exclusions.h"
#include "platform/table_memory.h"
#include "toplist/bulletin_lines.h"
#include "toplist/variant.h"

namespace toplist {

struct RankEntry {
    std::int32_t key = 0;
    std::uint32_t recordNumber = 0;  // from 1, the user's place in USERS.DAT
};
static_assert(sizeof(RankEntry) == 8, "eight bytes per user, whatever the size of the board");

using Ranking = platform::Table<RankEntry>;

// The records from the current position on, counted from the file's size;
// a partial record at the end takes the I/O-error stop (100), and more
// records than a RankEntry can number, too many to handle, the stop with
// 203.
std::uint32_t countUsers(bbsdata::RecordFile& users);

// Opens USERS.DAT anew and reads the key of each of its first `userCount`
// records, in file order; the `excluded` users get no entry and no rank.
Ranking readRankKeys(bbsdata::RecordFile& users, std::uint32_t userCount, TransferField rankingField,
                     const options::ExclusionList& excluded);

// Keys in non-increasing order; ties keep the order they come in (from
// readRankKeys, their file order), and negative keys come after zero. Takes
// a second table of the ranking's size while it sorts, unless every key is
// alike. A user break is answered as it sorts.
void sortRanking(Ranking& ranking);

// The users of ranks 1 to `rankCount`, in rank order. Their records are read
// in file order, so that each block that holds ranked users is read once.
platform::Table<RankedUser> fetchRankedUsers(bbsdata::RecordFile& users, const Ranking& ranking,
                                             std::uint32_t rankCount, std::uint32_t userCount,
                                             const TopListVariant& variant);

}  // namespace toplist
