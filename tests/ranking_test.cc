#include "toplist/ranking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/record_file.h"
#include "tests/test_support.h"
#include "toplist/variant.h"

namespace {

// The record numbers of USERS.DAT in rank order, ranked as the program does:
// counted, keys read and the first `rankCount` chosen, sorted.
std::vector<std::uint32_t> rankedRecordNumbers(const toplist::TopListVariant& variant,
                                               const std::vector<recordwriter::User>& users,
                                               std::uint32_t rankCount = UINT32_MAX) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("Users.dat"), testsupport::users(users));
    bbsdata::RecordFile file;
    if (!bbsdata::open(file, dir.file("Users.dat"), bbsdata::UserRecordSize)) {
        ADD_FAILURE() << "cannot open " << dir.file("Users.dat");
        return {};
    }
    std::uint32_t userCount = toplist::countUsers(file);
    toplist::KeysPass keys = toplist::readRankKeys(file, userCount, variant, rankCount, {});
    toplist::sortRanking(keys.ranking);
    EXPECT_TRUE(bbsdata::close(file));
    std::vector<std::uint32_t> recordNumbers;
    for (const toplist::RankEntry& entry : keys.ranking) recordNumbers.push_back(entry.recordNumber);
    return recordNumbers;
}

// Users whose ranking field holds the keys and whose other field holds the
// keys negated, so that ranking by the wrong field would turn the order round.
std::vector<recordwriter::User> usersWithKeys(const toplist::TopListVariant& variant,
                                              const std::vector<std::int32_t>& keys) {
    std::vector<recordwriter::User> users;
    for (std::int32_t key : keys) {
        std::int32_t other = key == INT32_MIN ? INT32_MAX : -key;
        bool uploads = variant.rankingField == bbsdata::user::UploadBytes;
        users.push_back(
            {"User " + std::to_string(users.size() + 1), "City", uploads ? key : other, uploads ? other : key});
    }
    return users;
}

struct RankingCase {
    const char* title;
    std::vector<std::int32_t> keys;
    std::vector<std::uint32_t> recordNumbers;
};

TEST(Ranking, LargestKeyFirstAndTiesInFileOrder) {
    const RankingCase cases[] = {
        {"ties keep their file order", {5, 7, 7, 3}, {2, 3, 1, 4}},
        {"negative keys come after zero", {-1, 0, 3, -7, 3}, {3, 5, 2, 1, 4}},
        {"all keys equal", {4, 4, 4, 4, 4}, {1, 2, 3, 4, 5}},
        {"all keys zero", {0, 0, 0}, {1, 2, 3}},
        {"one user", {-9}, {1}},
        {"no users", {}, {}},
        {"the extremes compare as signed", {0, INT32_MIN, INT32_MAX, -1}, {3, 1, 4, 2}},
        {"ascending file order is turned round", {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"keys that differ in one byte only", {256, 1, 65536, 16777216, 0}, {4, 3, 1, 2, 5}},
        {"keys alike in their low bytes", {65541, 131077, 5, -65531, 16777221}, {5, 2, 1, 3, 4}},
        {"keys on either side of a power of two", {2048, 2047, 4194304, 4194303, -2048, -2049}, {3, 4, 1, 2, 5, 6}},
    };
    for (const toplist::TopListVariant* variant : {&toplist::UploadsVariant, &toplist::DownloadsVariant}) {
        for (const RankingCase& c : cases) {
            EXPECT_EQ(rankedRecordNumbers(*variant, usersWithKeys(*variant, c.keys)), c.recordNumbers)
                << c.title << " (" << variant->bulletinName << ")";
        }
    }
}

// However few ranks are asked for, they are the first of the whole order:
// the pass keeps only as many users as there are ranks, ties at the last
// of them included.
TEST(Ranking, EveryCountOfRanksTakesTheFirstOfTheWholeOrder) {
    const std::vector<std::vector<std::int32_t>> keyLists = {
        {5, 7, 7, 3},
        {-1, 0, 3, -7, 3},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {8, 7, 6, 5, 4, 3, 2, 1},
        {4, 4, 4, 4, 4, 4},
        {0, INT32_MIN, INT32_MAX, -1, INT32_MAX, 0, INT32_MIN},
        {3, 1, 3, 1, 3, 1, 2, 2, 2, 9, 0, 9},
    };
    for (const std::vector<std::int32_t>& keys : keyLists) {
        std::vector<recordwriter::User> users = usersWithKeys(toplist::UploadsVariant, keys);
        std::vector<std::uint32_t> whole = rankedRecordNumbers(toplist::UploadsVariant, users);
        for (std::uint32_t rankCount = 0; rankCount <= keys.size() + 1; ++rankCount) {
            std::vector<std::uint32_t> first(whole.begin(),
                                             whole.begin() + std::min<std::size_t>(rankCount, whole.size()));
            EXPECT_EQ(rankedRecordNumbers(toplist::UploadsVariant, users, rankCount), first)
                << keys.size() << " users, " << rankCount << " ranks";
        }
    }
}

TEST(Ranking, ManyTiesKeepTheirFileOrder) {
    // Enough users that a sort which is not stable would show it.
    std::vector<std::int32_t> keys;
    for (std::int32_t number = 1; number <= 300; ++number) keys.push_back(number % 3);
    std::vector<std::uint32_t> expected;
    for (std::int32_t key : {2, 1, 0})
        for (std::uint32_t number = 1; number <= 300; ++number)
            if (number % 3 == static_cast<std::uint32_t>(key)) expected.push_back(number);
    for (const toplist::TopListVariant* variant : {&toplist::UploadsVariant, &toplist::DownloadsVariant})
        EXPECT_EQ(rankedRecordNumbers(*variant, usersWithKeys(*variant, keys)), expected) << variant->bulletinName;
}

TEST(Ranking, TheOtherTransferFieldPlaysNoPart) {
    // A user with nothing in the ranking field and a fortune in the other
    // ranks by the nothing.
    const std::vector<recordwriter::User> users = {
        {"Leech", "", 0, 2000000000},
        {"Trader", "", 10, 10},
        {"Uploader", "", 2000000000, 0},
    };
    EXPECT_EQ(rankedRecordNumbers(toplist::UploadsVariant, users), (std::vector<std::uint32_t>{3, 2, 1}));
    EXPECT_EQ(rankedRecordNumbers(toplist::DownloadsVariant, users), (std::vector<std::uint32_t>{1, 2, 3}));
}

// Many users in ascending order, each one taking a place among the few
// ranks kept as it is read, and as many in descending order, none of them
// after the first ranks.
TEST(Ranking, AFewRanksOfManyUsersInAnyOrder) {
    std::vector<std::int32_t> ascending;
    for (std::int32_t key = 1; key <= 3000; ++key) ascending.push_back(key / 2);
    std::vector<std::int32_t> descending(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(rankedRecordNumbers(toplist::UploadsVariant, usersWithKeys(toplist::UploadsVariant, ascending), 5),
              (std::vector<std::uint32_t>{3000, 2998, 2999, 2996, 2997}));
    EXPECT_EQ(rankedRecordNumbers(toplist::UploadsVariant, usersWithKeys(toplist::UploadsVariant, descending), 5),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}

TEST(Ranking, HoldsMoreThanTwoThousandUsers) {
    std::vector<std::int32_t> keys;
    for (std::int32_t key = 1; key <= 2500; ++key) keys.push_back(key);
    std::vector<std::uint32_t> ranked =
        rankedRecordNumbers(toplist::UploadsVariant, usersWithKeys(toplist::UploadsVariant, keys));
    ASSERT_EQ(ranked.size(), 2500u);
    EXPECT_EQ(ranked.front(), 2500u);
    EXPECT_EQ(ranked.back(), 1u);
}

}  // namespace
