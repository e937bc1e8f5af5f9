// Ctrl-C in the middle of every long step of a run, on boards big enough for
// each step to read or write on for a while: the run ends with 255 at once,
// not a block more read nor a byte more written, the old bulletin kept and no
// temporary file left. The fault hook sends the signal at a call the step
// makes, and marks any read or write that follows, so that how fast the
// machine is changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "callers/name_set.h"
#include "platform/process.h"
#include "tests/callers_fixture.h"
#include "tests/test_support.h"
#include "toplist/ranking.h"

namespace {

using testsupport::TempDir;

const std::string OldBulletin = "the bulletin callers saw yesterday\r\n";
const char* const BreakWords = ": interrupted (Ctrl-C) before the bulletin took its place; the old one is kept";

// Made by the fault hook beside the board, once a file is read or written
// after the signal.
const char* const ReadAfterTheBreak = "read-after-the-break";
const char* const WrittenAfterTheBreak = "written-after-the-break";

// 16,000 users: every pass over USERS.DAT reads 45 blocks, the bulletin
// goes out in nine blocks of rank lines, and the first block of the plain
// companion follows the bulletin's fifth, that of the web page its third.
constexpr int TopListUsers = 16000;

void writeTopListBoard(const std::string& directory) {
    std::vector<recordwriter::User> users;
    for (int number = 1; number <= TopListUsers; ++number)
        users.push_back({"User " + std::to_string(number), "Town " + std::to_string(number % 977), number * 1000,
                         (TopListUsers - number) * 1000});
    testsupport::writeFile(directory + "/Users.dat", testsupport::users(users));
    testsupport::writeFile(directory + "/BBS.dat", recordwriter::encodeBbsStats({}));
    for (const char* name : {"ZIRMAL.ANS", "ZIRMAL.ASC", "ZIRMAL.HTM"})
        testsupport::writeFile(directory + "/" + name, OldBulletin);
}

// Three thousand users, "Member1" to "Member3000".
std::vector<recordwriter::User> members() {
    std::vector<recordwriter::User> users;
    for (int number = 1; number <= 3000; ++number)
        users.push_back({"Member" + std::to_string(number), "Town", 1000000, 2000000});
    return users;
}

void writeCallersBoard(const std::string& directory, const callerstest::Board& board) {
    callerstest::writeBoard(directory, board);
    testsupport::writeFile(directory + "/Vovazer.Ans", OldBulletin);
}

// Fifteen callers behind 5,000 local logons of the sysop, some six blocks of
// LASTCALL.DAT that the walk passes over.
void writeLongWalk(const std::string& directory) {
    callerstest::Board board = callerstest::boardOfRemoteCallers(15);
    board.calls.insert(board.calls.end(), 5000, callerstest::localCall("Sysop"));
    writeCallersBoard(directory, board);
}

// Callers who are the last users of USERS.DAT: the first look-up reads all of
// it, some nine blocks.
void writeLateCallers(const std::string& directory) {
    callerstest::Board board;
    board.users = members();
    for (int i = 0; i < 15; ++i) board.calls.push_back(callerstest::remoteCall("Member3000"));
    writeCallersBoard(directory, board);
}

// Callers who are the first users of USERS.DAT: the walk reads its first
// block only, the footer's totals the rest.
void writeEarlyCallers(const std::string& directory) {
    callerstest::Board board;
    board.users = members();
    for (int i = 0; i < 15; ++i) board.calls.push_back(callerstest::remoteCall("Member1"));
    writeCallersBoard(directory, board);
}

struct BreakMoment {
    const char* step;
    const char* program;
    std::vector<std::string> arguments;
    std::function<void(const std::string&)> writeBoard;
    const char* signalAt;  // the fault hook's event, at which SIGINT comes
};

// "[#.]*" is any of the run's temporary files: the bulletin's and its
// companions'.
// clang-format off
const BreakMoment Moments[] = {
    {"the rank keys, at their first block", "zirmal", {"16000"}, writeTopListBoard, "read:Users.dat:1"},
    {"the ranked users, as their pass opens USERS.DAT", "zirmal", {"16000"}, writeTopListBoard,
     "opened:Users.dat:3"},
    {"the rank lines, at their first block", "zirmal", {"16000"}, writeTopListBoard, "write:[#.]*:1"},
    {"the plain companion, at the bulletin's block before its first", "zirmal", {"--ascii", "16000"},
     writeTopListBoard, "write:[#.]*:5"},
    {"the web page, at the bulletin's block before its first", "zirmal", {"--html", "16000"}, writeTopListBoard,
     "write:[#.]*:3"},
    {"the close, at the bulletin's fsync, before the companions' last blocks", "zirmal", {"--ascii", "--html", "300"},
     writeTopListBoard, "fsync:[#.]*:1"},
    {"the top list's totals, as their pass opens USERS.DAT", "zirmal", {"16000"}, writeTopListBoard,
     "opened:Users.dat:4"},
    {"the walk, at its second block", "callers", {"15"}, writeLongWalk, "read:LASTCALL.DAT:2"},
    {"the look-ups, at the first block of USERS.DAT", "callers", {"15"}, writeLateCallers, "read:USERS.DAT:1"},
    {"the callers' totals, as their pass opens USERS.DAT", "callers", {"15"}, writeEarlyCallers,
     "opened:USERS.DAT:2"},
};
// clang-format on

TEST(UserBreak, EveryLongStepEndsAtOnceAndReadsAndWritesNoMore) {
    for (const BreakMoment& moment : Moments) {
        SCOPED_TRACE(std::string(moment.program) + ", " + moment.step);
        TempDir dir;
        std::string board = dir.file("board");
        ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
        moment.writeBoard(board);
        auto before = testsupport::snapshotDirectory(board);
        testsupport::RunResult result =
            testsupport::runIn(board, moment.program, moment.arguments, [&](testsupport::RunOptions& options) {
                options.faults = std::string(moment.signalAt) + ":signal:2;read:*:+1:mark:../" + ReadAfterTheBreak +
                                 ";write:*:+1:mark:../" + WrittenAfterTheBreak;
            });
        EXPECT_EQ(result.exitCode, 255) << result.standardError;
        EXPECT_EQ(result.words, moment.program + std::string(BreakWords));
        EXPECT_FALSE(testsupport::fileExists(dir.file(ReadAfterTheBreak)));
        EXPECT_FALSE(testsupport::fileExists(dir.file(WrittenAfterTheBreak)));
        EXPECT_EQ(testsupport::snapshotDirectory(board), before);
    }
}

// The steps that make no call on their way, each with a break pending as it
// begins: the step itself ends the run, and what follows it never runs.
struct StepWithoutCalls {
    const char* step;
    std::function<void()> run;
};

void sortManyKeys() {
    toplist::Ranking ranking;
    for (std::uint32_t number = 1; number <= 100000; ++number)
        ranking.push_back({static_cast<std::int32_t>(number * 7919 % 100003), number});
    toplist::sortRanking(ranking);
}

// The look-ups run through the names until the 32nd makes the table.
void makeALookUpTable() {
    callers::NameSet names;
    callers::expectNames(names, 100000);
    for (int number = 1; number <= 100000; ++number) callers::insert(names, "Member" + std::to_string(number));
    for (int lookup = 0; lookup < 40; ++lookup) callers::contains(names, "Nobody");
}

TEST(UserBreakDeathTest, EveryStepWithoutCallsAnswersABreakItself) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const StepWithoutCalls steps[] = {
        {"the sort of the rank keys", sortManyKeys},
        {"the table of the names seen", makeALookUpTable},
    };
    for (const StepWithoutCalls& step : steps) {
        auto runWithABreakPending = [&] {
            platform::startProcess();
            raise(SIGINT);
            step.run();
            std::fputs("the step ran to its end", stderr);
            std::_Exit(0);
        };
        EXPECT_EXIT(runWithABreakPending(), testing::ExitedWithCode(255), "interrupted \\(Ctrl-C\\)") << step.step;
    }
}

}  // namespace
