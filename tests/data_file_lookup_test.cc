// Where callers finds its data files: the current directory, PATH, EVL.
#include "callers/data_file_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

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

// A directory of PATH that the account may not search (one of root's, when
// the board's account runs with root's PATH) holds nothing for the lookup:
// the data files are found through EVL.
TEST(FindDataFile, ADirectoryThatCannotBeSearchedIsPassedOver) {
    TempDir dir(testsupport::Reach::OtherAccounts);
    mkdir(dir.file("board").c_str(), 0755);
    callerstest::writeBoard(dir.file("board"), callerstest::boardOfRemoteCallers(2));
    mkdir(dir.file("locked").c_str(), 0755);
    mkdir(dir.file("here").c_str(), 0755);
    testsupport::RunOptions options;
    options.arguments = {"2", "TODAY"};
    options.directory = dir.file("here");
    options.environment = {{"PATH", dir.file("locked")}, {"EVL", dir.file("board")}};
    options.user = testsupport::unprivilegedUser(dir);
    chmod(dir.file("locked").c_str(), 0);
    testsupport::RunResult result = testsupport::run(testsupport::programCopiedInto(dir, "callers"), options);
    chmod(dir.file("locked").c_str(), 0755);
    EXPECT_EQ(result.exitCode, 0) << result.words;
    EXPECT_EQ(result.standardError, callerstest::completeRunLog(2));
    EXPECT_TRUE(testsupport::fileExists(dir.file("here/TODAY.ans")));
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

// Where a run of the long-path cases starts: its working directory and the
// environment.
struct LongPathRun {
    std::string workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment;
};

const callerstest::Board RealBoard = callerstest::boardOfRemoteCallers(2);
const std::string DecoyCalls = testsupport::lastCalls({callerstest::remoteCall("Decoy Caller")});

// The board's USERS.DAT, CONFIG.CF0 and BBS.DAT in `directory`, its
// LASTCALL.DAT in `callsDirectory`.
void writeBoardWithCallsIn(const std::string& directory, const std::string& callsDirectory) {
    mkdir(directory.c_str(), 0755);
    mkdir(callsDirectory.c_str(), 0755);
    callerstest::writeBoard(directory, RealBoard);
    ASSERT_EQ(rename((directory + "/LASTCALL.DAT").c_str(), (callsDirectory + "/LASTCALL.DAT").c_str()), 0);
}

void writeDecoy(const std::string& directory, const std::string& name) {
    mkdir(directory.c_str(), 0755);
    testsupport::writeFile(directory + "/" + name, DecoyCalls);
}

// A directory of `length` characters, its last name padded with `fill`.
std::string pathOfLength(const std::string& directory, std::size_t length, char fill) {
    std::size_t padding = length > directory.size() + 1 ? length - directory.size() - 1 : 1;
    return directory + "/" + std::string(padding, fill);
}

// Paths and lists are taken whole, however long: the file found is the one
// opened, never another that a cut path or list would name. Where their
// length counts, PATH and EVL name relative directories, so that it is the
// same wherever the test's directory lies; the working directory's length
// is built from the test directory's own.
TEST(FindDataFile, PathsAndListsOfAnyLengthAreTakenWhole) {
    struct LongPathCase {
        const char* title;
        std::function<LongPathRun(const TempDir&)> layOut;
    };
    const LongPathCase cases[] = {
        {"EVL a directory of 71 characters: the path found has 84, its first 79 end in LASTCAL",
         [](const TempDir& dir) {
             const std::string evl(71, 'e');
             writeBoardWithCallsIn(dir.path, dir.file(evl));
             writeDecoy(dir.file(evl), "LASTCAL");
             return LongPathRun{dir.path, {{"EVL", evl}}};
         }},
        {"the same without the decoy",
         [](const TempDir& dir) {
             const std::string evl(71, 'e');
             writeBoardWithCallsIn(dir.path, dir.file(evl));
             return LongPathRun{dir.path, {{"EVL", evl}}};
         }},
        {"PATH of 256 characters whose last element holds the file; its first 255 end in another directory",
         [](const TempDir& dir) {
             const std::string path = std::string(246, 'x') + ":lastcalls";
             EXPECT_EQ(path.size(), 256u);
             writeBoardWithCallsIn(dir.path, dir.file("lastcalls"));
             writeDecoy(dir.file("lastcall"), "LASTCALL.DAT");
             return LongPathRun{dir.path, {{"PATH", path}}};
         }},
        {"EVL of 100 elements whose last one holds the file",
         [](const TempDir& dir) {
             writeBoardWithCallsIn(dir.path, dir.file("lastcalls"));
             std::string evl;
             for (int element = 1; element < 100; ++element) evl += "nowhere" + std::to_string(element) + ":";
             return LongPathRun{dir.path, {{"EVL", evl + "lastcalls"}}};
         }},
        {"a working directory of 100 characters holding the board",
         [](const TempDir& dir) {
             const std::string here = pathOfLength(dir.path, 100, 'w');
             writeBoardWithCallsIn(here, here);
             return LongPathRun{here, {}};
         }},
        // The cut of a working directory's text names a directory beside it,
        // where it lies in the test's own directory.
        {"a working directory of 100 characters, LASTCALL.DAT through EVL; its first 79 name another directory",
         [](const TempDir& dir) {
             const std::string here = pathOfLength(dir.path, 100, 'w');
             writeBoardWithCallsIn(here, dir.file("evl"));
             if (dir.path.size() + 2 < 79) writeDecoy(here.substr(0, 79), "LASTCALL.DAT");
             return LongPathRun{here, {{"EVL", dir.file("evl")}}};
         }},
        {"a working directory with the list separator in its name, LASTCALL.DAT through EVL",
         [](const TempDir& dir) {
             writeBoardWithCallsIn(dir.file("board:here"), dir.file("evl"));
             writeDecoy(dir.file("board"), "LASTCALL.DAT");
             return LongPathRun{dir.file("board:here"), {{"EVL", dir.file("evl")}}};
         }},
    };
    TempDir reference;
    callerstest::writeBoard(reference, RealBoard);
    testsupport::RunResult plain = callerstest::runCallers(reference, {"3"});
    ASSERT_EQ(plain.exitCode, 0);
    const std::string plainBulletin = testsupport::readFile(reference.file("Vovazer.Ans"));
    for (const LongPathCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        LongPathRun laidOut = c.layOut(dir);
        testsupport::RunResult result =
            testsupport::runIn(laidOut.workingDirectory, "callers", {"3"},
                               [&](auto& options) { options.environment = laidOut.environment; });
        EXPECT_EQ(result.exitCode, 0) << result.words;
        EXPECT_EQ(result.standardError, plain.standardError);
        // The bulletin of the real calls, not of the decoy's.
        EXPECT_TRUE(testsupport::readFile(laidOut.workingDirectory + "/Vovazer.Ans") == plainBulletin);
    }
}

// The console's line shows the whole path that was opened, as the last
// line names it.
TEST(FindDataFile, ALongPathThatCannotBeOpenedIsShownWhole) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    std::string deep = dir.file(std::string(90, 'd'));
    mkdir(deep.c_str(), 0755);
    testsupport::writeFile(deep + "/CONFIG.CF0", recordwriter::encodeConfig());
    chmod((deep + "/CONFIG.CF0").c_str(), 0444);
    unlink(dir.file("CONFIG.CF0").c_str());
    testsupport::RunResult result = callerstest::runCallers(dir, {"2"}, {{"PATH", deep}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, openFailureLog(3, deep + "/CONFIG.CF0"));
    EXPECT_NE(result.words.find(deep + "/CONFIG.CF0"), std::string::npos) << result.words;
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
