#include "toplist/ranking.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "ending/user_break.h"

namespace toplist {

std::uint32_t countUsers(bbsdata::RecordFile& users) {
    std::int64_t count = bbsdata::countRecords(users, bbsdata::EmptyFile::HoldsNoRecords);
    if (count > std::numeric_limits<std::uint32_t>::max())
        ending::ioErrorStop(platform::dos::HeapOverflow, "USERS.DAT holds more users than can be ranked");
    return static_cast<std::uint32_t>(count);
}

Ranking readRankKeys(bbsdata::RecordFile& users, std::uint32_t userCount, TransferField rankingField,
                     const options::ExclusionList& excluded) {
    bbsdata::reopen(users);
    Ranking ranking;
    ranking.reserve(userCount);
    for (std::uint32_t index = 0; index < userCount; ++index) {
        bbsdata::RecordBytes user = bbsdata::readRecord(users);
        if (options::isExcluded(excluded, bbsdata::readTextView(user, bbsdata::user::Name))) continue;
        ranking.push_back({bbsdata::readI32(user, rankingField), index + 1});
    }
    return ranking;
}

namespace {

constexpr unsigned DigitBits = 11;
constexpr std::size_t DigitValues = std::size_t{1} << DigitBits;

// The place of a key in the sort, as an unsigned number that is smallest for
// the largest key: the sign bit flipped makes the order of the numbers that
// of the keys, and every bit inverted turns it round.
std::uint32_t sortPlaceOf(std::int32_t key) { return ~(static_cast<std::uint32_t>(key) ^ 0x80000000u); }

std::size_t digitOf(const RankEntry& entry, unsigned shift) {
    return (sortPlaceOf(entry.key) >> shift) & (DigitValues - 1);
}

}  // namespace

void sortRanking(Ranking& ranking) {
    // A radix sort, eleven bits of the key at a time from the lowest (three
    // rounds): stable, so that equal keys keep the order they come in, and as
    // quick for keys in any order as for sorted ones. A round whose bits every
    // key has alike moves nothing. Each pass over the keys answers a user
    // break as it goes.
    Ranking sorted;
    // On the heap: 16 KiB is too much for a stack that may be small.
    std::vector<std::size_t> starts(DigitValues);
    std::size_t keys = ranking.size();
    for (unsigned shift = 0; shift < 32; shift += DigitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        ending::forEachTurn(keys, [&](std::size_t at) { ++starts[digitOf(ranking[at], shift)]; });
        if (std::find(starts.begin(), starts.end(), keys) != starts.end()) continue;
        ending::growAnsweringBreaks(sorted, keys);
        std::size_t start = 0;
        for (std::size_t& count : starts) start += std::exchange(count, start);
        ending::forEachTurn(keys, [&](std::size_t at) { sorted[starts[digitOf(ranking[at], shift)]++] = ranking[at]; });
        ranking.swap(sorted);
    }
}

platform::Table<RankedUser> fetchRankedUsers(bbsdata::RecordFile& users, const Ranking& ranking,
                                             std::uint32_t rankCount, std::uint32_t userCount,
                                             const TopListVariant& variant) {
    // The rank of each record (0: not shown), to visit the records in file order.
    platform::Table<std::uint32_t> rankOfRecord;
    ending::growAnsweringBreaks(rankOfRecord, static_cast<std::size_t>(userCount) + 1);
    ending::forEachTurn(rankCount, [&](std::size_t at) {
        rankOfRecord[ranking[at].recordNumber] = static_cast<std::uint32_t>(at + 1);
    });
    platform::Table<RankedUser> ranked;
    ending::growAnsweringBreaks(ranked, rankCount);
    ending::forEachTurn(userCount, [&](std::size_t at) {
        std::size_t recordNumber = at + 1;
        std::uint32_t rank = rankOfRecord[recordNumber];
        if (rank == 0) return;
        bbsdata::RecordBytes user = bbsdata::readRecordNumber(users, static_cast<std::int64_t>(recordNumber));
        ranked[rank - 1] = rankedUserOf(variant, user);
    });
    return ranked;
}

}  // namespace toplist
