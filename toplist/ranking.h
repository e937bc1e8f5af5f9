// The users of USERS.DAT ranked by the variant's transfer field, largest
// first, ties in file order, as the exchange sort of the DOS program left
// them. The ranks are chosen in the one pass that reads the keys: only the
// users the bulletin shows are kept, so that memory grows with the count of
// ranks and not with the users. The same pass sums every user's totals for
// the footer.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"
#include "options/exclusions.h"
#include "platform/files.h"
#include "platform/table_memory.h"
#include "toplist/bulletin_lines.h"
#include "toplist/variant.h"

namespace toplist {

struct RankEntry {
    std::int32_t key = 0;
    std::uint32_t recordNumber = 0;  // from 1, the user's place in USERS.DAT
};
static_assert(sizeof(RankEntry) == 8, "eight bytes per user ranked, whatever the size of the board");

using Ranking = platform::Table<RankEntry>;

// The records from the current position on, counted from the file's size;
// a partial record at the end takes the I/O-error stop (100), and more
// records than a RankEntry can number, too many to handle, the stop with
// 203.
std::uint32_t countUsers(bbsdata::RecordFile& users);

// What the pass over the keys found.
struct KeysPass {
    // The users chosen, at most the count of ranks asked for; in rank order
    // once sorted (sortRanking).
    Ranking ranking;
    // When every user may be shown (the count of ranks reaches the users),
    // what each user's line shows, by record number from 1; empty otherwise.
    platform::Table<RankedUser> lines;
    TransferTotals totals;       // of every record read, users left out too
    platform::FileStamp stamp;   // USERS.DAT as the pass found it
    bool readWholeFile = false;  // the records read were all the file held when the pass began
};

// Opens USERS.DAT anew and reads its first `userCount` records in file
// order, choosing the `rankCount` users that rank first; the `excluded`
// users take no rank. A record missing from the file takes the stop (100).
KeysPass readRankKeys(bbsdata::RecordFile& users, std::uint32_t userCount, const TopListVariant& variant,
                      std::uint32_t rankCount, const options::ExclusionList& excluded);

// Keys in non-increasing order; ties keep the order they come in (from
// readRankKeys, their file order), and negative keys come after zero. Takes
// a second table of the ranking's size while it sorts, unless every key is
// alike. A user break is answered as it sorts.
void sortRanking(Ranking& ranking);

// What the ranked users' lines show, in rank order: line r for rank r + 1.
struct RankedLines {
    platform::Table<RankedUser> lines;
    bool byRecordNumber = false;  // the keys pass's own lines, by record number instead
};
const RankedUser& lineOfRank(const RankedLines& lines, const Ranking& ranking, std::size_t rankIndex);

// Opens USERS.DAT anew for the ranked users. While it is still the file the
// keys pass read whole, unchanged since, the pass's own lines serve;
// otherwise the ranked users' records are read again as they stand now, in
// file order, so that each block that holds ranked users is read once.
RankedLines fetchRankedUsers(bbsdata::RecordFile& users, KeysPass& keys, const TopListVariant& variant);

// Opens USERS.DAT anew for the footer's totals: the keys pass's while it is
// still the file the pass read whole, unchanged since; otherwise every
// record read again and summed.
TransferTotals allUsersTotals(bbsdata::RecordFile& users, const KeysPass& keys);

}  // namespace toplist
