// The files of a run taking their places, tried with the real programs:
// every file is named before the first takes its place, the commit is all
// or nothing (a step that fails puts every earlier file back), a second
// failure while it is undone says where the old bytes are, and each
// directory of the run is made durable once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/callers_fixture.h"
#include "tests/setups_fixture.h"

namespace {

using setupstest::dataFiles;
using setupstest::OldBulletin;
using setupstest::ProgramRun;
using setupstest::Programs;
using setupstest::ProgramsToName;
using setupstest::runIn;
using setupstest::statusOf;
using setupstest::temporaryFiles;
using setupstest::writeBoard;
using testsupport::isStopLine;
using testsupport::TempDir;

// Every temporary file is named before the first rename: a name that cannot
// be made keeps the old bulletin and the old companion alike.
TEST(BulletinCommit, AFailureBeforeTheFirstRenameKeepsEveryOldFile) {
    struct CommitCase {
        const char* title;
        const char* faults;
        int exitCode;
        bool namesAnUnnamedFile;
    };
    // Naming a file without a name is the step that can fail only with
    // Linux's calls.
    const CommitCase cases[] = {
        {"the companion's name: no space left", "link:*:2:fail:28", 101, true},
        {"the bulletin's name: over the disk quota", "link:*:1:fail:122", 101, true},
        {"the companion's name: access denied", "link:*:2:fail:13", 5, true},
        {"the companion's name, the bulletin's named at once: no space left", "open:.:1:fail:95;link:*:1:fail:28", 101,
         true},
        {"the first rename: no space left", "rename:*:1:fail:28", 101, false},
    };
    for (const ProgramRun& program : Programs) {
        for (const CommitCase& c : cases) {
            if (c.namesAnUnnamedFile && !testsupport::LinuxCallsBuilt) continue;
            SCOPED_TRACE(std::string(program.program) + ": " + c.title);
            TempDir dir;
            writeBoard(dir.path);
            testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
            testsupport::writeFile(dir.file("plain.txt"), "the plain text of yesterday\r\n");
            auto before = testsupport::snapshotDirectory(dir.path);
            ProgramRun withCompanion = program;
            withCompanion.arguments.push_back("--ascii=plain.txt");
            testsupport::RunResult result =
                runIn(dir.path, withCompanion, [&](testsupport::RunOptions& options) { options.faults = c.faults; });
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_TRUE(isStopLine(result.standardOutput, c.exitCode));
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

// The commit is all or nothing: a step that fails after the first file has
// taken its place swaps the earlier ones back, so that a run that does not
// end with 0 has left every old file as it was.
TEST(BulletinCommit, AFailureAfterTheFirstFileTookItsPlaceKeepsEveryOldFile) {
    struct LateCase {
        const char* title;
        const char* faults;
        int exitCode;
    };
    // The plain text is a new file: given its name by a rename that
    // replaces nothing, or where the system has none by a second link.
    const LateCase cases[] = {
        {"the plain text: no space left", "rename:TOP.ASC:1:fail:28;link:TOP.ASC:1:fail:28", 101},
        {"the page: an input/output error", "rename:TOP.HTM:1:fail:5", 5},
        {"the directories made durable", "fsync:shown:1:fail:5", 101},
    };
    for (const ProgramRun& program : ProgramsToName) {
        for (const LateCase& c : cases) {
            // A bulletin with a second name is copied into first: its old
            // bytes come back too.
            for (bool hardLinked : {false, true}) {
                SCOPED_TRACE(std::string(program.program) + ": " + c.title + (hardLinked ? ", hard-linked" : ""));
                TempDir dir;
                writeBoard(dir.path);
                mkdir(dir.file("shown").c_str(), 0755);
                // The commit creates the plain text, and takes it away again
                // when a later step fails.
                for (const char* name : {"shown/TOP.ANS", "shown/TOP.HTM"})
                    testsupport::writeFile(dir.file(name), std::string("yesterday's ") + name + "\r\n");
                if (hardLinked) {
                    ASSERT_EQ(link(dir.file("shown/TOP.ANS").c_str(), dir.file("shown/SHOWN.ANS").c_str()), 0);
                }
                auto before = testsupport::snapshotDirectory(dir.file("shown"));
                ProgramRun all = program;
                all.arguments.insert(all.arguments.end(), {"--output=shown/TOP.ANS", "--ascii", "--html"});
                testsupport::RunResult result =
                    runIn(dir.path, all, [&](testsupport::RunOptions& options) { options.faults = c.faults; });
                EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
                EXPECT_TRUE(isStopLine(result.standardOutput, c.exitCode));
                auto after = testsupport::snapshotDirectory(dir.file("shown"));
                if (hardLinked) {
                    // Written into twice, the old file keeps its bytes, not
                    // its time.
                    for (const char* name : {"TOP.ANS", "SHOWN.ANS"}) {
                        EXPECT_EQ(after[name].bytes, before[name].bytes) << name;
                        after[name].modifiedNanoseconds = before[name].modifiedNanoseconds;
                    }
                    EXPECT_EQ(statusOf(dir.file("shown/TOP.ANS")).st_nlink, 2u);
                }
                EXPECT_EQ(after, before);
            }
        }
    }
}

// The owner of the page's directory puts a directory where the page was
// just after the bulletin has taken its place: the bulletin is swapped back,
// and the run stops with 5.
TEST(BulletinCommit, ADirectoryPutWhereTheNextFileWasUndoesTheCommit) {
    for (const ProgramRun& program : Programs) {
        SCOPED_TRACE(program.program);
        TempDir dir;
        writeBoard(dir.path);
        std::string page = dir.file("page.htm");
        testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
        testsupport::writeFile(page, "yesterday's page\n");
        auto data = dataFiles(dir.path);
        ProgramRun withPage = program;
        withPage.arguments.push_back("--html=page.htm");
        testsupport::RunResult result = runIn(dir.path, withPage, [&](testsupport::RunOptions& options) {
            std::string moment = std::string("rename:") + program.bulletin + ":1:";
            options.faults = moment + "unlink:" + page + ";" + moment + "mkdir:" + page;
        });
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        EXPECT_TRUE(isStopLine(result.standardOutput, 5));
        EXPECT_EQ(testsupport::readFile(dir.file(program.bulletin)), OldBulletin);
        EXPECT_TRUE(S_ISDIR(statusOf(page).st_mode));
        EXPECT_EQ(dataFiles(dir.path), data);
        EXPECT_TRUE(temporaryFiles(dir.path).empty());
    }
}

// The hidden names of a directory once a run has ended: one, the temporary
// name the last line gives for the old bytes of `file`.
std::string oldBytesNamed(const testsupport::RunResult& result, const std::string& file) {
    std::smatch found;
    std::regex pattern(file + " could not be put back \\([^)]*\\): it holds the new bulletin, the old one is "
                              "(\\.bulletin\\.[0-9a-f]{6}\\.old)$");
    return std::regex_search(result.words, found, pattern) ? found[1].str() : "";
}

// A second failure while the commit is undone never loses an old file:
// what could not be put back keeps its old bytes under the temporary name
// the last line gives, and the exit code is the first failure's.
TEST(BulletinCommit, AFailedUndoKeepsTheOldFileUnderItsTemporaryNameAndSaysWhere) {
    struct UndoCase {
        const char* title;
        std::vector<std::string> arguments;
        const char* linuxFaults;
        const char* genericFaults;
        bool hardLinked;
        const char* firstFailure;
        const char* secondReason;
    };
    const UndoCase cases[] = {
        {"the page's exchange and then the bulletin's exchange back",
         {"--ascii", "--html", "3", "TODAY"},
         "exchange:TODAY.htm:1:fail:28;exchange:TODAY.ans:2:fail:28",
         "rename:TODAY.htm:1:fail:28;rename:TODAY.ans:2:fail:28",
         false,
         "cannot replace TODAY.htm: No space left on device",
         "No space left on device"},
        {"the companion's exchange and then the copy of the old bytes back",
         {"--ascii", "3", "TODAY"},
         "exchange:TODAY.asc:1:fail:28;write:TODAY.ans:+1:fail:5",
         "rename:TODAY.asc:1:fail:28;write:TODAY.ans:+1:fail:5",
         true,
         "cannot replace TODAY.asc: No space left on device",
         "Input/output error"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir plainDir;
        writeBoard(plainDir.path);
        ASSERT_EQ(testsupport::runIn(plainDir.path, "callers", c.arguments).exitCode, 0);
        std::string newBulletin = testsupport::readFile(plainDir.file("TODAY.ans"));

        TempDir dir;
        writeBoard(dir.path);
        for (const char* name : {"TODAY.ans", "TODAY.asc", "TODAY.htm"})
            testsupport::writeFile(dir.file(name), std::string("yesterday's ") + name + "\r\n");
        if (c.hardLinked) {
            ASSERT_EQ(link(dir.file("TODAY.ans").c_str(), dir.file("LINK.ans").c_str()), 0);
        }
        auto before = testsupport::snapshotDirectory(dir.path);
        auto data = dataFiles(dir.path);
        testsupport::RunResult result = testsupport::runIn(dir.path, "callers", c.arguments, [&](auto& options) {
            options.faults = testsupport::LinuxCallsBuilt ? c.linuxFaults : c.genericFaults;
        });
        EXPECT_EQ(result.exitCode, 101) << result.standardError;
        EXPECT_TRUE(isStopLine(result.standardOutput, 101));
        EXPECT_TRUE(result.words.starts_with(std::string("callers: ") + c.firstFailure +
                                             "; TODAY.ans could not be "
                                             "put back (" +
                                             c.secondReason + ")"))
            << result.words;
        std::string oldName = oldBytesNamed(result, "TODAY.ans");
        ASSERT_FALSE(oldName.empty()) << result.words;
        EXPECT_EQ(temporaryFiles(dir.path), std::vector<std::string>{oldName});
        EXPECT_EQ(testsupport::readFile(dir.file(oldName)), before["TODAY.ans"].bytes);
        EXPECT_EQ(testsupport::readFile(dir.file("TODAY.ans")), newBulletin);
        if (c.hardLinked) {
            EXPECT_EQ(testsupport::readFile(dir.file("LINK.ans")), newBulletin);
        }
        for (const char* name : {"TODAY.asc", "TODAY.htm"})
            EXPECT_EQ(testsupport::readFile(dir.file(name)), before[name].bytes) << name;
        EXPECT_EQ(dataFiles(dir.path), data);
    }
}

// Every directory a file of the run takes its place in is made durable,
// once: a page beside the bulletin with it, a page elsewhere on its own. A
// failed sync of the page's own directory fails the run.
TEST(WebPage, EachDirectoryOfTheRunIsMadeDurableOnce) {
    struct PlaceCase {
        const char* title;
        std::vector<std::string> arguments;
        std::string faults;
        int exitCode;
        int boardSyncs;  // of the board's directory, where the bulletin is
        int webSyncs;
    };
    const PlaceCase cases[] = {
        {"the page beside the bulletin", {"3", "TODAY", "--html", "--ascii"}, "", 0, 1, 0},
        {"the page in a directory of its own", {"3", "TODAY", "--html=web/today.htm"}, "", 0, 1, 1},
        {"the page's directory cannot be made durable",
         {"3", "TODAY", "--html=web/today.htm"},
         "fsync:web:1:fail:5",
         101,
         1,
         1},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        ASSERT_EQ(mkdir(dir.file("web").c_str(), 0755), 0);
        std::string trace = dir.file("trace");
        testsupport::RunResult result = testsupport::runIn(dir.path, "callers", c.arguments, [&](auto& options) {
            options.faults = c.faults;
            options.faultTrace = trace;
        });
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
        std::string board = dir.path.substr(dir.path.rfind('/') + 1);
        std::istringstream events(testsupport::readFile(trace));
        int boardSyncs = 0, webSyncs = 0;
        for (std::string event; std::getline(events, event);) {
            boardSyncs += event == "fsync " + board;
            webSyncs += event == "fsync web";
        }
        EXPECT_EQ(boardSyncs, c.boardSyncs);
        EXPECT_EQ(webSyncs, c.webSyncs);
    }
}

}  // namespace
