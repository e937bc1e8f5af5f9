// The footer of callers' bulletin, byte for byte: today's and the all-time
// totals, and USERS.DAT read again only when the BBS has written it since
// the walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"

namespace {

using callerstest::Board;
using callerstest::Credits;
using callerstest::Legend;
using callerstest::local;
using callerstest::remote;
using callerstest::runBoard;
using callerstest::RunOfOne;
using callerstest::Separator;
using callerstest::todayRow;
using callerstest::totalRow;
using callerstest::User;
using testsupport::TempDir;

struct FooterCase {
    const char* what;
    recordwriter::BbsStats stats;
    std::vector<User> users;
    std::string today;
    std::string total;
};

TEST(Footer, ShowsTodayAndTheAllTimeTotals) {
    const FooterCase cases[] = {
        {"zeros", {0, 0, 0, 0}, {}, todayRow("    0", "    0", "    0"), totalRow("    0", "    0", "    0")},
        {"999 bytes today are 0 kilobytes",
         {3, 999, 999, 10},
         {},
         todayRow("    3", "    0", "    0"),
         totalRow("   10", "    0", "    0")},
        {"a million bytes today",
         {3, 2000000, 1000000, 10},
         {},
         todayRow("    3", " 1000", " 2000"),
         totalRow("   10", "    1", "    2")},
        {"calls today stored as FFFF",
         {-1, 0, 0, 0},
         {},
         todayRow("   -1", "    0", "    0"),
         totalRow("    0", "    0", "    0")},
        {"six-digit total calls",
         {0, 0, 0, 123456},
         {},
         todayRow("    0", "    0", "    0"),
         totalRow("123456", "    0", "    0")},
        {"each user is divided before adding",
         {0, 0, 0, 0},
         {{"A", "", 1999999, 999999}, {"B", "", 1999999, 999999}},
         todayRow("    0", "    0", "    0"),
         totalRow("    0", "    2", "    0")},
        {"today and users add up",
         {0, 1500000, 2500000, 7},
         {{"A", "", 3000000, 4000000}},
         todayRow("    0", " 2500", " 1500"),
         totalRow("    7", "    5", "    5")},
        {"stored negative totals count as negative",
         {0, -3000000, 0, 0},
         {{"A", "", -5000000, 1000000}},
         todayRow("    0", "    0", "-3000"),
         totalRow("    0", "   -5", "   -2")},
        {"totals do not wrap",
         {0, 0, INT32_MAX, 0},
         {{"A", "", 2000000000, INT32_MAX}, {"B", "", 2000000000, INT32_MAX}, {"C", "", 2000000000, INT32_MAX}},
         todayRow("    0", "2147483", "    0"),
         totalRow("    0", " 8147", " 6441")},
    };
    for (const FooterCase& c : cases) {
        Board board;
        board.calls = {remote("Ann")};
        board.users = c.users;
        board.stats = c.stats;
        RunOfOne run = runBoard(board, 1);
        EXPECT_EQ(run.result.exitCode, 0) << c.what;
        EXPECT_EQ(run.parts.footer, Legend + c.today + c.total + Credits) << c.what;
    }
}

TEST(Footer, FollowsTheHeaderDirectlyWhenNoCallerIsListed) {
    Board board;
    board.calls = {local("Sysop")};
    board.users = {{"Sysop", "Home", 0, 0}};
    TempDir dir;
    callerstest::writeBoard(dir, board);
    testsupport::RunResult result = callerstest::runCallers(dir, {"5"});
    EXPECT_EQ(result.standardError, callerstest::completeRunLog(0));
    std::string bulletin = testsupport::readFile(dir.file("Vovazer.Ans"));
    auto parts = callerstest::splitBulletin(bulletin);
    EXPECT_TRUE(parts.callerLines.empty());
    EXPECT_EQ(parts.header + parts.footer, bulletin);
    // On the display the footer starts on row 8.
    text::AnsiScreen screen = screentest::playedScreen(bulletin);
    EXPECT_EQ(screentest::rowText(screen, 8), Separator);
}

// The walk reads USERS.DAT only as far as its callers need; the footer then
// sums every user. While the file is as the walk found it, the footer takes
// over what the walk read and reads on after it: for a caller the walk did
// not know, nothing at all. Once the BBS has written the file or put another
// in its place, the footer reads it all again and shows what it holds now.
TEST(Footer, ReadsUsersDatAgainOnlyWhenTheBbsHasWrittenItSinceTheWalk) {
    std::vector<User> walked(10, User{"Regular", "", 2000000, 3000000});
    walked.front().name = "First";
    const std::vector<User> rewritten(10, User{"Regular", "", 5000000, 1000000});
    enum class Meanwhile { Nothing, ReplacedByRename, RewrittenInPlace };
    struct ChangeCase {
        const char* what;
        const char* caller;
        Meanwhile meanwhile;
        bool readAgain;  // the block of USERS.DAT read a second time, by the footer
        std::string total;
    };
    const ChangeCase cases[] = {
        {"unchanged, the walk read it all", "Stranger", Meanwhile::Nothing, false, totalRow("    0", "   20", "   30")},
        {"unchanged, the walk stopped at the first user", "First", Meanwhile::Nothing, true,
         totalRow("    0", "   20", "   30")},
        {"another file put in its place", "Stranger", Meanwhile::ReplacedByRename, true,
         totalRow("    0", "   50", "   10")},
        {"written in place, same size", "Stranger", Meanwhile::RewrittenInPlace, true,
         totalRow("    0", "   50", "   10")},
        {"written in place after a walk that stopped early", "First", Meanwhile::RewrittenInPlace, true,
         totalRow("    0", "   50", "   10")},
    };
    for (const ChangeCase& c : cases) {
        TempDir dir;
        Board board;
        board.calls = {remote(c.caller)};
        board.users = walked;
        callerstest::writeBoard(dir, board);
        // Written long ago: a write now changes its time, however coarse the clock.
        struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file("USERS.DAT").c_str(), longAgo, 0), 0);
        testsupport::writeFile(dir.file("NEWUSERS.DAT"), testsupport::users(rewritten));

        testsupport::RunOptions options;
        options.arguments = {"1"};
        options.directory = dir.path;
        // The walk reads the one block of USERS.DAT; a second read is the footer's.
        options.faults = "read:USERS.DAT:2:mark:" + dir.file("read-again");
        // The footer's open of USERS.DAT is its second.
        if (c.meanwhile == Meanwhile::ReplacedByRename)
            options.faults += ";open:USERS.DAT:2:rename:NEWUSERS.DAT:USERS.DAT";
        if (c.meanwhile == Meanwhile::RewrittenInPlace)
            options.faults += ";open:USERS.DAT:2:pause:" + dir.file("paused");
        testsupport::StartedRun started = testsupport::start(testsupport::programPath("callers"), options);
        if (c.meanwhile == Meanwhile::RewrittenInPlace) {
            ASSERT_TRUE(testsupport::rewriteWhilePaused(dir.file("paused"), dir.file("USERS.DAT"),
                                                        testsupport::users(rewritten)));
        }
        testsupport::RunResult result = testsupport::finish(started);
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.standardError, callerstest::completeRunLog(1)) << c.what;
        auto parts = callerstest::splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans")));
        EXPECT_EQ(parts.footer, Legend + todayRow("    0", "    0", "    0") + c.total + Credits) << c.what;
        EXPECT_EQ(testsupport::fileExists(dir.file("read-again")), c.readAgain) << c.what;
    }
}

}  // namespace
