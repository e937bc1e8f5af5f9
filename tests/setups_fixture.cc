/*
 * Lays out one board for the programs, runs them on it and takes stock of the directory around a
 * run. writeBoard comes first, since the runs read its files.
 */
#include "tests/setups_fixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/callers_fixture.h"

namespace setupstest {

using testsupport::TempDir;

void writeBoard(const std::string& directory) {
    callerstest::Board board = callerstest::boardOfRemoteCallers(3);
    board.users.push_back({"Caller2", "Somewhere", 4000000, 9000000});
    callerstest::writeBoard(directory, board);
}

std::map<std::string, testsupport::FileSnapshot> dataFiles(const std::string& directory) {
    std::map<std::string, testsupport::FileSnapshot> files;
    for (const char* name : DataFileNames) files[name] = testsupport::snapshot(directory + "/" + name);
    return files;
}

std::vector<std::string> temporaryFiles(const std::string& directory) { return testsupport::hiddenEntries(directory); }

testsupport::RunResult runIn(const std::string& directory, const ProgramRun& run,
                             const std::function<void(testsupport::RunOptions&)>& adjust) {
    return testsupport::runIn(directory, run.program, run.arguments, [&](testsupport::RunOptions& options) {
        // A signal that dumps core would leave a core file in the directory.
        options.limits = {{RLIMIT_CORE, 0}};
        // adjust comes after the core limit is set, so it has to add to limits, not assign them,
        // to keep it. The default adjust is empty, and calling an empty std::function throws.
        if (adjust) adjust(options);
    });
}

std::string plainBulletin(const ProgramRun& run) {
    TempDir dir;
    writeBoard(dir.path);
    testsupport::RunResult result = runIn(dir.path, run);
    // EXPECT records a bad exit code and goes on; ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(result.exitCode, 0) << run.program << result.standardError;
    return testsupport::readFile(dir.file(run.bulletin));
}

void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
}

struct stat statusOf(const std::string& path) {
    // Zeroed first, so a failed stat returns zeros next to the recorded failure. stat follows
    // links, so a link yields its target's status.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

}  // namespace setupstest
