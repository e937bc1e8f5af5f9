// What a BBS machine does to the programs: a disk that fills up, no file
// handle left, Ctrl-C in the middle of a run, and a BBS writing its files
// while the bulletin is made. None of it may leave a broken bulletin where a
// good one stood, or change a data file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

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

testsupport::RunResult runWith(const TempDir& dir, const std::string& program, std::vector<std::string> arguments,
                               std::vector<std::pair<int, rlim_t>> limits, long interruptAfter = 0) {
    testsupport::RunOptions options;
    options.arguments = std::move(arguments);
    options.directory = dir.path;
    options.limits = std::move(limits);
    options.interruptAfterMicroseconds = interruptAfter;
    return testsupport::run(testsupport::programPath(program), options);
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
        testsupport::writeFile(dir.file("USERS.DAT"), toplisttest::numberedUsers(999) + toplisttest::numberedUsers(999) +
                                                          toplisttest::numberedUsers(999));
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

// A board whose walk takes seconds: every call is a local logon of the
// sysop; beside it the bulletin callers saw before.
void writeLongWalk(const TempDir& dir) {
    Board board;
    board.users = {{"Sysop", "Home", 0, 0}};
    board.calls.assign(300000, callerstest::localCall("Sysop"));
    callerstest::writeBoard(dir, board);
    testsupport::writeFile(dir.file("Vovazer.Ans"), EarlierBulletin);
}

TEST(FaultInjection, CtrlCEndsTheRunAndKeepsTheOldBulletin) {
    TempDir dir;
    writeLongWalk(dir);
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = runWith(dir, "callers", {"15"}, {}, 200000);
    EXPECT_EQ(result.exitCode, 255);
    // "^C" shows where the cursor stood: at the start of row 9, or over the
    // counter on row 8 when the break came between its move and its text.
    EXPECT_NE(result.standardError.find("^C"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find("Closing output files"), std::string::npos);
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);

    TempDir top;
    testsupport::writeFile(top.file("USERS.DAT"), toplisttest::numberedUsers(999) + toplisttest::numberedUsers(999));
    testsupport::writeFile(top.file("BBS.DAT"), recordwriter::encodeBbsStats({}));
    std::string users = testsupport::readFile(top.file("USERS.DAT"));
    for (int i = 0; i < 6; ++i) users += users;
    testsupport::writeFile(top.file("USERS.DAT"), users);
    testsupport::writeFile(top.file("ZIRMAL.ANS"), EarlierBulletin);
    auto topBefore = testsupport::snapshotDirectory(top.path);
    result = runWith(top, "zirmal", {"1000000"}, {}, 100000);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.standardError.find("^C"), std::string::npos) << result.standardError;
    EXPECT_EQ(testsupport::snapshotDirectory(top.path), topBefore);
}

TEST(FaultInjection, TerminationFromOutsideRemovesTheUnfinishedBulletin) {
    TempDir dir;
    writeLongWalk(dir);
    auto before = testsupport::snapshotDirectory(dir.path);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::string program = testsupport::programPath("callers");
        execl(program.c_str(), program.c_str(), "15", static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(200000);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
}

// The BBS takes LASTCALL.DAT away, or marks it read-only, in the middle of
// the walk: the next opening fails, and the run ends with its line.
TEST(FaultInjection, ALastCallFileThatCannotBeOpenedAgainEndsTheWalk) {
    for (bool remove : {false, true}) {
        TempDir dir;
        writeLongWalk(dir);
        pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            int log = open("console.log", O_WRONLY | O_CREAT, 0644);
            dup2(log, STDERR_FILENO);
            std::string program = testsupport::programPath("callers");
            execl(program.c_str(), program.c_str(), "15", static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(200000);
        if (remove) {
            unlink(dir.file("LASTCALL.DAT").c_str());
        } else {
            chmod(dir.file("LASTCALL.DAT").c_str(), 0444);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string console = testsupport::readFile(dir.file("console.log"));
        const std::string end = "[\u25A0] Scanning User:[0]\n[!] Error opening file LASTCALL.DAT\n";
        ASSERT_GE(console.size(), end.size());
        EXPECT_EQ(console.substr(console.size() - end.size()), end);
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), EarlierBulletin);
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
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
