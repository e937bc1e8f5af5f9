// What a BBS machine does to the programs: a disk that fills up, no file
// handle left, Ctrl-C in the middle of a run, and a BBS writing its files
// while the bulletin is made. None of it may leave a broken bulletin where a
// good one stood, or change a data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "bbsdata/records.h"
#include "tests/callers_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using callerstest::Board;
using testsupport::TempDir;

const std::string EarlierBulletin = "the bulletin callers saw this morning\r\n";

bool endsLikeACompleteBulletin(const std::string& bulletin) {
    const std::string end = "\x1b[0m\r\n\x1b[37m\x01";
    return bulletin.rfind("\x05\x1b[40m\x1b[2J", 0) == 0 && bulletin.size() > end.size() &&
           bulletin.compare(bulletin.size() - end.size(), end.size(), end) == 0;
}

testsupport::RunResult runWith(const TempDir& dir, const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::pair<int, rlim_t>>& limits) {
    return testsupport::runIn(dir.path, program, arguments, [&](auto& options) { options.limits = limits; });
}

TEST(FaultInjection, AFullDiskStopsTheRunAndKeepsTheOldBulletin) {
    struct DiskCase {
        const char* program;
        const char* bulletin;
        std::string argument;
        rlim_t fileSizeLimit;
    };
    // The top list of a big board fills the disk in the middle of its lines;
    // the small bulletin of callers fills it when it is written out at the end.
    const DiskCase cases[] = {{"callers", "Vovazer.Ans", "15", 2000},
                              {"zirmal", "ZIRMAL.ANS", "3000", 100000},
                              {"zirbek", "ZIRBEK.ANS", "3000", 0}};
    for (const DiskCase& c : cases) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(20));
        testsupport::writeFile(
            dir.file("USERS.DAT"),
            toplisttest::numberedUsers(999) + toplisttest::numberedUsers(999) + toplisttest::numberedUsers(999));
        testsupport::writeFile(dir.file(c.bulletin), EarlierBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = runWith(dir, c.program, {c.argument}, {{RLIMIT_FSIZE, c.fileSizeLimit}});
        EXPECT_EQ(result.exitCode, 101) << c.program;
        EXPECT_EQ(result.standardOutput.rfind("Runtime error 101 at ", 0), 0u) << c.program;
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before) << c.program;
    }
}

TEST(FaultInjection, NoFreeFileHandle) {
    // Standard input, output and error take three handles, and the system
    // needs a fourth to start the program at all; each limit above that lets
    // one more file open.
    struct HandleCase {
        rlim_t handles;
        int exitCode;
        std::string consoleEnd;
    };
    const HandleCase cases[] = {
        {4, 4, "[\u25A0] Processing Lastcaller data!\n"},
        {5, 1, "[\u25A0] Processing Users.dat!\n[!] Error opening file USERS.DAT\n"},
        {6, 1, "[\u25A0] Processing Config.Cf0!\n[!] Error opening file CONFIG.CF0\n"},
        {7, 1, "[\u25A0] Processing BBS data!\n[!] Error opening file BBS.DAT\n"},
        {8, 0, "[\u25A0] Closing output files\n"},
    };
    for (const HandleCase& c : cases) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        testsupport::writeFile(dir.file("Vovazer.Ans"), EarlierBulletin);
        testsupport::RunResult result = runWith(dir, "callers", {"3"}, {{RLIMIT_NOFILE, c.handles}});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.handles << " handles";
        ASSERT_GE(result.standardError.size(), c.consoleEnd.size());
        EXPECT_EQ(result.standardError.substr(result.standardError.size() - c.consoleEnd.size()), c.consoleEnd)
            << c.handles << " handles";
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")) == EarlierBulletin, c.exitCode != 0);
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    }
    TempDir dir;
    testsupport::writeFile(dir.file("USERS.DAT"), toplisttest::numberedUsers(5));
    testsupport::writeFile(dir.file("BBS.DAT"), recordwriter::encodeBbsStats({}));
    testsupport::RunResult result = runWith(dir, "zirmal", {"5"}, {{RLIMIT_NOFILE, 4}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.standardError.find("! Error scanning bbs.dat\n"), std::string::npos);
}

testsupport::RunResult runWithFaults(const TempDir& dir, const std::string& program,
                                     const std::vector<std::string>& arguments, const std::string& faults) {
    return testsupport::runIn(dir.path, program, arguments, [&](auto& options) { options.faults = faults; });
}

// A board whose walk passes over thousands of local logons of the sysop,
// several blocks of LASTCALL.DAT, before it reaches the fifteen callers it
// lists; beside it the bulletin callers saw before.
void writeLongWalk(const TempDir& dir) {
    Board board = callerstest::boardOfRemoteCallers(15);
    board.calls.insert(board.calls.end(), 5000, callerstest::localCall("Sysop"));
    callerstest::writeBoard(dir, board);
    testsupport::writeFile(dir.file("Vovazer.Ans"), EarlierBulletin);
}

// A board of a few blocks of users for the top lists.
void writeManyUsers(const TempDir& dir, const std::string& bulletinName) {
    testsupport::writeFile(dir.file("USERS.DAT"), toplisttest::numberedUsers(999) + toplisttest::numberedUsers(999));
    testsupport::writeFile(dir.file("BBS.DAT"), recordwriter::encodeBbsStats({}));
    testsupport::writeFile(dir.file(bulletinName), EarlierBulletin);
}

// Ctrl-C as the walk reads its first record, and as zirmal reads its first
// block of keys: answered before anything more is read.
TEST(FaultInjection, CtrlCEndsTheRunAndKeepsTheOldBulletin) {
    TempDir dir;
    writeLongWalk(dir);
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = runWithFaults(dir, "callers", {"15"}, "read:LASTCALL.DAT:1:signal:2");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.standardError.find("^C"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find("Closing output files"), std::string::npos);
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);

    TempDir top;
    writeManyUsers(top, "ZIRMAL.ANS");
    auto topBefore = testsupport::snapshotDirectory(top.path);
    result = runWithFaults(top, "zirmal", {"1000000"}, "read:USERS.DAT:1:signal:2");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.standardError.find("^C"), std::string::npos) << result.standardError;
    EXPECT_EQ(testsupport::snapshotDirectory(top.path), topBefore);
}

TEST(FaultInjection, TerminationFromOutsideRemovesTheUnfinishedBulletin) {
    TempDir dir;
    writeLongWalk(dir);
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = runWithFaults(dir, "callers", {"15"}, "read:LASTCALL.DAT:2:signal:15");
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
}

// The BBS takes LASTCALL.DAT away, or marks it read-only, after the records
// were counted and before the walk opens the file again: that opening fails,
// and the run ends with its line.
TEST(FaultInjection, ALastCallFileThatCannotBeOpenedAgainEndsTheWalk) {
    for (const char* action : {"unlink:LASTCALL.DAT", "chmod:444:LASTCALL.DAT"}) {
        TempDir dir;
        writeLongWalk(dir);
        // The second opening is the count's, the third the walk's.
        testsupport::RunResult result =
            runWithFaults(dir, "callers", {"15"}, std::string("open:LASTCALL.DAT:3:") + action);
        EXPECT_EQ(result.exitCode, 1) << action;
        const std::string end = "[\u25A0] Scanning User:\n[!] Error opening file LASTCALL.DAT\n";
        ASSERT_GE(result.standardError.size(), end.size()) << action;
        EXPECT_EQ(result.standardError.substr(result.standardError.size() - end.size()), end) << action;
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), EarlierBulletin) << action;
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty()) << action;
    }
}

// Once the walk has opened LASTCALL.DAT, the BBS may remove it, put another
// file in its place or mark it read-only: the walk lists the file as it
// stood when the walk began, to the end.
TEST(FaultInjection, TheWalkListsTheLastCallFileAsItStoodWhenTheWalkBegan) {
    TempDir untouched;
    writeLongWalk(untouched);
    testsupport::RunResult expected = runWithFaults(untouched, "callers", {"15"}, "");
    ASSERT_EQ(expected.exitCode, 0);
    std::string expectedBulletin = testsupport::readFile(untouched.file("Vovazer.Ans"));

    // Before the walk's first read (the count reads nothing), and between two of its blocks.
    const char* moments[] = {"read:LASTCALL.DAT:1", "read:LASTCALL.DAT:2"};
    const char* changes[] = {"unlink:LASTCALL.DAT", "rename:OTHER.DAT:LASTCALL.DAT", "chmod:444:LASTCALL.DAT"};
    for (const char* moment : moments) {
        for (const char* change : changes) {
            std::string fault = std::string(moment) + ":" + change;
            TempDir dir;
            writeLongWalk(dir);
            testsupport::writeFile(dir.file("OTHER.DAT"),
                                   testsupport::lastCalls({callerstest::remoteCall("Stranger")}));
            testsupport::RunResult result = runWithFaults(dir, "callers", {"15"}, fault);
            EXPECT_EQ(result.exitCode, 0) << fault << "\n" << result.standardOutput;
            EXPECT_EQ(result.standardError, expected.standardError) << fault;
            EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), expectedBulletin) << fault;
            EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty()) << fault;
        }
    }
}

// A data file cut between two passes over it, or in the middle of one: the
// first read that finds its record missing stops the run (100).
TEST(FaultInjection, ADataFileCutBetweenOrDuringPassesStopsTheRun) {
    struct CutCase {
        const char* program;
        const char* bulletin;
        const char* argument;
        std::string fault;
    };
    const std::string tenCalls = std::to_string(10 * bbsdata::LastCallRecordSize);
    const std::string tenUsers = std::to_string(10 * bbsdata::UserRecordSize);
    const CutCase cases[] = {
        // LASTCALL.DAT cut to ten calls as the walk opens it, after all were counted.
        {"callers", "Vovazer.Ans", "15", "opened:LASTCALL.DAT:3:truncate:" + tenCalls + ":LASTCALL.DAT"},
        // ... and before the walk's second block.
        {"callers", "Vovazer.Ans", "15", "read:LASTCALL.DAT:2:truncate:" + tenCalls + ":LASTCALL.DAT"},
        // USERS.DAT cut before the second block of keys.
        {"zirmal", "ZIRMAL.ANS", "2000", "read:USERS.DAT:2:truncate:" + tenUsers + ":USERS.DAT"},
        // ... and as the rank lines' pass opens it, after the keys were read.
        {"zirbek", "ZIRBEK.ANS", "2000", "opened:USERS.DAT:3:truncate:" + tenUsers + ":USERS.DAT"},
    };
    for (const CutCase& c : cases) {
        TempDir dir;
        writeLongWalk(dir);
        writeManyUsers(dir, c.bulletin);
        testsupport::RunResult result = runWithFaults(dir, c.program, {c.argument}, c.fault);
        EXPECT_EQ(result.exitCode, 100) << c.fault;
        EXPECT_EQ(result.standardOutput.rfind("Runtime error 100 at ", 0), 0u) << c.fault;
        EXPECT_EQ(testsupport::readFile(dir.file(c.bulletin)), EarlierBulletin) << c.fault;
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty()) << c.fault;
    }
}

// The BBS appends calls (a record in two writes, so that a partial record is
// sometimes there) and rewrites USERS.DAT in place while callers runs again
// and again. Whatever the timing, the bulletin at its name is always whole.
TEST(FaultInjection, ABbsWritingItsFilesNeverYieldsABrokenBulletin) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(200));
    testsupport::writeFile(dir.file("Vovazer.Ans"), EarlierBulletin);
    pid_t writer = fork();
    if (writer == 0) {
        std::string call = recordwriter::encodeLastCall(callerstest::remoteCall("Newcomer"));
        std::string users = testsupport::users({{"Sysop", "Home", 5000000, 7000000}, {"Caller7", "", 1, 2}});
        for (int round = 0; round < 200000; ++round) {
            int lastCalls = open(dir.file("LASTCALL.DAT").c_str(), O_WRONLY | O_APPEND);
            if (write(lastCalls, call.data(), 100) < 0 || write(lastCalls, call.data() + 100, 64) < 0) _exit(1);
            close(lastCalls);
            int usersFile = open(dir.file("USERS.DAT").c_str(), O_WRONLY | O_TRUNC);
            std::size_t half = round % 2 == 0 ? users.size() : users.size() / 2 + 7;
            if (write(usersFile, users.data(), half) < 0) _exit(1);
            if (half < users.size() && write(usersFile, users.data() + half, users.size() - half) < 0) _exit(1);
            close(usersFile);
        }
        _exit(0);
    }
    int complete = 0;
    int stopped = 0;
    auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
        testsupport::RunResult result = runWith(dir, "callers", {"15"}, {});
        std::string bulletin = testsupport::readFile(dir.file("Vovazer.Ans"));
        if (result.exitCode == 0) {
            ++complete;
            ASSERT_TRUE(endsLikeACompleteBulletin(bulletin));
            auto parts = callerstest::splitBulletin(bulletin);
            ASSERT_TRUE(parts.wellFormed);
            EXPECT_EQ(parts.callerLines.size(), 15u);
        } else {
            ++stopped;
            EXPECT_EQ(result.exitCode, 100) << result.standardOutput;
            EXPECT_TRUE(bulletin == EarlierBulletin || endsLikeACompleteBulletin(bulletin));
        }
        ASSERT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_GT(complete + stopped, 10);
    std::printf("%d complete runs, %d stopped at a partial record\n", complete, stopped);
}

}  // namespace
