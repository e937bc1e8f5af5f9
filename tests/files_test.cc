// The data files as the programs open them, tried with the real programs:
// open for reading only, whatever the run writes.
#include <gtest/gtest.h>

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

}  // namespace
