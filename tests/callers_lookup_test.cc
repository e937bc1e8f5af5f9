// Where callers finds its data files: the current directory, PATH, EVL.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "callers/data_file_lookup.h"
#include "tests/callers_fixture.h"

namespace {

using testsupport::TempDir;

// Runs a piece of the lookup with the working directory in `dir`.
struct InDirectory {
    std::string previous;
    explicit InDirectory(const std::string& dir) {
        char buffer[4096];
        previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    }
    ~InDirectory() {
        if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }
};

TEST(SearchDirList, TriesTheBareNameThenEachElementInOrder) {
    TempDir dir;
    mkdir(dir.file("A").c_str(), 0755);
    mkdir(dir.file("B").c_str(), 0755);
    mkdir(dir.file("C").c_str(), 0755);
    testsupport::writeFile(dir.file("B/BBS.DAT"), "b");
    testsupport::writeFile(dir.file("C/BBS.DAT"), "c");
    mkdir(dir.file("A/BBS.DAT").c_str(), 0755);  // a directory is passed over
    InDirectory inside(dir.path);
    struct ListCase {
        std::string list;
        std::string found;
    };
    const ListCase cases[] = {
        {"A:B:C", "B/BBS.DAT"},
        {"C:B", "C/BBS.DAT"},
        {"A/:B/", "B/BBS.DAT"},  // no doubled separator
        {dir.path + "/B", dir.path + "/B/BBS.DAT"},
        {"A", ""},
        {"", ""},
        {"NOWHERE:A:", ""},
    };
    for (const ListCase& c : cases) EXPECT_EQ(callers::searchDirList("BBS.DAT", c.list), c.found) << c.list;

    testsupport::writeFile(dir.file("BBS.DAT"), "here");
    EXPECT_EQ(callers::searchDirList("BBS.DAT", "B:C"), "BBS.DAT");
}

TEST(SearchDirList, NamesMatchWithoutCaseAndKeepTheirSpellingOnDisk) {
    TempDir dir;
    mkdir(dir.file("bbs").c_str(), 0755);
    testsupport::writeFile(dir.file("bbs/Users.Dat"), "x");
    testsupport::writeFile(dir.file("bbs/users.DAT"), "x");
    testsupport::writeFile(dir.file("lastcall.dat"), "x");
    InDirectory inside(dir.path);
    EXPECT_EQ(callers::searchDirList("LASTCALL.DAT", ""), "lastcall.dat");
    // Of two spellings the first in byte order wins.
    EXPECT_EQ(callers::searchDirList("users.dat", "bbs"), "bbs/Users.Dat");
    // Only the file's own name is matched without case, not its directories.
    EXPECT_EQ(callers::searchDirList("users.dat", "BBS"), "");
}

// An empty element is the root directory. The tests write nothing there:
// they look for a file every Linux root holds, by a name with a directory.
TEST(SearchDirList, AnEmptyElementStandsForTheRootAndATrailingSeparatorForNothing) {
    const std::string name = "etc/passwd";
    TempDir dir;
    InDirectory inside(dir.path);
    EXPECT_EQ(callers::searchDirList(name, "NOWHERE::ALSO"), "/" + name);
    EXPECT_EQ(callers::searchDirList(name, ":"), "/" + name);
    EXPECT_EQ(callers::searchDirList(name, "NOWHERE:"), "");
}

// The found path shows in the open-failure line, so a read-only file tells
// where the lookup found it.
std::string openFailureLog(int filesProcessed, const std::string& path) {
    std::string line = "[!] Error opening file " + path;
    // The console wraps a line longer than its 80 columns.
    for (std::size_t at = 80; at < line.size(); at += 81) line.insert(at, "\n");
    return callerstest::progressLog(filesProcessed) + line + "\n";
}

// PATH and EVL name their directories relatively, so that the paths shown
// are as long wherever the test's directory lies.
TEST(FindDataFile, LooksInTheCurrentDirectoryThenPathThenEvl) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    for (const char* other : {"onPath", "onEvl"}) {
        mkdir(dir.file(other).c_str(), 0755);
        testsupport::writeFile(dir.file(other) + "/BBS.DAT", testsupport::readFile(dir.file("BBS.DAT")));
        chmod((dir.file(other) + "/BBS.DAT").c_str(), 0444);
    }
    std::vector<std::pair<std::string, std::string>> environment = {{"PATH", "/nonexistent:onPath"}, {"EVL", "onEvl"}};
    // Present here: PATH's read-only copy is never looked at.
    testsupport::RunResult here = callerstest::runCallers(dir, {"2"}, environment);
    EXPECT_EQ(here.exitCode, 0);
    EXPECT_EQ(here.standardError, callerstest::completeRunLog(2));

    unlink(dir.file("BBS.DAT").c_str());
    testsupport::RunResult onPathRun = callerstest::runCallers(dir, {"2"}, environment);
    EXPECT_EQ(onPathRun.exitCode, 1);
    EXPECT_EQ(onPathRun.standardError, openFailureLog(4, "onPath/BBS.DAT"));

    testsupport::RunResult onEvlRun = callerstest::runCallers(dir, {"2"}, {{"EVL", "onEvl/"}});
    EXPECT_EQ(onEvlRun.standardError, openFailureLog(4, "onEvl/BBS.DAT"));

    testsupport::RunResult nowhere = callerstest::runCallers(dir, {"2"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_EQ(nowhere.standardError, callerstest::progressLog(3) + "\n[!] Can't Find Bbs.dat\n");
}

TEST(FindDataFile, AFileInTheCurrentDirectoryIsShownByItsBareName) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    testsupport::writeFile(dir.file("users.dat"), testsupport::readFile(dir.file("USERS.DAT")));
    unlink(dir.file("USERS.DAT").c_str());
    chmod(dir.file("users.dat").c_str(), 0444);
    testsupport::RunResult result = callerstest::runCallers(dir, {"2"}, {{"PATH", dir.path}});
    EXPECT_EQ(result.standardError, openFailureLog(2, "users.dat"));
}

TEST(FindDataFile, OverlongPathsAndListsAreCut) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    std::string deep = dir.file(std::string(90, 'd'));
    mkdir(deep.c_str(), 0755);
    testsupport::writeFile(deep + "/CONFIG.CF0", recordwriter::encodeConfig());
    unlink(dir.file("CONFIG.CF0").c_str());

    // The path found is cut to 79 characters; the cut path is opened and shown.
    testsupport::RunResult cutPath = callerstest::runCallers(dir, {"2"}, {{"PATH", deep}});
    EXPECT_EQ(cutPath.exitCode, 1);
    EXPECT_EQ(cutPath.standardError, openFailureLog(3, (deep + "/CONFIG.CF0").substr(0, 79)));

    // A list is cut to 255 characters: an element past them is never tried.
    std::string filler(260, 'x');
    testsupport::RunResult cutList = callerstest::runCallers(dir, {"2"}, {{"EVL", filler + ":" + deep}});
    EXPECT_EQ(cutList.exitCode, 1);
    EXPECT_EQ(cutList.standardError, callerstest::progressLog(2) + "\n[!] Can't Find Config.Cf0\n");
}

TEST(FindDataFile, ControlBytesInAPathOnlyShowAsGlyphs) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    std::string hostile = dir.file("\x1b[2J\x07");
    mkdir(hostile.c_str(), 0755);
    testsupport::writeFile(hostile + "/BBS.DAT", recordwriter::encodeBbsStats({}));
    chmod((hostile + "/BBS.DAT").c_str(), 0444);
    unlink(dir.file("BBS.DAT").c_str());
    testsupport::RunResult result = callerstest::runCallers(dir, {"2"}, {{"PATH", "\x1b[2J\x07"}});
    EXPECT_EQ(result.exitCode, 1);
    // ESC shows as its CP437 glyph; the bell in a path shows nothing.
    EXPECT_EQ(result.standardError, openFailureLog(4, "\u2190[2J/BBS.DAT"));
}

}  // namespace
