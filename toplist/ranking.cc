#include "toplist/ranking.h"

#include <algorithm>
#include <limits>

namespace toplist {

std::uint32_t countUsers(bbsdata::RecordFile& users) {
    std::int64_t count = bbsdata::countRecords(users, bbsdata::EmptyFile::HoldsNoRecords);
    if (count > std::numeric_limits<std::uint32_t>::max()) bbsdata::ioErrorStop(platform::dos::HeapOverflow);
    return static_cast<std::uint32_t>(count);
}

std::vector<RankEntry> readRankKeys(bbsdata::RecordFile& users, std::uint32_t userCount, TransferField rankingField,
                                    const bbsdata::ExclusionList& excluded) {
    bbsdata::reopen(users);
    std::vector<RankEntry> ranking;
    ranking.reserve(userCount);
    for (std::uint32_t index = 0; index < userCount; ++index) {
        bbsdata::RecordBytes user = bbsdata::readRecord(users);
        if (bbsdata::isExcluded(excluded, bbsdata::readTextView(user, bbsdata::user::Name))) continue;
        ranking.push_back({bbsdata::readI32(user, rankingField), index + 1});
    }
    return ranking;
}

void sortRanking(std::vector<RankEntry>& ranking) {
    // Equal keys in file order, as a stable sort leaves them; sorted in place,
    // with no second array of the board's size.
    std::sort(ranking.begin(), ranking.end(), [](const RankEntry& a, const RankEntry& b) {
        return a.key != b.key ? a.key > b.key : a.recordNumber < b.recordNumber;
    });
}

std::vector<RankedUser> fetchRankedUsers(bbsdata::RecordFile& users, const std::vector<RankEntry>& ranking,
                                         std::uint32_t rankCount, std::uint32_t userCount,
                                         const TopListVariant& variant) {
    // The rank of each record (0: not shown), to visit the records in file order.
    std::vector<std::uint32_t> rankOfRecord(static_cast<std::size_t>(userCount) + 1, 0);
    for (std::uint32_t rank = 1; rank <= rankCount; ++rank) rankOfRecord[ranking[rank - 1].recordNumber] = rank;
    std::vector<RankedUser> ranked(rankCount);
    for (std::size_t recordNumber = 1; recordNumber < rankOfRecord.size(); ++recordNumber) {
        std::uint32_t rank = rankOfRecord[recordNumber];
        if (rank == 0) continue;
        bbsdata::RecordBytes user = bbsdata::readRecordNumber(users, static_cast<std::int64_t>(recordNumber));
        ranked[rank - 1] = rankedUserOf(variant, user);
    }
    return ranked;
}

}  // namespace toplist
