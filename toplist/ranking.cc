#include "toplist/ranking.h"

#include <algorithm>

namespace toplist {

std::uint32_t countUsers(bbsdata::RecordFile& users) {
    return static_cast<std::uint32_t>(bbsdata::countRecords(users, bbsdata::EmptyFile::HoldsNoRecords));
}

std::vector<RankEntry> readRankKeys(bbsdata::RecordFile& users, std::uint32_t userCount,
                                    TransferField rankingField) {
    bbsdata::reopen(users);
    std::vector<RankEntry> ranking;
    ranking.reserve(userCount);
    bbsdata::UserRecord user;
    for (std::uint32_t index = 0; index < userCount; ++index) {
        bbsdata::read(users, user);
        ranking.push_back({user.*rankingField, index + 1});
    }
    return ranking;
}

void sortRanking(std::vector<RankEntry>& ranking) {
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const RankEntry& a, const RankEntry& b) { return a.key > b.key; });
}

bbsdata::UserRecord fetchRankedUser(bbsdata::RecordFile& users, const RankEntry& entry) {
    bbsdata::UserRecord user;
    bbsdata::readRecordNumber(users, entry.recordNumber, user);
    return user;
}

}  // namespace toplist
