// The process around a run, tried with the real programs: started with
// standard streams closed, as cron and some BBS event runners start them,
// and every stop signal at every moment of a run, signals that nohup leaves
// ignored, and a fault of the program's own. Nothing may change a data
// file, lose the old bulletin or leave a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/setups_fixture.h"

namespace {

using setupstest::Callers;
using setupstest::dataFiles;
using setupstest::NamedTemporaryFile;
using setupstest::OldBulletin;
using setupstest::plainBulletin;
using setupstest::ProgramRun;
using setupstest::Programs;
using setupstest::runIn;
using setupstest::temporaryFiles;
using setupstest::writeBoard;
using setupstest::Zirbek;
using setupstest::Zirmal;
using testsupport::TempDir;

// ---- standard streams ---------------------------------------------------

TEST(ClosedStandardStreams, NoConsoleTextOrStopLineReachesADataFile) {
    struct StreamCase {
        const char* title;
        ProgramRun run;
        std::function<void(const TempDir&)> prepare;
        int exitCode;
    };
    const auto removeUsers = [](const TempDir& dir) { unlink(dir.file("USERS.DAT").c_str()); };
    const auto shortBbsStats = [](const TempDir& dir) {
        testsupport::writeFile(dir.file("BBS.DAT"), std::string(240, 0));
    };
    const auto nothing = [](const TempDir&) {};
    const StreamCase cases[] = {
        {"USERS.DAT missing", Callers, removeUsers, 1},
        {"a short BBS.DAT", Callers, shortBbsStats, 100},
        {"an invalid count", {"zirmal", {"12abc"}, "ZIRMAL.ANS"}, nothing, 1},
        {"an invalid count", {"zirbek", {"12abc"}, "ZIRBEK.ANS"}, nothing, 1},
        {"a short BBS.DAT", Zirmal, shortBbsStats, 100},
        {"a complete run", Callers, nothing, 0},
        {"a complete run", Zirmal, nothing, 0},
        {"a complete run", Zirbek, nothing, 0},
    };
    const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1, 2}};
    for (const StreamCase& c : cases) {
        std::string plain = c.exitCode == 0 ? plainBulletin(c.run) : "";
        for (const std::vector<int>& closed : closings) {
            SCOPED_TRACE(std::string(c.run.program) + ", " + c.title + ", " + std::to_string(closed.size()) +
                         " streams closed from " + std::to_string(closed[0]));
            TempDir dir;
            writeBoard(dir.path);
            c.prepare(dir);
            testsupport::writeFile(dir.file(c.run.bulletin), OldBulletin);
            auto before = dataFiles(dir.path);
            testsupport::RunResult result =
                runIn(dir.path, c.run, [&](auto& options) { options.closedStreams = closed; });
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(dataFiles(dir.path), before);
            EXPECT_EQ(testsupport::readFile(dir.file(c.run.bulletin)), c.exitCode == 0 ? plain : OldBulletin);
            EXPECT_TRUE(temporaryFiles(dir.path).empty());
        }
    }
}

// ---- signals ------------------------------------------------------------

// Moments of a run, as calls the fault hook sees; the last comes after the
// commit's first step, when the new bulletin takes the old one's place.
struct Moment {
    const char* title;
    const char* event;
    bool beforeTheCommit;
};
const Moment Moments[] = {
    {"as USERS.DAT is opened", "opened:USERS.DAT:1", true},
    {"as USERS.DAT is first read", "read:USERS.DAT:1", true},
    {"after the footer, as the bulletin is written out", "write:*:1", true},
    {"during the close", "fsync:*:1", true},
    {"at the rename", "rename:*:1", false},
};

// A signal sent from outside is a stop: before the commit the run ends by
// it, having written its console and a last line, every old file kept;
// after the commit's first step the run is done and ends with 0. Ctrl-C
// ends with 255 instead.
void checkSignal(const ProgramRun& run, const Moment& moment, int signalNumber, const std::string& plain,
                 const char* extraFault = nullptr) {
    SCOPED_TRACE(std::string(run.program) + ", signal " + std::to_string(signalNumber) + " " + moment.title +
                 (extraFault ? ", named temporary file" : ""));
    TempDir dir;
    writeBoard(dir.path);
    testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = runIn(dir.path, run, [&](auto& options) {
        options.faults = std::string(moment.event) + ":signal:" + std::to_string(signalNumber);
        if (extraFault) options.faults += std::string(";") + extraFault;
    });
    const std::string program = run.program;
    if (!moment.beforeTheCommit) {
        EXPECT_EQ(result.exitCode, 0) << result.standardError << result.words;
        EXPECT_EQ(result.words, "");
        EXPECT_EQ(testsupport::readFile(dir.file(run.bulletin)), plain);
        EXPECT_TRUE(temporaryFiles(dir.path).empty());
        return;
    }
    if (signalNumber == SIGINT) {
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_NE(result.standardError.find("^C"), std::string::npos) << result.standardError;
    } else {
        EXPECT_EQ(result.signal, signalNumber) << "exit code " << result.exitCode << result.standardError;
        EXPECT_EQ(result.words, testsupport::stopWords(program, signalNumber));
    }
    EXPECT_NE(result.standardError.find("by Velko"), std::string::npos) << "no console: " << result.standardError;
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
}

TEST(Signals, EachStopsTheRunUntilTheCommitAndNoneLeavesATemporaryFile) {
    for (const ProgramRun& run : Programs) {
        std::string plain = plainBulletin(run);
        for (const Moment& moment : Moments)
            for (int signalNumber : testsupport::stopSignals()) checkSignal(run, moment, signalNumber, plain);
    }
}

TEST(Signals, ANamedTemporaryFileGoesAsWell) {
    std::string plain = plainBulletin(Callers);
    for (const Moment& moment : Moments)
        for (int signalNumber : testsupport::stopSignals())
            checkSignal(Callers, moment, signalNumber, plain, NamedTemporaryFile);
}

TEST(Signals, TheLastRealTimeSignalStopsTheRunToo) {
    if (testsupport::runsUnderEmulation())
        GTEST_SKIP() << "qemu's user mode keeps the last real-time signal for itself: kill with SIGRTMAX fails";
    for (const ProgramRun& run : Programs) {
        std::string plain = plainBulletin(run);
        for (const Moment& moment : Moments) checkSignal(run, moment, SIGRTMAX, plain);
    }
    std::string plain = plainBulletin(Callers);
    for (const Moment& moment : Moments) checkSignal(Callers, moment, SIGRTMAX, plain, NamedTemporaryFile);
}

// Right after a named temporary file is made, before anything is written
// to it, a stop still takes it away.
TEST(Signals, RightAfterANamedTemporaryFileIsMadeAStopTakesItAway) {
    for (const ProgramRun& run : Programs) {
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(run.program) + ", signal " + std::to_string(signalNumber));
            TempDir dir;
            writeBoard(dir.path);
            testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runIn(dir.path, run, [&](auto& options) {
                options.faults =
                    std::string(NamedTemporaryFile) + ";opened:.bulletin.*:1:signal:" + std::to_string(signalNumber);
            });
            if (signalNumber == SIGINT) EXPECT_EQ(result.exitCode, 255);
            else EXPECT_EQ(result.signal, signalNumber) << result.exitCode << result.words;
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

// A fault of the program's own (a bad address) cannot be answered at a
// later step: the run ends by it at once, and takes its unfinished
// bulletin with it.
TEST(Signals, AFaultOfItsOwnEndsTheRunAtOnceAndKeepsTheOldBulletin) {
    for (const ProgramRun& run : Programs) {
        for (const Moment& moment : Moments) {
            if (!moment.beforeTheCommit) continue;
            for (const char* extra : {"", NamedTemporaryFile}) {
                SCOPED_TRACE(std::string(run.program) + " " + moment.title + " " + extra);
                TempDir dir;
                writeBoard(dir.path);
                testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
                auto before = testsupport::snapshotDirectory(dir.path);
                testsupport::RunResult result = runIn(dir.path, run, [&](auto& options) {
                    options.faults = std::string(moment.event) + ":crash" + (*extra ? ";" : "") + extra;
                });
                EXPECT_EQ(result.signal, SIGSEGV) << result.exitCode << result.standardError;
                EXPECT_EQ(result.words, "");
                EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
            }
        }
    }
}

// ---- signals ignored at the start ----------------------------------------

// nohup, or a job in the background, starts the program with signals
// ignored; they stay ignored, and the run goes on to its bulletin.
TEST(Signals, IgnoredAtTheStartTheyStayIgnored) {
    for (int signalNumber : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
        for (const ProgramRun& run : {Callers, Zirmal}) {
            SCOPED_TRACE(std::string(run.program) + ", signal " + std::to_string(signalNumber));
            TempDir dir;
            writeBoard(dir.path);
            testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
            testsupport::RunResult result = runIn(dir.path, run, [&](testsupport::RunOptions& options) {
                options.ignoredSignals = {signalNumber};
                options.faults = std::string(NamedTemporaryFile) +
                                 ";opened:USERS.DAT:1:signal:" + std::to_string(signalNumber) +
                                 ";fsync:*:1:signal:" + std::to_string(signalNumber);
            });
            EXPECT_EQ(result.exitCode, 0) << result.standardOutput;
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(testsupport::readFile(dir.file(run.bulletin)), plainBulletin(run));
            EXPECT_TRUE(temporaryFiles(dir.path).empty());
        }
    }
}

}  // namespace
