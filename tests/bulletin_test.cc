// The bulletin as the programs name and create it: a name that reaches a
// data file, by a path, a link or a hard link, is refused before anything
// of the data file changes; a name given by --output is written the same
// wherever it points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"
#include "tests/setups_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using optionstest::OldBulletin;
using optionstest::plainRun;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::with;
using optionstest::writeSampleBoard;
using setupstest::BoardFromDisplay;
using setupstest::Callers;
using setupstest::DataFileNames;
using setupstest::dataFiles;
using setupstest::makeLink;
using setupstest::ProgramRun;
using setupstest::runIn;
using setupstest::temporaryFiles;
using setupstest::Tree;
using setupstest::Zirbek;
using setupstest::Zirmal;
using testsupport::isStopLine;
using testsupport::TempDir;

// Each case builds a fresh tree, puts its link in place, records the state and then runs the
// program once. A case passes when the run stops with 5 and its log ends at the expected stage,
// while data files, display directory and directory entries are what they were before it.
TEST(DataFileAsBulletin, IsRefusedWithFiveAndKeptByteForByte) {
    struct ReachCase {
        const char* title;
        ProgramRun run;
        std::function<void(const Tree&)> prepare;
        bool refusedAtCreation;  // else at the rename, after the whole bulletin
    };
    std::vector<ReachCase> cases = {
        {"a path to USERS.DAT", {"callers", {"5", "../USERS.DAT"}, "x"}, [](const Tree&) {}, false},
    };
    for (const char* name : DataFileNames) {
        // A std::string lets the comparisons with LASTCALL.DAT below compare text instead of
        // pointers, and gives each lambda its own copy, since prepare runs long after this loop
        // has ended.
        std::string data = name;
        cases.push_back({"a link to a data file", Callers,
                         [data](const Tree& tree) { makeLink("../" + data, tree.display + "/TODAY.ans"); },
                         data == "LASTCALL.DAT"});
        cases.push_back({"a hard link to a data file", Callers,
                         [data](const Tree& tree) {
                             // A failed ASSERT in here returns from the lambda alone: the failure
                             // is recorded, but the case still goes on to its run.
                             ASSERT_EQ(link((tree.board + "/" + data).c_str(), (tree.display + "/TODAY.ans").c_str()),
                                       0);
                         },
                         data == "LASTCALL.DAT"});
        cases.push_back({"a chain of links to a data file", Callers,
                         [data](const Tree& tree) {
                             // Two hops: today.ANS leads to hop, and hop to the data file one
                             // directory up. The name is also in another case than the TODAY.ans
                             // of the links above, so a run that missed it would write a bulletin
                             // of its own and not stop with 5.
                             makeLink("../" + data, tree.display + "/hop");
                             makeLink("hop", tree.display + "/today.ANS");
                         },
                         data == "LASTCALL.DAT"});
    }
    // The top lists run in the board itself, so their link targets need no "../". The lambdas
    // capture top by value because the list it refers to is gone when prepare runs.
    for (const ProgramRun& top : {Zirmal, Zirbek}) {
        for (const char* data : {"USERS.DAT", "BBS.DAT"}) {
            std::string target = data;
            cases.push_back({"a link to a data file", top,
                             [target, top](const Tree& tree) { makeLink(target, tree.board + "/" + top.bulletin); },
                             true});
            cases.push_back(
                {"a hard link to a data file", top,
                 [target, top](const Tree& tree) {
                     ASSERT_EQ(link((tree.board + "/" + target).c_str(), (tree.board + "/" + top.bulletin).c_str()), 0);
                 },
                 true});
        }
    }
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(std::string(c.run.program) + ": " + c.title);
        Tree tree;
        c.prepare(tree);
        bool callers = std::string(c.run.program) == "callers";
        std::string directory = callers ? tree.display : tree.board;
        // Recorded after prepare, so that the links count as part of the old state: a run that
        // replaced or removed one would show up as a difference.
        auto before = dataFiles(tree.board);
        auto displayBefore = testsupport::snapshotDirectory(tree.display);
        std::vector<std::string> entries = testsupport::directoryEntries(directory);
        // callers starts in the display directory and is told by EVL where the board lies; the top
        // lists get the same variable although they start in the board.
        testsupport::RunResult result = runIn(directory, c.run, [&](auto& options) {
            options.environment = {{"EVL", BoardFromDisplay}};
        });
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_TRUE(isStopLine(result.standardOutput, 5));
        if (callers) {
            // The log shows how far the run came. With a link to LASTCALL.DAT it ends after
            // progressLog(1); with one to USERS.DAT it goes through progressLog(4) and the
            // scanning line, because the refusal comes at the rename.
            EXPECT_EQ(result.standardError, c.refusedAtCreation
                                                ? callerstest::progressLog(1)
                                                : callerstest::progressLog(4) + "[\u25A0] Scanning User:[3]\n");
        } else {
            // The full name is needed here, as plain Program means the type from optionstest in
            // this file.
            const toplisttest::Program& program =
                std::string(c.run.program) == "zirmal" ? toplisttest::Zirmal : toplisttest::Zirbek;
            std::vector<std::string> console = toplisttest::startScreen(program);
            // This must be the last line on the console: the refusal comes before any later stage
            // is announced.
            console.push_back("\u25A0 Reading files");
            EXPECT_EQ(result.standardError, toplisttest::consoleLog(console));
        }
        EXPECT_EQ(dataFiles(tree.board), before);
        EXPECT_EQ(testsupport::snapshotDirectory(tree.display), displayBefore);
        EXPECT_EQ(testsupport::directoryEntries(directory), entries);
        EXPECT_TRUE(temporaryFiles(tree.board).empty());
        EXPECT_TRUE(temporaryFiles(tree.display).empty());
    }
}

// ---- --output -----------------------------------------------------------

TEST(OutputPath, WritesTheSameBytesWhereverItPointsAsGiven) {
    // The bytes are looked for at writtenTo, which differs from path where an existing file in
    // another case or a link decides the place: display/TODAY.ANS ends up in display/today.ans or
    // in shown/today.ans.
    struct OutputCase {
        const char* title;
        std::string path;       // as given
        std::string writtenTo;  // relative to the board
        std::function<void(const TempDir&)> prepare;
    };
    const auto displayDirectory = [](const TempDir& dir) { mkdir(dir.file("display").c_str(), 0755); };
    const OutputCase cases[] = {
        {"no extension is added", "TODAY", "TODAY", [](const TempDir&) {}},
        {"a long name is not cut", "display/LASTCALLERS-OF-TODAY.ANS", "display/LASTCALLERS-OF-TODAY.ANS",
         displayDirectory},
        {"an existing bulletin under another case", "display/TODAY.ANS", "display/today.ans",
         [](const TempDir& dir) {
             // The old text makes the check count: if the other spelling were not matched,
             // today.ans would still hold OldBulletin and differ from the plain run.
             mkdir(dir.file("display").c_str(), 0755);
             testsupport::writeFile(dir.file("display/today.ans"), OldBulletin);
         }},
        {"a link is followed", "display/TODAY.ANS", "shown/today.ans",
         [](const TempDir& dir) {
             mkdir(dir.file("display").c_str(), 0755);
             mkdir(dir.file("shown").c_str(), 0755);
             // The target is relative to the link's own directory, so it means shown/today.ans.
             // That file does not exist yet, so the run has to create it through the link.
             ASSERT_EQ(symlink("../shown/today.ans", dir.file("display/TODAY.ANS").c_str()), 0);
         }},
    };
    for (const Program& program : Programs) {
        // The bulletin of a run without --output is the reference for every path below.
        std::string plain = plainRun(program).bulletin;
        for (const OutputCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.title);
            TempDir dir;
            writeSampleBoard(dir);
            c.prepare(dir);
            testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--output=" + c.path}));
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            // The option may change where the bulletin goes, but not a byte of what the run
            // reports.
            EXPECT_EQ(result.standardError, plainRun(program).result.standardError);
            EXPECT_EQ(testsupport::readFile(dir.file(c.writtenTo)), plain);
            // The given path replaces the default name: no second bulletin may appear under it.
            EXPECT_FALSE(testsupport::fileExists(dir.file(program.bulletin)));
        }
        // An absolute path, and a path of more than 79 characters.
        TempDir dir;
        writeSampleBoard(dir);
        // Two names of 60 characters with their slashes add 122 characters to dir.path, and
        // "/TOP.ANS" another 8, so the path passes 79 however short dir.path is. mkdir makes one
        // level at a time, hence the outer directory first.
        std::string deep = dir.path + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
        mkdir((dir.path + "/" + std::string(60, 'd')).c_str(), 0755);
        mkdir(deep.c_str(), 0755);
        testsupport::RunResult result =
            runProgram(program, dir, with(program.count, {"--output=" + deep + "/TOP.ANS"}));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(testsupport::readFile(deep + "/TOP.ANS"), plain);
    }
}

}  // namespace
