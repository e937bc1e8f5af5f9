// The bulletins of zirmal and zirbek byte for byte, each checked against the
// pieces of the line tables; the golden bulletins of the sample board too,
// and a byte count as a rank line shows it.
#include "toplist/bulletin_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/toplist_expected.h"

namespace {

using testsupport::TempDir;
using toplisttest::Program;
using toplisttest::ShownFooter;
using toplisttest::ShownRank;
using toplisttest::Zirbek;
using toplisttest::Zirmal;

// The bulletin that `program` writes for these files, or an empty text when
// the run does not end well.
std::string bulletinOf(const Program& program, const std::string& users, const std::string& stats,
                       const std::string& rankCount) {
    // Each call gets a directory of its own, so a bulletin left by an earlier run cannot be read
    // as this one's.
    TempDir dir;
    testsupport::writeFile(dir.file("Users.dat"), users);
    testsupport::writeFile(dir.file("BBS.dat"), stats);
    testsupport::RunResult result = testsupport::runIn(dir.path, program.name, {rankCount});
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so fit
    // only functions that return void. After a bad exit the failure is recorded and the read below
    // still takes place.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput;
    return testsupport::readFile(dir.file(program.bulletinName));
}

// The sample board: ties, negative values, and totals beyond 32 bits.
const std::vector<recordwriter::User> SampleUsers = {
    {"Velko", "Ljubljana", 12345, 1000000},
    {"Morvah", "Maribor", 999999, 5},
    {"Tessiro", "Koper", 2147483647, 0},
    {"Velkovic Quillmarovski", "Novo mesto in Dolenjska region", 999999, 999999999},
    {"Negative Nick", "Nowhere", -1234, -1234567},
    {"Zero Zoe", "Zagreb", 0, 1000000000},
    {"Leech", "Celje", 1000, 5},
};
// The footer shows whole millions, cut and not rounded: 123,456,789 bytes down give 123, and
// 1,999,999 bytes up give 1, not 2. ShownFooter takes today's uploads first, then today's
// downloads, then both totals in the same order.
const recordwriter::BbsStats SampleStats = {.downloadBytesToday = 123456789, .uploadBytesToday = 1999999};

// Uploads 2,149,495,756 and downloads 1,999,765,442 bytes in all.
const ShownFooter SampleFooter = {1, 123, 2149, 1999};

// Equal keys keep the order of the file: Morvah and Velkovic both have 999,999, and Morvah's
// record comes first although Velkovic downloaded far more. A negative key ranks below zero and is
// not left out. Names are cut to 19 characters and cities to 23.
const std::vector<ShownRank> SampleByUploads = {
    {"Tessiro", "Koper", "2,147,483,647", "            0"},
    {"Morvah", "Maribor", "      999,999", "            5"},
    {"Velkovic Quillmarov", "Novo mesto in Dolenjska", "      999,999", "  999,999,999"},
    {"Velko", "Ljubljana", "       12,345", "    1,000,000"},
    {"Leech", "Celje", "        1,000", "            5"},
    {"Zero Zoe", "Zagreb", "            0", "1,000,000,000"},
    {"Negative Nick", "Nowhere", "       -1 234", "   -1 234 567"},
};

// The first number is always the one ranked by, so the two columns change places against the list
// by uploads. Here the tie is at 5 bytes, and Morvah again precedes Leech by file order.
const std::vector<ShownRank> SampleByDownloads = {
    {"Zero Zoe", "Zagreb", "1,000,000,000", "            0"},
    {"Velkovic Quillmarov", "Novo mesto in Dolenjska", "  999,999,999", "      999,999"},
    {"Velko", "Ljubljana", "    1,000,000", "       12,345"},
    {"Morvah", "Maribor", "            5", "      999,999"},
    {"Leech", "Celje", "            5", "        1,000"},
    {"Tessiro", "Koper", "            0", "2,147,483,647"},
    {"Negative Nick", "Nowhere", "   -1 234 567", "       -1 234"},
};

// The pointers refer to constants of namespace scope, which live for the whole run of the tests; a
// pointer to a local list would dangle here.
struct GoldenCase {
    const Program* program;
    const char* goldenFile;
    const std::vector<ShownRank>* ranks;
};
const GoldenCase GoldenCases[] = {
    {&Zirmal, "zirmal_sample.ans", &SampleByUploads},
    {&Zirbek, "zirbek_sample.ans", &SampleByDownloads},
};

std::string golden(const char* name) {
    return testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/tests/golden/" + name);
}

// No program runs here: the golden files themselves are held against the line tables. The next
// test holds the programs against the golden files, so a failure in one of the two tells which
// side has moved.
TEST(TopListGolden, GoldenBulletinsFollowTheLineTables) {
    for (const GoldenCase& c : GoldenCases)
        EXPECT_EQ(golden(c.goldenFile), toplisttest::expectedBulletin(*c.program, *c.ranks, SampleFooter))
            << c.goldenFile;
}

TEST(TopListGolden, ProgramsWriteTheGoldenBulletins) {
    for (const GoldenCase& c : GoldenCases) {
        // Ten ranks are asked for and the board has seven users, so the bulletin must end its list
        // after the seventh without blank ranks.
        std::string written =
            bulletinOf(*c.program, testsupport::users(SampleUsers), recordwriter::encodeBbsStats(SampleStats), "10");
        EXPECT_EQ(written, golden(c.goldenFile)) << c.goldenFile;
    }
}

TEST(TopListGolden, BothProgramsEndWithTheSameFooter) {
    std::string zirmal = golden("zirmal_sample.ans");
    std::string zirbek = golden("zirbek_sample.ans");
    std::string footer = toplisttest::expectedFooter(SampleFooter);
    // The sizes are unsigned: without this check a golden file shorter than the footer would wrap
    // the subtraction below to a huge offset, and substr would throw instead of the test failing
    // plainly.
    ASSERT_GT(zirmal.size(), footer.size());
    // The expected footer lends only its length; the two tails are compared with each other.
    EXPECT_EQ(zirmal.substr(zirmal.size() - footer.size()), zirbek.substr(zirbek.size() - footer.size()));
}

// The record is encoded with its proper length first and the byte overwritten afterwards, so the
// text and the length disagree on purpose. A visible filler shows which unused bytes of the field
// reach the bulletin: with "Bob", length 40 and dots, the 19 columns show Bob and 16 dots.
std::string withLengthByte(recordwriter::User user, std::size_t offset, std::uint8_t length, char filler) {
    std::string record = recordwriter::encodeUser(user, filler);
    recordwriter::setByte(record, offset, length);
    return record;
}

struct BulletinCase {
    const char* title;
    // These are encoded records, not a list of users, so that a case can hold a record whose
    // length byte does not match its text.
    std::string users;
    recordwriter::BbsStats stats;
    const char* rankCount;
    // One file is given to both programs, so each case needs its order by uploads for zirmal and
    // by downloads for zirbek; the footer is the same for both.
    std::vector<ShownRank> byUploads;
    std::vector<ShownRank> byDownloads;
    ShownFooter footer;
};

std::vector<BulletinCase> bulletinCases() {
    using testsupport::users;
    const std::string thirtyCharacters = "Abcdefghijklmnopqrstuvwxyz0123";
    const std::string longestCity(135, 'c');
    // An empty footer stands for four zeros, as sums below a million bytes are cut to 0. Of the
    // totals, 2,400,000 up and 3,000,300 down show as 2 and 3 although one user is ranked, and -1
    // shows as 0. The name with control bytes needs its explicit length of 16 because it contains
    // a zero byte, and its literal is split after \x07 because the B and e of "Bell" would be read
    // as further hex digits. The byte \x7f is not blanked.
    return {
        {"long names and short cities",
         users({{"Abcdefghijklmnopqrstuvwxy", "Kranj", 3, 1}, {thirtyCharacters, longestCity, 2, 2}}),
         {},
         "2",
         {{"Abcdefghijklmnopqrs", "Kranj", "            3", "            1"},
          {"Abcdefghijklmnopqrs", std::string(23, 'c'), "            2", "            2"}},
         {{"Abcdefghijklmnopqrs", std::string(23, 'c'), "            2", "            2"},
          {"Abcdefghijklmnopqrs", "Kranj", "            1", "            3"}},
         {}},
        {"control bytes show as blanks",
         users({{std::string("Bad\x07"
                             "Bell\x1b[5m\r\n\0!",
                             16),
                 "\x01Kamnik\x1f\x7f", 1, 1}}),
         {},
         "1",
         {{"Bad Bell [5m   !", " Kamnik \x7f", "            1", "            1"}},
         {{"Bad Bell [5m   !", " Kamnik \x7f", "            1", "            1"}},
         {}},
        {"a name whose length byte runs on into the city",
         withLengthByte({"Bob", "Bled", 1, 1}, 0, 40, '.'),
         {},
         "1",
         {{"Bob................", "Bled", "            1", "            1"}},
         {{"Bob................", "Bled", "            1", "            1"}},
         {}},
        {"rank 100 and above widen their lines",
         toplisttest::numberedUsers(101),
         {},
         "101",
         toplisttest::numberedRanks(101, 101),
         toplisttest::numberedRanks(101, 101),
         {}},
        {"totals beyond 32 bits and today's megabytes cut toward zero",
         users({{"Big", "", 2000000000, 2000000000}, {"Bigger", "", 2000000000, 1500000000}}),
         {.downloadBytesToday = -1999999, .uploadBytesToday = 999999},
         "5",
         {{"Big", "", "2,000,000,000", "2,000,000,000"}, {"Bigger", "", "2,000,000,000", "1,500,000,000"}},
         {{"Big", "", "2,000,000,000", "2,000,000,000"}, {"Bigger", "", "1,500,000,000", "2,000,000,000"}},
         {0, -1, 4000, 3500}},
        {"totals count the users not ranked",
         users({{"A", "", 900000, 100}, {"B", "", 800000, 200}, {"C", "", 700000, 3000000}}),
         {.downloadBytesToday = 1000000, .uploadBytesToday = 2000000},
         "1",
         {{"A", "", "      900,000", "          100"}},
         {{"C", "", "    3,000,000", "      700,000"}},
         {2, 1, 2, 3}},
        {"negative totals",
         users({{"Owes", "", -3000000, -1}}),
         {},
         "1",
         {{"Owes", "", "   -3 000 000", "           -1"}},
         {{"Owes", "", "           -1", "   -3 000 000"}},
         {0, 0, -3, 0}},
    };
}

TEST(TopListBulletin, EveryByteFollowsTheLineTables) {
    for (const BulletinCase& c : bulletinCases()) {
        std::string stats = recordwriter::encodeBbsStats(c.stats);
        EXPECT_EQ(bulletinOf(Zirmal, c.users, stats, c.rankCount),
                  toplisttest::expectedBulletin(Zirmal, c.byUploads, c.footer))
            << "zirmal: " << c.title;
        EXPECT_EQ(bulletinOf(Zirbek, c.users, stats, c.rankCount),
                  toplisttest::expectedBulletin(Zirbek, c.byDownloads, c.footer))
            << "zirbek: " << c.title;
    }
}

TEST(TopListBulletin, UsersBeyondTheTwoThousandthAreRanked) {
    // Keys ascending in file order: the best users are the last records.
    std::vector<recordwriter::User> users;
    // User number n uploads n thousand bytes, so record 2100 takes rank 1 with 2,100,000 and
    // record 1 takes the last rank with 1,000. A reader that stopped at 2000 records would miss
    // the best hundred.
    for (int number = 1; number <= 2100; ++number) users.push_back({"U", "", number * 1000, 0});
    std::string written = bulletinOf(Zirmal, testsupport::users(users), recordwriter::encodeBbsStats({}), "2100");
    std::string first = toplisttest::expectedRankLine(1, {"U", "", "    2,100,000", "            0"});
    std::string last = toplisttest::expectedRankLine(2100, {"U", "", "        1,000", "            0"});
    EXPECT_NE(written.find(first), std::string::npos);
    EXPECT_NE(written.find(last), std::string::npos);
    std::size_t lines = 0;
    // The search goes on two bytes after each hit, past the CR LF just counted. The total of 2110
    // lines also catches a rank missing or doubled in the middle, which the two searches above
    // would not notice.
    for (std::size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 5u + 2100u + 5u);
}

// The keys pass reads USERS.DAT for the ranks and sums the footer's totals
// as it goes. While the file is as that pass found it, the rank lines and
// the totals take over what it read: with every user ranked, the file is
// read once. Once the BBS has written the file or put another in its place,
// the users of the ranks chosen and the totals are read again, as the file
// stands when each is written.
TEST(TopListBulletin, ShowsUsersDatAsItStandsAtEachStepOfTheRun) {
    // Builds a byte count field of 13 columns: 3 gives "3,000,000" after four blanks. It holds for
    // counts from 1 to 999; from 1000 on a comma would be missing.
    auto millions = [](int count) {
        std::string text = std::to_string(count) + ",000,000";
        return std::string(13 - text.size(), ' ') + text;
    };
    std::vector<recordwriter::User> read;
    // In the new file all users have equal keys, so ranking it afresh would put New 1 first. The
    // expected lines start with New 10, which shows that the ranks still come from the keys of the
    // old file.
    std::vector<recordwriter::User> rewritten;
    for (int number = 1; number <= 10; ++number) {
        read.push_back({"Old " + std::to_string(number), "", number * 1000000, number * 2000000});
        rewritten.push_back({"New " + std::to_string(number), "", 3000000, 1000000});
    }
    enum class Meanwhile { Nothing, ReplacedByRename, RewrittenInPlace };
    struct ChangeCase {
        const char* what;
        int rankCount;
        Meanwhile meanwhile;
        int atOpen;  // of Users.dat: the rank lines' is the third, the totals' the fourth
        // The three flags say whether the rank lines show the new file, whether the totals do, and
        // whether Users.dat sees a second read at all.
        bool newLines;
        bool newTotals;
        bool readAgain;
    };
    // A change at the fourth open comes after the rank lines were taken, so those bulletins pair
    // old names with new totals. With three of ten users ranked, even an unchanged file is read
    // again.
    const ChangeCase cases[] = {
        {"unchanged, every user ranked", 10, Meanwhile::Nothing, 0, false, false, false},
        {"unchanged, three users ranked", 3, Meanwhile::Nothing, 0, false, false, true},
        {"another file put in its place before the rank lines", 10, Meanwhile::ReplacedByRename, 3, true, true, true},
        {"written in place before the rank lines", 10, Meanwhile::RewrittenInPlace, 3, true, true, true},
        {"written in place before the totals", 10, Meanwhile::RewrittenInPlace, 4, false, true, true},
        {"another file put in its place before the totals", 3, Meanwhile::ReplacedByRename, 4, false, true, true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::writeFile(dir.file("Users.dat"), testsupport::users(read));
        testsupport::writeFile(dir.file("BBS.dat"), recordwriter::encodeBbsStats({}));
        // Written long ago: a write now changes its time, however coarse the clock.
        struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file("Users.dat").c_str(), longAgo, 0), 0);
        // The replacement is complete before the program starts, since the rename happens inside
        // the run, at the chosen open. Both files hold ten records, so the number of users does
        // not give the change away.
        testsupport::writeFile(dir.file("NEWUSERS.DAT"), testsupport::users(rewritten));

        testsupport::RunOptions options;
        options.arguments = {std::to_string(c.rankCount)};
        options.directory = dir.path;
        // The keys pass reads the one block of Users.dat; a second read is a later step's.
        options.faults = "read:Users.dat:2:mark:" + dir.file("read-again");
        std::string at = std::to_string(c.atOpen);
        if (c.meanwhile == Meanwhile::ReplacedByRename)
            options.faults += ";open:Users.dat:" + at + ":rename:NEWUSERS.DAT:Users.dat";
        if (c.meanwhile == Meanwhile::RewrittenInPlace)
            options.faults += ";open:Users.dat:" + at + ":pause:" + dir.file("paused");
        // The run is started and finished in two steps because the rewrite in place has to happen
        // between them, while the program is paused at its open of Users.dat.
        testsupport::StartedRun started = testsupport::start(testsupport::programPath("zirmal"), options);
        if (c.meanwhile == Meanwhile::RewrittenInPlace) {
            ASSERT_TRUE(testsupport::rewriteWhilePaused(dir.file("paused"), dir.file("Users.dat"),
                                                        testsupport::users(rewritten)));
        }
        testsupport::RunResult result = testsupport::finish(started);
        ASSERT_EQ(result.exitCode, 0) << result.standardOutput;

        // The ranks are those of the keys read, whatever the records hold later.
        std::vector<ShownRank> ranks;
        // Counts down from the best key: three ranks give users 10, 9 and 8. The rank count must
        // not exceed the ten users of the file.
        for (int number = 10; number > 10 - c.rankCount; --number)
            ranks.push_back(
                c.newLines ? ShownRank{"New " + std::to_string(number), "", millions(3), millions(1)}
                           : ShownRank{"Old " + std::to_string(number), "", millions(number), millions(2 * number)});
        // The totals cover all ten users, however many are ranked. The old file sums to 1 + 2 +
        // ... + 10 = 55 million up and twice that down, the new one to ten times 3 and ten times 1
        // million.
        ShownFooter footer = c.newTotals ? ShownFooter{0, 0, 30, 10} : ShownFooter{0, 0, 55, 110};
        EXPECT_EQ(testsupport::readFile(dir.file("ZIRMAL.ANS")), toplisttest::expectedBulletin(Zirmal, ranks, footer));
        EXPECT_EQ(testsupport::fileExists(dir.file("read-again")), c.readAgain);
    }
}

struct ByteCountCase {
    std::int32_t value;
    const char* field;
};

TEST(ByteCount, GroupsDigitsByThreesInThirteenColumns) {
    // Positive numbers are grouped with commas, negative ones with blanks. The minus sign takes a
    // place in the grouping like a digit: -999999999 has ten characters and splits into "-",
    // "999", "999", "999". INT32_MIN has eleven, so its last digit is dropped and -214748364 is
    // grouped.
    const ByteCountCase cases[] = {
        {0, "            0"},
        {999, "          999"},
        {1000, "        1,000"},
        {12345, "       12,345"},
        {999999, "      999,999"},
        {1000000, "    1,000,000"},
        {999999999, "  999,999,999"},
        {1000000000, "1,000,000,000"},
        {2147483647, "2,147,483,647"},
        {-5, "           -5"},
        {-1234, "       -1 234"},
        {-1234567, "   -1 234 567"},
        // Below -999,999,999 only the first ten characters of the digits fit.
        {-999999999, "- 999 999 999"},
        {-1000000000, "- 100 000 000"},
        {INT32_MIN, "- 214 748 364"},
    };
    // Both byte columns stand at the end of a rank line, before its frame.
    const std::string end = "\x1b[37;40m\xDB\x1b[1;30m\xDB\r\n";
    for (const ByteCountCase& c : cases) {
        toplist::RankedUser user;
        // The same value goes into both columns, so one line tests the formatting of each.
        user.rankingBytes = c.value;
        user.otherBytes = c.value;
        std::string line;
        toplist::appendRankLine(line, 1, user);
        // This must stop the test on failure: the offset below counts back from the end and relies
        // on the line closing with exactly these bytes.
        ASSERT_TRUE(line.ends_with(end));
        // 27 is two fields of 13 columns and the blank between them. Counting from the end keeps
        // the check independent of the widths of rank, name and city.
        std::string columns = line.substr(line.size() - end.size() - 27, 27);
        EXPECT_EQ(columns, std::string(c.field) + " " + c.field) << c.value;
    }
}

}  // namespace
