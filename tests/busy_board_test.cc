// A busy multi-node board: several runs at once on one bulletin, and a BBS
// that replaces its files while the runs read them. Every run must end as
// it would alone, and the bulletin must always be one whole bulletin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/callers_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using testsupport::TempDir;

const std::string OldBulletin = "the bulletin of yesterday\r\n";

// Two boards of different sizes, so that two runs' bulletins differ in
// length, and one display directory where both write the same bulletin.
struct TwoBoards {
    TempDir root;
    std::string small = root.file("small");
    std::string large = root.file("large");
    std::string shown = root.file("shown");
    TwoBoards() {
        for (const std::string& board : {small, large}) {
            mkdir(board.c_str(), 0755);
            testsupport::writeFile(board + "/BBS.DAT", recordwriter::encodeBbsStats({}));
        }
        testsupport::writeFile(small + "/USERS.DAT", toplisttest::numberedUsers(999));
        std::string users = toplisttest::numberedUsers(999);
        testsupport::writeFile(large + "/USERS.DAT", users + users + users);
        mkdir(shown.c_str(), 0755);
    }
};

testsupport::RunOptions topListRun(const std::string& board, const std::string& bulletin, const std::string& faults) {
    testsupport::RunOptions options;
    options.arguments = {"100000", "--output=" + bulletin};
    options.directory = board;
    options.faults = faults;
    return options;
}

std::string plainTopList(const std::string& board) {
    TempDir dir;
    testsupport::RunResult result =
        testsupport::run(testsupport::programPath("zirmal"), topListRun(board, dir.file("TOP.ANS"), ""));
    EXPECT_EQ(result.exitCode, 0);
    return testsupport::readFile(dir.file("TOP.ANS"));
}

// Waits for a file that a hooked program makes at a moment of its run.
bool appears(const std::string& path) {
    for (int tries = 0; tries < 60000; ++tries) {
        if (testsupport::fileExists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The first run stops just before it cuts the bulletin it has copied its
// bytes into; the second starts meanwhile. Unlocked, the second run's
// shorter bulletin would be cut short and then filled up with zero bytes.
TEST(HardLinkedBulletin, ASecondRunWaitsForTheFirstsCopy) {
    TwoBoards boards;
    std::string bulletin = boards.shown + "/TOP.ANS";
    testsupport::writeFile(bulletin, OldBulletin);
    ASSERT_EQ(link(bulletin.c_str(), (boards.shown + "/SHOWN.ANS").c_str()), 0);
    std::string paused = boards.root.file("first-paused");
    std::string locking = boards.root.file("second-locking");
    std::string program = testsupport::programPath("zirmal");

    testsupport::StartedRun first =
        testsupport::start(program, topListRun(boards.large, bulletin, "truncate:TOP.ANS:1:pause:" + paused));
    ASSERT_TRUE(appears(paused));
    testsupport::StartedRun second =
        testsupport::start(program, topListRun(boards.small, bulletin, "lock:TOP.ANS:1:mark:" + locking));
    EXPECT_TRUE(appears(locking));
    unlink(paused.c_str());
    testsupport::RunResult firstResult = testsupport::finish(first);
    testsupport::RunResult secondResult = testsupport::finish(second);

    EXPECT_EQ(firstResult.exitCode, 0);
    EXPECT_EQ(secondResult.exitCode, 0);
    std::string written = testsupport::readFile(bulletin);
    EXPECT_EQ(written.size(), plainTopList(boards.small).size());
    EXPECT_EQ(written, plainTopList(boards.small));
    EXPECT_EQ(testsupport::readFile(boards.shown + "/SHOWN.ANS"), written);
    struct stat status {};
    ASSERT_EQ(stat(bulletin.c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 2u);
    EXPECT_TRUE(testsupport::hiddenEntries(boards.shown).empty());
}

TEST(HardLinkedBulletin, EightRunsAtOnceLeaveOneWholeBulletin) {
    TwoBoards boards;
    std::string bulletin = boards.shown + "/TOP.ANS";
    testsupport::writeFile(bulletin, OldBulletin);
    ASSERT_EQ(link(bulletin.c_str(), (boards.shown + "/SHOWN.ANS").c_str()), 0);
    const std::string small = plainTopList(boards.small);
    const std::string large = plainTopList(boards.large);
    std::string program = testsupport::programPath("zirmal");
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<testsupport::StartedRun> runs;
        for (int run = 0; run < 8; ++run)
            runs.push_back(
                testsupport::start(program, topListRun(run % 2 ? boards.small : boards.large, bulletin, "")));
        for (testsupport::StartedRun& run : runs) EXPECT_EQ(testsupport::finish(run).exitCode, 0);
        std::string written = testsupport::readFile(bulletin);
        EXPECT_TRUE(written == small || written == large) << written.size() << " bytes";
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(testsupport::hiddenEntries(boards.shown).empty());
}

// Any account that may read a hard-linked bulletin can hold a read lock on
// it for as long as it likes. That never keeps the bulletin from its
// refresh: once the wait for the lock is over it is replaced by rename, the
// run ends with 0, and its last line says that the other names keep the old
// bulletin.
TEST(HardLinkedBulletin, AReadersLockNeverKeepsItFromBeingRefreshed) {
    TwoBoards boards;
    std::string bulletin = boards.shown + "/TOP.ANS";
    testsupport::writeFile(bulletin, OldBulletin);
    ASSERT_EQ(link(bulletin.c_str(), (boards.shown + "/SHOWN.ANS").c_str()), 0);
    int reader = open(bulletin.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(reader, F_SETLK, &shared), 0);
    testsupport::RunResult result =
        testsupport::run(testsupport::programPath("zirmal"), topListRun(boards.small, bulletin, ""));
    close(reader);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.words, "zirmal: " + bulletin +
                                " is locked by another program: it was replaced by rename, and its other names keep "
                                "the old bulletin");
    EXPECT_EQ(testsupport::readFile(bulletin), plainTopList(boards.small));
    EXPECT_EQ(testsupport::readFile(boards.shown + "/SHOWN.ANS"), OldBulletin);
    EXPECT_TRUE(testsupport::hiddenEntries(boards.shown).empty());
}

// The BBS replaces USERS.DAT by rename again and again while runs read it.
// A file the runs still hold open keeps its identity, which no new bulletin
// can be given meanwhile: no run may take another's bulletin for a data file.
TEST(ReplacedDataFiles, NoRunTakesABulletinForADataFile) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    const std::string users = testsupport::readFile(dir.file("USERS.DAT"));
    std::atomic<bool> stop = false;
    std::thread bbs([&] {
        std::string fresh = dir.file("USERS.NEW");
        while (!stop) {
            testsupport::writeFile(fresh, users);
            std::rename(fresh.c_str(), dir.file("USERS.DAT").c_str());
        }
    });
    constexpr int Rounds = 800;
    constexpr int RunsAtOnce = 8;
    int falseRefusals = 0;
    int otherEndings = 0;
    std::string program = testsupport::programPath("zirmal");
    testsupport::RunOptions options;
    options.arguments = {"3"};
    options.directory = dir.path;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<testsupport::StartedRun> runs;
        for (int run = 0; run < RunsAtOnce; ++run) runs.push_back(testsupport::start(program, options));
        for (testsupport::StartedRun& run : runs) {
            int exitCode = testsupport::finish(run).exitCode;
            if (exitCode == 5) ++falseRefusals;
            else if (exitCode != 0) ++otherEndings;
        }
    }
    stop = true;
    bbs.join();
    EXPECT_EQ(falseRefusals, 0) << "of " << Rounds * RunsAtOnce << " runs";
    EXPECT_EQ(otherEndings, 0);
}

}  // namespace
