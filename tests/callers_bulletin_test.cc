// The bulletin of callers, byte for byte: the header, the caller lines and
// the walk that picks them, the footer, and the bulletin of the sample BBS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"

namespace {

using callerstest::Board;
using callerstest::Credits;
using callerstest::Esc;
using callerstest::expectedLine;
using callerstest::LastCall;
using callerstest::Legend;
using callerstest::local;
using callerstest::NewMark;
using callerstest::padded;
using callerstest::remote;
using callerstest::runBoard;
using callerstest::RunOfOne;
using callerstest::Separator;
using callerstest::slots;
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
            for (int tries = 0; tries < 60000 && !testsupport::fileExists(dir.file("paused")); ++tries) usleep(1000);
            int users = open(dir.file("USERS.DAT").c_str(), O_WRONLY);
            ASSERT_GE(users, 0);
            std::string bytes = testsupport::users(rewritten);
            ASSERT_EQ(pwrite(users, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            close(users);
            unlink(dir.file("paused").c_str());
        }
        testsupport::RunResult result = testsupport::finish(started);
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.standardError, callerstest::completeRunLog(1)) << c.what;
        auto parts = callerstest::splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans")));
        EXPECT_EQ(parts.footer, Legend + todayRow("    0", "    0", "    0") + c.total + Credits) << c.what;
        EXPECT_EQ(testsupport::fileExists(dir.file("read-again")), c.readAgain) << c.what;
    }
}

// Stops that end a run after the header has been written.
struct StopCase {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    std::string console;
};

TEST(CallersStops, APartialRecordStopsTheRunAndKeepsTheOldBulletin) {
    const std::string scanning = callerstest::progressLog(4) + "[\u25A0] Scanning User:";
    const StopCase cases[] = {
        {"empty LASTCALL.DAT", [](const TempDir& d) { testsupport::writeFile(d.file("LASTCALL.DAT"), ""); },
         scanning + "\n"},
        {"partial last call",
         [](const TempDir& d) {
             testsupport::writeFile(d.file("LASTCALL.DAT"),
                                    testsupport::lastCalls({remote("A"), remote("B")}) + std::string(10, 'x'));
         },
         scanning + "\n"},
        {"partial user met by a lookup",
         [](const TempDir& d) {
             testsupport::writeFile(d.file("USERS.DAT"),
                                    testsupport::users({{"Sysop", "", 0, 0}}) + std::string(100, 'x'));
         },
         scanning + "\n"},
        {"partial user met first by the footer",
         [](const TempDir& d) {
             testsupport::writeFile(d.file("LASTCALL.DAT"), testsupport::lastCalls({local("Sysop"), remote("Sysop")}));
             testsupport::writeFile(d.file("USERS.DAT"),
                                    testsupport::users({{"Sysop", "", 0, 0}}) + std::string(363, 'x'));
         },
         scanning + "[1]\n"},
        {"one byte of a user",
         [](const TempDir& d) { testsupport::writeFile(d.file("USERS.DAT"), std::string(1, '\0')); }, scanning + "\n"},
    };
    for (const StopCase& c : cases) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        c.spoil(dir);
        testsupport::writeFile(dir.file("Vovazer.Ans"), "yesterday");
        testsupport::RunResult result = callerstest::runCallers(dir, {"2"});
        EXPECT_EQ(result.exitCode, 100) << c.what;
        EXPECT_EQ(result.standardOutput.substr(0, 21), "Runtime error 100 at ") << c.what;
        EXPECT_EQ(result.standardError, c.console) << c.what;
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), "yesterday") << c.what;
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty()) << c.what;
    }
}

TEST(SampleBulletin, IsTheCheckedGoldenBulletin) {
    TempDir dir;
    testsupport::RunOptions making;
    making.arguments = {dir.path};
    testsupport::RunResult made = testsupport::run(std::string(BULLETINS_BOARDS_DIR) + "/make_sample_bbs", making);
    ASSERT_EQ(made.exitCode, 0);
    // The sample in the repository is what the tool writes.
    for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
        EXPECT_EQ(testsupport::readFile(dir.file(name)),
                  testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/examples/bbs/" + name))
            << name;

    testsupport::RunResult result = callerstest::runCallers(dir, {"15"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, callerstest::completeRunLog(15));
    std::string bulletin = testsupport::readFile(dir.file("Vovazer.Ans"));
    EXPECT_EQ(bulletin, testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/tests/golden/callers_sample.ans"));

    auto parts = callerstest::splitBulletin(bulletin);
    ASSERT_EQ(parts.callerLines.size(), 15u);
    EXPECT_EQ(parts.callerLines[0],
              expectedLine("3", "16:12", "38400", "Newbie Nick    ", padded("Idrija", 21), NewMark, "    0", "    0"));
    EXPECT_EQ(parts.callerLines[7], expectedLine("2", "12:05", "21600", "The Archivist o", "Nova Gorica, Primorsk",
                                                 slots(".U....."), "104857", "    0"));
    EXPECT_EQ(parts.callerLines[8], expectedLine("12", "11:45", "local", padded("Guest", 15),
                                                 padded("Test Terminal", 21), slots("...R..."), "    0", "    0"));
    EXPECT_EQ(parts.footer,
              Legend + todayRow("   18", "116157", "21120") + totalRow("123456", " 6714", " 5310") + Credits);

    // On the display the first caller line is row 8, under the titles.
    text::AnsiScreen screen = screentest::playedScreen(bulletin);
    EXPECT_TRUE(screen.problems.empty());
    std::string row8 = screentest::rowText(screen, 8);
    EXPECT_EQ(row8.substr(1, 1), "3");
    EXPECT_EQ(row8.substr(3, 5), "16:12");
    EXPECT_EQ(row8.substr(9, 5), "38400");
    EXPECT_EQ(row8.substr(15, 15), "Newbie Nick    ");
    EXPECT_EQ(row8.substr(31, 21), padded("Idrija", 21));
    EXPECT_EQ(row8.substr(54, 7), "\xFA\xFANEW\xFA\xFA");
    EXPECT_EQ(row8.substr(62, 5), "    0");
    EXPECT_EQ(row8.substr(68, 2), "Kb");
    EXPECT_EQ(row8.substr(71, 5), "    0");
    EXPECT_EQ(row8.substr(77, 2), "Kb");
}

}  // namespace
