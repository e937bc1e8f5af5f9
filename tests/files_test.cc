// The data files as the programs open them, tried with the real programs:
// open for reading only, whatever the run writes; files that may only be
// read are accepted with --read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/options_fixture.h"
#include "tests/setups_fixture.h"

namespace {

using setupstest::dataFiles;
using setupstest::plainBulletin;
using setupstest::ProgramRun;
using setupstest::Programs;
using setupstest::runIn;
using setupstest::writeBoard;
using testsupport::TempDir;

// A stray write into every open data file, once all of them are open, finds
// them open for reading only.
TEST(DataFilesOpenedForReading, NoWriteOfTheProgramCanReachThem) {
    for (const ProgramRun& run : Programs) {
        SCOPED_TRACE(run.program);
        TempDir dir;
        writeBoard(dir.path);
        auto before = dataFiles(dir.path);
        testsupport::RunResult result = runIn(dir.path, run, [](auto& options) {
            options.faults = "read:BBS.DAT:1:scribble:*.DAT;read:BBS.DAT:1:scribble:*.CF0";
        });
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(dataFiles(dir.path), before);
        EXPECT_EQ(testsupport::readFile(dir.file(run.bulletin)), plainBulletin(run));
    }
}

// The option runs take the options tests' board, whose names are those of
// the set-ups' board.
namespace optionruns {

using optionstest::PlainRun;
using optionstest::plainRun;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::with;
using optionstest::writeSampleBoard;
using testsupport::TempDir;

// ---- --read-only ---------------------------------------------------------

TEST(ReadOnlyData, FilesThatMayOnlyBeReadAreAcceptedWithTheOption) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        PlainRun plain = plainRun(program);
        TempDir dir;
        writeSampleBoard(dir);
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            ASSERT_EQ(chmod(dir.file(name).c_str(), 0444), 0);
        auto before = testsupport::snapshotDirectory(dir.path);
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
        TempDir dir(testsupport::Reach::OtherAccounts);
        writeSampleBoard(dir);
        testsupport::RunOptions options;
        options.directory = dir.path;
        std::string copy = testsupport::programCopiedInto(dir, program.name);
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

}  // namespace optionruns

}  // namespace
