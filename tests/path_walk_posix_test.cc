// Paths walked one name at a time, tried with the real programs: the links
// a sysop lays to the bulletin are followed, into another directory, by an
// absolute path, in a chain, under another case, to a file not there yet,
// and stay links; a run that fails behind a link keeps the file it leads
// to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "tests/setups_fixture.h"

namespace {

using setupstest::BoardFromDisplay;
using setupstest::Callers;
using setupstest::dataFiles;
using setupstest::makeLink;
using setupstest::OldBulletin;
using setupstest::plainBulletin;
using setupstest::ProgramRun;
using setupstest::runIn;
using setupstest::temporaryFiles;
using setupstest::Tree;
using setupstest::Zirbek;
using setupstest::Zirmal;
using testsupport::isStopLine;
using testsupport::linkTarget;

// A case for a run that must succeed: prepare lays the links in a new tree and names the file
// behind them, and the test then reads that file directly, not through the link.
struct LinkCase {
    const char* title;
    ProgramRun run;
    // Makes the links in the tree; returns the file the bulletin must land in.
    std::function<std::string(const Tree&)> prepare;
    // Comes last with a default so that a case can leave it out and get an old bulletin at the
    // target; the case for a missing target passes false.
    bool oldBulletinThere = true;
};

// Every link made, with the text it holds, to show that links stay links.
struct Links {
    std::map<std::string, std::string> targets;
    // Keeps the link's text exactly as given, so a relative target is later compared unresolved
    // with what the link holds on disk.
    void make(const std::string& target, const std::string& path) {
        makeLink(target, path);
        targets[path] = target;
    }
    void expectUnchanged() const {
        for (const auto& [path, target] : targets) EXPECT_EQ(linkTarget(path), target) << path;
    }
};

TEST(BulletinLinks, AreFollowedAndTheFileTheyLeadToIsReplaced) {
    Links links;
    // The lambdas hold links by reference, so it must be declared before the table and outlive it.
    const LinkCase cases[] = {
        {"a relative link into another directory", Callers,
         [&](const Tree& tree) {
             // A relative target counts from the directory that holds the link: two levels up from
             // display is the tree's root, while one level up suffices from board in the chain
             // below.
             links.make("../../shown/TODAY.ANS", tree.display + "/TODAY.ans");
             return tree.root.path + "/shown/TODAY.ANS";
         }},
        {"an absolute link", Zirmal,
         [&](const Tree& tree) {
             links.make(tree.root.path + "/shown/top.ans", tree.board + "/ZIRMAL.ANS");
             return tree.root.path + "/shown/top.ans";
         }},
        {"a chain of links", Zirbek,
         [&](const Tree& tree) {
             // Two hops, ZIRBEK.ANS to hop and hop to the file in shown. Both are recorded, so a
             // run that replaced the middle link with a file would fail too.
             links.make("hop", tree.board + "/ZIRBEK.ANS");
             links.make("../shown/downloads.ans", tree.board + "/hop");
             return tree.root.path + "/shown/downloads.ans";
         }},
        {"a link under another case", Callers,
         [&](const Tree& tree) {
             // If the program missed this spelling and made a file of its own beside the link, the
             // target would still hold the old bulletin and the comparison below would fail.
             links.make("../../shown/today.ans", tree.display + "/today.ANS");
             return tree.root.path + "/shown/today.ans";
         }},
        {"a link whose target does not exist yet", Callers,
         [&](const Tree& tree) {
             links.make("../../shown/NEW.ans", tree.display + "/TODAY.ans");
             return tree.root.path + "/shown/NEW.ans";
         },
         false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.run.program) + ": " + c.title);
        Tree tree;
        std::string shown = tree.root.path + "/shown";
        mkdir(shown.c_str(), 0755);
        // Without this reset the links of the previous case's tree would be checked again in this
        // one.
        links = {};
        std::string target = c.prepare(tree);
        // Written to the target's own path after shown is made; for the missing target nothing is
        // written, so the run itself has to create the file.
        if (c.oldBulletinThere) testsupport::writeFile(target, OldBulletin);
        bool callers = std::string(c.run.program) == "callers";
        std::string directory = callers ? tree.display : tree.board;
        auto before = dataFiles(tree.board);
        testsupport::RunResult result = runIn(directory, c.run, [&](auto& options) {
            options.environment = {{"EVL", BoardFromDisplay}};
        });
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(testsupport::readFile(target), plainBulletin(c.run));
        links.expectUnchanged();
        EXPECT_EQ(dataFiles(tree.board), before);
        // A temporary file could be left beside the link as well as beside its target, so both
        // sides are searched.
        for (const std::string& place : {tree.board, tree.display, shown})
            EXPECT_TRUE(temporaryFiles(place).empty()) << place;
    }
}

TEST(BulletinLinks, AFailedRunKeepsTheFileBehindTheLink) {
    struct FailedCase {
        const char* title;
        std::string linkTo;  // from display/TODAY.ans
        std::function<void(const Tree&)> breakBoard;
        int exitCode;
    };
    // The first two cases spoil the board's data behind a good link; the last two leave the data
    // whole and spoil the link, the loop being a link that names itself.
    const FailedCase cases[] = {
        {"a short BBS.DAT", "../../shown/TODAY.ANS",
         [](const Tree& tree) { testsupport::writeFile(tree.board + "/BBS.DAT", std::string(100, 0)); }, 100},
        {"USERS.DAT missing", "../../shown/TODAY.ANS",
         [](const Tree& tree) { unlink((tree.board + "/USERS.DAT").c_str()); }, 1},
        {"a link into a missing directory", "../../nowhere/TODAY.ANS", [](const Tree&) {}, 3},
        {"a loop of links", "TODAY.ans", [](const Tree&) {}, 5},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.title);
        Tree tree;
        std::string shown = tree.root.path + "/shown";
        mkdir(shown.c_str(), 0755);
        testsupport::writeFile(shown + "/TODAY.ANS", OldBulletin);
        makeLink(c.linkTo, tree.display + "/TODAY.ans");
        c.breakBoard(tree);
        // Taken after the link is laid and the board broken, so that a difference can come from
        // the run alone.
        auto shownBefore = testsupport::snapshotDirectory(shown);
        auto displayBefore = testsupport::directoryEntries(tree.display);
        testsupport::RunResult result = runIn(tree.display, Callers, [&](auto& options) {
            options.environment = {{"EVL", BoardFromDisplay}};
        });
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The stop line is expected for codes 100, 3 and 5; the missing USERS.DAT ends with 1 and
        // is not checked for one.
        if (c.exitCode > 1) {
            EXPECT_TRUE(isStopLine(result.standardOutput, c.exitCode));
        }
        EXPECT_EQ(testsupport::snapshotDirectory(shown), shownBefore);
        EXPECT_EQ(linkTarget(tree.display + "/TODAY.ans"), c.linkTo);
        EXPECT_EQ(testsupport::directoryEntries(tree.display), displayBefore);
        EXPECT_FALSE(testsupport::fileExists(tree.root.path + "/nowhere"));
    }
}

}  // namespace
