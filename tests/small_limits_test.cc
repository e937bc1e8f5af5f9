// Every program under small limits, on a board big enough for every table,
// with an exclusion list and the companion: a stack of a few kilobytes, and
// every address space from 2 MiB to 12 MiB. A run ends with its bulletin, or
// with 203 and every old file kept; never with an abort or a crash.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/setups_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using setupstest::OldBulletin;
using setupstest::ProgramRun;
using setupstest::Programs;
using setupstest::runIn;
using setupstest::temporaryFiles;
using setupstest::writeBoard;
using testsupport::isStopLine;
using testsupport::TempDir;

// A board big enough for every table, with an exclusion list and the
// companion: everything the programs may put on their stack.
void writeBigBoard(const std::string& directory) {
    writeBoard(directory);
    testsupport::writeFile(directory + "/USERS.DAT", toplisttest::numberedUsers(999) + toplisttest::numberedUsers(999));
    testsupport::writeFile(directory + "/sysops.txt", "User 001\r\nCaller1\r\n");
}

std::vector<std::string> withLimitsCase(const ProgramRun& run) {
    std::vector<std::string> arguments = run.arguments;
    arguments.push_back("--exclude=sysops.txt");
    arguments.push_back("--ascii");
    return arguments;
}

TEST(SmallLimits, AStackOfAFewKilobytesIsEnough) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized program needs a stack of its own size";
#endif
    for (const ProgramRun& run : Programs) {
        ProgramRun big = run;
        big.arguments = withLimitsCase(run);
        TempDir plainDir;
        writeBigBoard(plainDir.path);
        ASSERT_EQ(runIn(plainDir.path, big).exitCode, 0);
        std::string plain = testsupport::readFile(plainDir.file(run.bulletin));
        // Below some 20 KiB, the system's own start-up may not fit.
        for (rlim_t kilobytes : {20, 24, 32, 48, 64}) {
            SCOPED_TRACE(std::string(run.program) + ", a stack of " + std::to_string(kilobytes) + " KiB");
            TempDir dir;
            writeBigBoard(dir.path);
            testsupport::RunResult result = runIn(dir.path, big, [&](testsupport::RunOptions& options) {
                options.limits.push_back({RLIMIT_STACK, kilobytes * 1024});
            });
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(testsupport::readFile(dir.file(run.bulletin)), plain);
        }
    }
}

// Wherever the address space ends, the run ends with its bulletin or with
// 203 and the old one kept; never an abort or a crash. Below some limit the
// system cannot even load the program.
TEST(SmallLimits, AnyAddressSpaceEndsWithTheBulletinOrWithTwoHundredThree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized program needs more address space than the test gives";
#endif
    constexpr rlim_t Step = 128 * 1024;
    for (const ProgramRun& run : Programs) {
        ProgramRun big = run;
        big.arguments = withLimitsCase(run);
        bool loaded = false;
        int lastExitCode = -1;
        for (rlim_t limit = 2 * 1024 * 1024; limit <= 12 * 1024 * 1024; limit += Step) {
            SCOPED_TRACE(std::string(run.program) + ", an address space of " + std::to_string(limit / 1024) + " KiB");
            TempDir dir;
            writeBigBoard(dir.path);
            testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runIn(dir.path, big, [&](testsupport::RunOptions& options) {
                options.limits.push_back({RLIMIT_AS, limit});
            });
            EXPECT_EQ(result.signal, 0);
            lastExitCode = result.exitCode;
            if (result.exitCode == 127 && !loaded) {
                // The system's loader, before the program's first instruction.
                EXPECT_TRUE(std::regex_search(result.standardError,
                                              std::regex("error while loading shared libraries|cannot allocate TLS")))
                    << result.standardError;
                EXPECT_EQ(result.standardOutput, "");
                continue;
            }
            loaded = true;
            EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 203) << "exit code " << result.exitCode;
            if (result.exitCode == 203) {
                EXPECT_TRUE(isStopLine(result.standardOutput, 203));
                EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
            }
            if (result.exitCode == 0) {
                EXPECT_TRUE(temporaryFiles(dir.path).empty());
            }
        }
        EXPECT_TRUE(loaded);
        EXPECT_EQ(lastExitCode, 0);
    }
}

}  // namespace
