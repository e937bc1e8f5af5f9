// The sysop's options of the three programs, tried from the command line:
// help and version, usage errors that touch nothing, quiet runs for cron, an
// output path, the plain-text companion, exclusion lists and read-only data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "bbsdata/stored_text.h"
#include "options/command_line.h"
#include "options/exit_codes.h"
#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"
#include "tests/played_screen.h"
#include "tests/toplist_expected.h"

namespace {

using optionstest::Callers;
using optionstest::OldBulletin;
using optionstest::PlainRun;
using optionstest::plainRun;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::sampleBoard;
using optionstest::with;
using optionstest::writeSampleBoard;
using optionstest::Zirbek;
using optionstest::Zirmal;
using testsupport::TempDir;

// ---- --read-only ---------------------------------------------------------

TEST(ReadOnlyData, FilesThatMayOnlyBeReadAreAcceptedWithTheOption) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        // The plain run's bulletin and standard error are the reference that the read-only run
        // further down must match, so the option may change neither the output nor the messages.
        PlainRun plain = plainRun(program);
        TempDir dir;
        writeSampleBoard(dir);
        // Mode 0444 is set before the snapshot, because a snapshot records modes too and would
        // otherwise differ from the later one.
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            ASSERT_EQ(chmod(dir.file(name).c_str(), 0444), 0);
        auto before = testsupport::snapshotDirectory(dir.path);
        // Without the option the run must end with 1 and leave the directory as it was, so the
        // second run can use the same board. The test does not skip for root, whom the mode bits
        // alone would not stop.
        testsupport::RunResult refused = runProgram(program, dir, program.count);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--read-only"}));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, plain.result.standardError);
        EXPECT_EQ(testsupport::readFile(dir.file(program.bulletin)), plain.bulletin);
    }
}

TEST(ReadOnlyData, AnAccountThatMayOnlyReadTheBoardWritesItsBulletin) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as an account that may only read the board";
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        PlainRun plain = plainRun(program);
        // OtherAccounts gives a directory that another account can reach; the default one is open
        // to its owner alone.
        TempDir dir(testsupport::Reach::OtherAccounts);
        writeSampleBoard(dir);
        testsupport::RunOptions options;
        options.directory = dir.path;
        // The copy has to be in the directory before unprivilegedUser hands the contents over, and
        // it spares the account from needing access to the build directory.
        std::string copy = testsupport::programCopiedInto(dir, program.name);
        // This also gives the directory itself to the account, which is what lets it create the
        // bulletin there although the data files go back to root below.
        options.user = testsupport::unprivilegedUser(dir);
        // The board's files stay root's: the account may read them, not write them.
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            ASSERT_EQ(chown(dir.file(name).c_str(), 0, 0), 0);
        options.arguments = program.count;
        EXPECT_EQ(testsupport::run(copy, options).exitCode, 1);
        options.arguments = with(program.count, {"--read-only"});
        testsupport::RunResult result = testsupport::run(copy, options);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(testsupport::readFile(dir.file(program.bulletin)), plain.bulletin);
    }
}

}  // namespace
