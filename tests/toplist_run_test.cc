// zirmal and zirbek as a sysop runs them: arguments, console, exit codes, and
// what is left on disk, for complete runs and for every way a run can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "tests/test_support.h"
#include "tests/toplist_expected.h"

namespace {

using testsupport::TempDir;
using toplisttest::Program;
using toplisttest::ShownFooter;
using toplisttest::ShownRank;

// Planted under the bulletin's name before a run. Afterwards these bytes show whether the run
// replaced the bulletin or left it alone.
const std::string EarlierBulletin = "the top list of yesterday\r\n";

// One data file to lay out before a run. The mode matters as much as the bytes: two cases give
// 0444 to have a program refuse a file that is otherwise complete.
struct BoardFile {
    std::string name;
    std::string bytes;
    unsigned mode = 0644;
};

// Today 3,999,999 bytes up and 7,000,000 down; the users' totals stay below
// one megabyte.
const std::string Stats = recordwriter::encodeBbsStats({.downloadBytesToday = 7000000, .uploadBytesToday = 3999999});
// The order is uploads today, downloads today, uploads in total, downloads in total, while the
// record above names downloads first. Megabytes are millions of bytes with the rest cut off, not
// rounded: 3,999,999 gives 3 and 7,000,000 gives 7. The totals are 0 even for 150 numbered users,
// whose bytes add up to 150 * 151 / 2 = 11,325.
const ShownFooter NumberedFooter = {3, 7, 0, 0};

// The usual pair of data files, both writable. The count must stay below 1000, as numberedUsers
// requires; a count of 0 gives an empty Users.dat, which writeSparseBoard then stretches.
std::vector<BoardFile> board(int userCount) {
    return {{"Users.dat", toplisttest::numberedUsers(userCount)}, {"BBS.dat", Stats}};
}

// The console of a run that ends with exit code 0, after the start screen. The big-board test
// expects it too.
const std::vector<std::string> CompleteRunLines = {"■ Reading files", "■ Sorting users", "■ Creating ansi output",
                                                   "■ Closing Files"};
// The same lines without the closing one. A run gets this far before it fails on an unusable rank
// count or a short BBS.dat, so these cases show that users were read and sorted first.
const std::vector<std::string> UpToOutputLines = {"■ Reading files", "■ Sorting users", "■ Creating ansi output"};

// One row of the table that checkCase plays out in both programs. The fields are filled by
// position, so their order is part of every row in runCases.
struct RunCase {
    const char* title;
    std::vector<std::string> arguments;
    std::vector<BoardFile> files;
    int exitCode;
    // An absent value and an empty list mean different things here. With a rank count of 0 the
    // list is empty and a complete bulletin without rank lines must replace the earlier one;
    // std::nullopt says that no bulletin may be written at all.
    std::vector<std::string> console;  // after the start screen
    // The rank lines of a complete bulletin; none when the earlier one stays.
    std::optional<std::vector<ShownRank>> ranks;
    // Last and with a default, so that a row names it only to turn it off. Without an earlier
    // bulletin, a failed run must not leave a new one behind.
    bool earlierBulletin = true;
};

// Builds the table in three groups: runs that complete (0), runs refused with a console message or
// for their rank count (1), and I/O-error stops (100). Expected ranks follow from the smaller of
// rank count and user count: "$0A" is 10, so 12 users give 10 lines, while 70000 over 150 users
// gives 150.
std::vector<RunCase> runCases() {
    // Ten whole records and 100 bytes of an eleventh. The run must stop with 100 instead of
    // ranking the ten users it could read.
    std::string tenUsersAndAPiece = toplisttest::numberedUsers(10) + std::string(100, 'x');
    // The rank count is tried on both sides of the signed 32-bit limit: 2147483647 is accepted and
    // shows all five users, 2147483648 ends with exit code 1. A negative count such as -3 is no
    // error and gives the same bulletin as 0.
    return {
        {"one argument", {"10"}, board(3), 0, CompleteRunLines, toplisttest::numberedRanks(3, 3)},
        {"a header text changes nothing",
         {"10", "BEST_UPLOADERS!"},
         board(3),
         0,
         CompleteRunLines,
         toplisttest::numberedRanks(3, 3)},
        {"arguments after the second are ignored",
         {"2", "A", "B", "C"},
         board(3),
         0,
         CompleteRunLines,
         toplisttest::numberedRanks(3, 2)},
        {"a rank count of 0", {"0"}, board(3), 0, CompleteRunLines, toplisttest::numberedRanks(3, 0)},
        {"a negative rank count", {"-3"}, board(3), 0, CompleteRunLines, toplisttest::numberedRanks(3, 0)},
        {"a hexadecimal rank count", {"$0A"}, board(12), 0, CompleteRunLines, toplisttest::numberedRanks(12, 10)},
        {"leading blanks and a sign", {"  +4"}, board(12), 0, CompleteRunLines, toplisttest::numberedRanks(12, 4)},
        {"more ranks than users", {"70000"}, board(150), 0, CompleteRunLines, toplisttest::numberedRanks(150, 150)},
        {"the largest rank count", {"2147483647"}, board(5), 0, CompleteRunLines, toplisttest::numberedRanks(5, 5)},
        {"an empty Users.dat",
         {"10"},
         {{"Users.dat", ""}, {"BBS.dat", Stats}},
         0,
         CompleteRunLines,
         toplisttest::numberedRanks(0, 0)},
        {"data files in lower case",
         {"5"},
         {{"users.dat", toplisttest::numberedUsers(7)}, {"bbs.dat", Stats}},
         0,
         CompleteRunLines,
         toplisttest::numberedRanks(7, 5)},
        {"data files in upper case",
         {"5"},
         {{"USERS.DAT", toplisttest::numberedUsers(7)}, {"BBS.DAT", Stats}},
         0,
         CompleteRunLines,
         toplisttest::numberedRanks(7, 5)},
        {"only the first record of BBS.dat counts",
         {"1"},
         {{"Users.dat", toplisttest::numberedUsers(2)},
          {"BBS.dat", Stats + recordwriter::encodeBbsStats({.downloadBytesToday = 900000000}) + "tail"}},
         0,
         CompleteRunLines,
         toplisttest::numberedRanks(2, 1)},

        {"letters after the digits", {"12abc"}, board(3), 1, UpToOutputLines, std::nullopt},
        {"letters only", {"ten"}, board(3), 1, UpToOutputLines, std::nullopt},
        {"a lone sign", {"-"}, board(3), 1, UpToOutputLines, std::nullopt},
        {"a rank count beyond 32 bits", {"2147483648"}, board(3), 1, UpToOutputLines, std::nullopt},
        {"an invalid rank count and no earlier bulletin", {"12abc"}, board(3), 1, UpToOutputLines, std::nullopt, false},
        {"Users.dat missing",
         {"10"},
         {{"BBS.dat", Stats}},
         1,
         {"■ Reading files", "! Error scanning users.dat"},
         std::nullopt},
        {"BBS.dat missing",
         {"10"},
         {{"Users.dat", toplisttest::numberedUsers(3)}},
         1,
         {"■ Reading files", "! Error scanning bbs.dat"},
         std::nullopt},
        {"both missing", {"10"}, {}, 1, {"■ Reading files", "! Error scanning users.dat"}, std::nullopt},
        {"Users.dat read-only",
         {"10"},
         {{"Users.dat", toplisttest::numberedUsers(3), 0444}, {"BBS.dat", Stats}},
         1,
         {"■ Reading files", "! Error scanning users.dat"},
         std::nullopt},
        {"BBS.dat read-only",
         {"10"},
         {{"Users.dat", toplisttest::numberedUsers(3)}, {"BBS.dat", Stats, 0444}},
         1,
         {"■ Reading files", "! Error scanning bbs.dat"},
         std::nullopt},
        {"a partial last user record",
         {"10"},
         {{"Users.dat", tenUsersAndAPiece}, {"BBS.dat", Stats}},
         100,
         {"■ Reading files"},
         std::nullopt},
        {"a Users.dat shorter than one record",
         {"10"},
         {{"Users.dat", std::string(363, '\0')}, {"BBS.dat", Stats}},
         100,
         {"■ Reading files"},
         std::nullopt},
        {"a BBS.dat of 240 bytes",
         {"10"},
         {{"Users.dat", toplisttest::numberedUsers(3)}, {"BBS.dat", Stats.substr(0, 240)}},
         100,
         UpToOutputLines,
         std::nullopt},
        {"an empty BBS.dat",
         {"0"},
         {{"Users.dat", toplisttest::numberedUsers(3)}, {"BBS.dat", ""}},
         100,
         UpToOutputLines,
         std::nullopt},
    };
}

using testsupport::isStopLine;

// Lays out the data files of a board. It returns void because ASSERT_EQ needs that; a failed
// assertion leaves this helper only, and the calling test goes on with the failure recorded.
void writeBoard(const TempDir& dir, const std::vector<BoardFile>& files) {
    for (const BoardFile& file : files) {
        testsupport::writeFile(dir.file(file.name), file.bytes);
        // The mode is set after the bytes are written, since a file that is already 0444 could not
        // be opened for writing by an ordinary account. An explicit chmod also keeps the umask out
        // of the result.
        ASSERT_EQ(chmod(dir.file(file.name).c_str(), file.mode), 0);
    }
}

// Plays one case in a fresh directory: lay out the files, take a snapshot, run, then compare exit
// code, both output streams and the whole directory. A new case normally needs just a row in
// runCases, because all that differs between rows is read from the RunCase.
void checkCase(const Program& program, const RunCase& c) {
    // Many cases share one test, so each failure must carry the program and the title of its case.
    SCOPED_TRACE(std::string(program.name) + ": " + c.title);
    TempDir dir;
    writeBoard(dir, c.files);
    if (c.earlierBulletin) testsupport::writeFile(dir.file(program.bulletinName), EarlierBulletin);
    // Taken once everything is in place, the earlier bulletin included. Snapshots hold
    // modification time and mode besides the bytes, so a file rewritten with the same contents
    // still counts as touched.
    auto before = testsupport::snapshotDirectory(dir.path);

    testsupport::RunResult result = testsupport::runIn(dir.path, program.name, c.arguments);

    EXPECT_EQ(result.exitCode, c.exitCode);
    // Every run with arguments shows the start screen first; the case lists only what follows it.
    std::vector<std::string> console = toplisttest::startScreen(program);
    console.insert(console.end(), c.console.begin(), c.console.end());
    EXPECT_EQ(result.standardError, toplisttest::consoleLog(console));
    // Codes from 100 up are I/O-error stops, which print their line on standard output. Runs that
    // end with 0 or 1 must leave standard output empty, as all their messages go to the console on
    // standard error.
    if (c.exitCode >= 100) {
        EXPECT_TRUE(isStopLine(result.standardOutput, c.exitCode));
    } else {
        EXPECT_EQ(result.standardOutput, "");
    }

    auto after = testsupport::snapshotDirectory(dir.path);
    if (c.ranks) {
        // Checked before the lookup below, because operator[] on a map would add an empty entry
        // for a missing bulletin.
        ASSERT_EQ(after.count(program.bulletinName), 1u);
        EXPECT_EQ(after[program.bulletinName].bytes, toplisttest::expectedBulletin(program, *c.ranks, NumberedFooter));
        // The bulletin was meant to change, so it leaves both maps before they are compared.
        // Erasing from the earlier map does nothing when the case had no earlier bulletin. When no
        // ranks are expected this step is passed over, and the comparison then covers the bulletin
        // as well.
        after.erase(program.bulletinName);
        before.erase(program.bulletinName);
    }
    // The data files untouched, an earlier bulletin as it was, and nothing new.
    EXPECT_EQ(after, before);
}

TEST(TopListRun, EveryCaseInBothPrograms) {
    for (const RunCase& c : runCases()) {
        checkCase(toplisttest::Zirmal, c);
        checkCase(toplisttest::Zirbek, c);
    }
}

// A complete board and an earlier bulletin are provided although the run should use neither: the
// unchanged snapshot then shows that the usage screen comes without any work on the files. Asking
// for usage this way is a success, exit code 0.
TEST(TopListRun, WithoutArgumentsBothShowTheSameUsageScreenAndTouchNothing) {
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        TempDir dir;
        writeBoard(dir, board(3));
        testsupport::writeFile(dir.file(program->bulletinName), EarlierBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, toplisttest::consoleLog(toplisttest::usageScreen()));
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
    }
}

// The existing file must be found whatever the case of its name, and keep its name when it is
// replaced. On a file system that tells case apart, a program that simply wrote its own spelling
// would leave two bulletins side by side.
TEST(TopListRun, AnEarlierBulletinInLowerCaseIsTheOneReplaced) {
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        TempDir dir;
        writeBoard(dir, board(4));
        std::string lowerCaseName = program->bulletinName;
        // tolower is defined only for values of unsigned char and EOF, hence the cast before the
        // call.
        for (char& c : lowerCaseName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        testsupport::writeFile(dir.file(lowerCaseName), EarlierBulletin);
        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {"4"});
        EXPECT_EQ(result.exitCode, 0);
        // The exact listing rules out a second bulletin in upper case. Names come sorted by byte,
        // so the capitals B and U stand before the lower-case z.
        EXPECT_EQ(testsupport::directoryEntries(dir.path),
                  (std::vector<std::string>{"BBS.dat", "Users.dat", lowerCaseName}));
        EXPECT_EQ(testsupport::readFile(dir.file(lowerCaseName)),
                  toplisttest::expectedBulletin(*program, toplisttest::numberedRanks(4, 4), NumberedFooter));
    }
}

// A board as big as a busy BBS's: 50,000 users, their keys in no order and
// fifty users to a key, all ranked. Its ranked users fill more than a large
// page of memory and its bulletin goes to the disk in many pieces; every
// byte is still the bulletin of a stable ranking.
TEST(TopListRun, ABigBoardIsRankedWholeAndInFileOrderAmongEqualKeys) {
    constexpr int UserCount = 50000;
    // A user independent of the program under test: `key` is the column the program ranks by,
    // `other` the one it only shows. Which of them means uploads is decided later, for each
    // program.
    struct BigUser {
        int number;
        std::int32_t key;
        std::int32_t other;
    };
    std::vector<BigUser> users;
    // Multiplying by 7919 before taking the remainder scatters the keys: user 1 gets 940, user 2
    // gets 883, and user 998 gets 940 again. Both columns stay below 1000, which smallByteField
    // requires, and the largest product, 50,000 * 7919 = 395,950,000, still fits an int.
    for (int number = 1; number <= UserCount; ++number) users.push_back({number, number * 7919 % 997, number % 1000});
    // A copy is sorted because `users` must stay in file order: the records of Users.dat are
    // written from it below.
    std::vector<BigUser> ranked = users;
    // Highest key first, and equal keys keep their file order, so user 1 comes before user 998.
    // The comparison must stay a strict `>`; with `>=` it would no longer be a valid ordering for
    // the sort.
    std::stable_sort(ranked.begin(), ranked.end(), [](const BigUser& a, const BigUser& b) { return a.key > b.key; });
    std::int64_t keyTotal = 0, otherTotal = 0;
    for (const BigUser& user : users) {
        keyTotal += user.key;
        otherTotal += user.other;
    }
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        std::vector<recordwriter::User> records;
        for (const BigUser& user : users) {
            std::string number = std::to_string(user.number);
            // The key goes into whichever byte column this program ranks, so one ranking serves as
            // the expectation for both programs.
            records.push_back({"User " + number, "Town " + number, program->ranksUploads ? user.key : user.other,
                               program->ranksUploads ? user.other : user.key});
        }
        std::vector<ShownRank> ranks;
        for (const BigUser& user : ranked) {
            std::string number = std::to_string(user.number);
            // The ranked column is shown first by either program, so no choice by program is
            // needed here, unlike in the records above.
            ranks.push_back({"User " + number, "Town " + number, toplisttest::smallByteField(user.key),
                             toplisttest::smallByteField(user.other)});
        }
        ShownFooter footer = NumberedFooter;
        // Bytes are summed over all users before the division, which drops the remainder. Here
        // both sums lie between 24 and 25 million, so each total shows as 24; dividing user by
        // user would give 0.
        footer.uploadMegabytesTotal = (program->ranksUploads ? keyTotal : otherTotal) / 1000000;
        footer.downloadMegabytesTotal = (program->ranksUploads ? otherTotal : keyTotal) / 1000000;
        TempDir dir;
        writeBoard(dir, {{"Users.dat", testsupport::users(records)}, {"BBS.dat", Stats}});
        testsupport::writeFile(dir.file(program->bulletinName), EarlierBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);

        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {std::to_string(UserCount)});

        EXPECT_EQ(result.exitCode, 0);
        std::vector<std::string> console = toplisttest::startScreen(*program);
        console.insert(console.end(), CompleteRunLines.begin(), CompleteRunLines.end());
        EXPECT_EQ(result.standardError, toplisttest::consoleLog(console));
        EXPECT_EQ(result.standardOutput, "");
        auto after = testsupport::snapshotDirectory(dir.path);
        ASSERT_EQ(after.count(program->bulletinName), 1u);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two bulletins of 50,000
        // rank lines each.
        EXPECT_TRUE(after[program->bulletinName].bytes == toplisttest::expectedBulletin(*program, ranks, footer));
        after.erase(program->bulletinName);
        before.erase(program->bulletinName);
        EXPECT_EQ(after, before);
    }
}

// The I/O-error stop with `errorNumber` right after "■ Reading files".
void expectStopAfterReadingFiles(const testsupport::RunResult& result, const Program& program, int errorNumber) {
    // The exit code and the number in the stop line are the same value. The console must end
    // before "■ Sorting users", which places the stop ahead of the ranking. `words` is kept apart
    // from standardError, so callers that care about the explanation check it themselves.
    EXPECT_EQ(result.exitCode, errorNumber);
    EXPECT_TRUE(isStopLine(result.standardOutput, errorNumber));
    std::vector<std::string> console = toplisttest::startScreen(program);
    console.push_back("■ Reading files");
    EXPECT_EQ(result.standardError, toplisttest::consoleLog(console));
}

TEST(TopListRun, ABulletinThatCannotBeCreatedStopsWithFive) {
    // A directory under the bulletin's name; the data files stay as they were.
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        TempDir dir;
        writeBoard(dir, board(3));
        // A directory cannot be replaced by a regular file, and unlike a permission bit it stands
        // in the way of root too, so the test works under whichever account runs it.
        ASSERT_EQ(mkdir(dir.file(program->bulletinName).c_str(), 0755), 0);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {"3"});
        expectStopAfterReadingFiles(result, *program, 5);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
    }
}

// A board of `userCount` users that takes no room: Users.dat a sparse file
// of that many empty records, beside BBS.dat and the earlier bulletin.
// False when the file system refuses a file that large.
bool writeSparseBoard(const TempDir& dir, const Program& program, off_t userCount) {
    // Creates an empty Users.dat first, because truncate works only on a file that exists.
    writeBoard(dir, board(0));
    // Growing a file this way leaves a hole that reads as zero bytes, so the records count as
    // empty users. The cast keeps the multiplication in off_t, as the sizes asked for here go far
    // beyond 32 bits.
    if (truncate(dir.file("Users.dat").c_str(), userCount * static_cast<off_t>(bbsdata::UserRecordSize)) != 0)
        return false;
    testsupport::writeFile(dir.file(program.bulletinName), EarlierBulletin);
    return true;
}

// The stop with 203 after "■ Reading files", the earlier bulletin kept and
// nothing new beside it.
void expectRefusedBeforeRanking(const TempDir& dir, const testsupport::RunResult& result, const Program& program) {
    // Shared by the two tests that end in 203, too many users and too little memory. Their exit
    // code and console are alike, so only the words checked by each test tell them apart.
    expectStopAfterReadingFiles(result, program, 203);
    EXPECT_EQ(testsupport::readFile(dir.file(program.bulletinName)), EarlierBulletin);
    EXPECT_EQ(testsupport::directoryEntries(dir.path),
              (std::vector<std::string>{"BBS.dat", "Users.dat", program.bulletinName}));
}

// More users than the ranking's 32-bit record numbers hold: a sparse
// Users.dat one record longer than that. The count ends the run with the
// heap-overflow stop before anything is read, the earlier bulletin kept.
TEST(TopListRun, MoreUsersThanTheRankingCanNumberStopWithTwoHundredThree) {
    // Record numbers of 32 bits tell 2^32 users apart, and this is one more: 4,294,967,297. The
    // shift starts from an off_t because shifting a plain int by 32 is undefined.
    constexpr off_t TooManyUsers = (off_t{1} << 32) + 1;
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        TempDir dir;
        if (!writeSparseBoard(dir, *program, TooManyUsers))
            GTEST_SKIP() << "the file system refuses a file of " << TooManyUsers << " users";
        // Size and times stand in for a directory snapshot, which would read the whole file into
        // memory.
        struct stat usersBefore;
        ASSERT_EQ(stat(dir.file("Users.dat").c_str(), &usersBefore), 0);

        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {"10"});

        expectRefusedBeforeRanking(dir, result, *program);
        EXPECT_EQ(result.words, std::string(program->name) + ": USERS.DAT holds more users than can be ranked");
        struct stat usersAfter;
        ASSERT_EQ(stat(dir.file("Users.dat").c_str(), &usersAfter), 0);
        EXPECT_EQ(usersAfter.st_size, usersBefore.st_size);
        EXPECT_EQ(usersAfter.st_mtim.tv_nsec, usersBefore.st_mtim.tv_nsec);
        EXPECT_EQ(usersAfter.st_mtim.tv_sec, usersBefore.st_mtim.tv_sec);
    }
}

// A few ranks of a million users, in an address space smaller than a key
// for every user would take: the pass keeps only the users of the ranks.
TEST(TopListRun, AFewRanksOfAMillionUsersTakeNoMemoryPerUser) {
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so in a sanitized build the rest is compiled but not run.
    GTEST_SKIP() << "a sanitized program needs more address space than the test gives";
#endif
    if (testsupport::runsUnderEmulation())
        GTEST_SKIP() << "qemu's user mode takes an address-space limit (RLIMIT_AS) but does not apply it";
    constexpr off_t Users = 1000000;
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        TempDir dir;
        if (!writeSparseBoard(dir, *program, Users))
            GTEST_SKIP() << "the file system refuses a file of " << Users << " users";
        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {"10"}, [](auto& options) {
            // The limit is set in the child alone and covers its entire address space, code and
            // stack included. It is 8,388,608 bytes; at 8 bytes a key, as in the 1.6 GB for 200
            // million users below, a million keys would take 8,000,000 and leave almost nothing
            // for the program itself.
            options.limits = {{RLIMIT_AS, 8 << 20}};
        });
        // The words go into the failure message because they say why a run gave up, for example
        // for want of memory.
        ASSERT_EQ(result.exitCode, 0) << result.words;
        // Every record is empty: the first ten rank in file order.
        std::vector<ShownRank> ranks(10, {"", "", toplisttest::smallByteField(0), toplisttest::smallByteField(0)});
        // BBS.dat is the usual one, so today's figures are still 3 and 7; the totals are 0 because
        // empty records add no bytes.
        EXPECT_EQ(testsupport::readFile(dir.file(program->bulletinName)),
                  toplisttest::expectedBulletin(*program, ranks, {3, 7, 0, 0}));
    }
}

// A board whose ranking of every user needs more memory than the program
// may have (an address space of 256 MiB, 1.6 GB of keys): the same stop,
// never an abort.
TEST(TopListRun, MemoryThatCannotBeHadStopsWithTwoHundredThree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized program needs more address space than the test gives";
#endif
    if (testsupport::runsUnderEmulation())
        GTEST_SKIP() << "qemu's user mode takes an address-space limit (RLIMIT_AS) but does not apply it";
    // Well below the 2^32 limit on record numbers, so the run passes the count check and fails on
    // memory: 200,000,000 keys of 8 bytes are 1.6 GB.
    constexpr off_t Users = 200000000;
    for (const Program* program : {&toplisttest::Zirmal, &toplisttest::Zirbek}) {
        SCOPED_TRACE(program->name);
        TempDir dir;
        if (!writeSparseBoard(dir, *program, Users))
            GTEST_SKIP() << "the file system refuses a file of " << Users << " users";
        // The rank count must exceed the number of users, so that all of them have to be kept;
        // with a small count the same board would need little memory. It also has to stay within
        // 2147483647 to be a valid count.
        testsupport::RunResult result = testsupport::runIn(dir.path, program->name, {"2000000000"}, [](auto& options) {
            options.limits = {{RLIMIT_AS, 256 << 20}};
        });
        // Running out of memory must end like any other stop, with its exit code and its line on
        // standard output, and with the earlier bulletin intact.
        expectRefusedBeforeRanking(dir, result, *program);
        EXPECT_EQ(result.words, std::string(program->name) +
                                    ": not enough memory for the run (a limit on memory, or a board too large)");
        // The sparse file is not read back: its name and size must do.
        struct stat users;
        ASSERT_EQ(stat(dir.file("Users.dat").c_str(), &users), 0);
        EXPECT_EQ(users.st_size, Users * static_cast<off_t>(bbsdata::UserRecordSize));
    }
}

}  // namespace
