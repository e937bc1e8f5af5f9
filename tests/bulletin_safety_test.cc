// The sysop's real set-ups, tried on a real directory tree: programs started
// with standard streams closed, bulletin names that reach a data file, links
// and owners around the bulletin, signals at every moment of a run. Nothing
// may change a data file, lose the old bulletin or leave a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "tests/callers_fixture.h"
#include "tests/setups_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using setupstest::BoardFromDisplay;
using setupstest::Callers;
using setupstest::DataFileNames;
using setupstest::dataFiles;
using setupstest::makeLink;
using setupstest::NamedTemporaryFile;
using setupstest::OldBulletin;
using setupstest::plainBulletin;
using setupstest::ProgramRun;
using setupstest::Programs;
using setupstest::ProgramsToName;
using setupstest::runIn;
using setupstest::statusOf;
using setupstest::temporaryFiles;
using setupstest::Tree;
using setupstest::writeBoard;
using setupstest::Zirbek;
using setupstest::Zirmal;
using testsupport::TempDir;

using testsupport::isStopLine;
using testsupport::linkTarget;

// ---- the commit ---------------------------------------------------------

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

// ---- small limits -------------------------------------------------------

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
