// Runs of root (cron, an event runner) in directories that other accounts
// can write: a sticky /tmp-like directory, a board that another account
// owns. A link another account planted must never lead a run to write, or
// to read and publish, a file that account could not touch itself; the
// sysop's own links (root's, and the board owner's to the owner's files)
// are followed as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "bbsdata/records.h"
#include "tests/callers_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using testsupport::BoardOwner;
using testsupport::OtherAccount;
using testsupport::TempDir;

// Stands in root's closed directory as the target of most planted links; a run that wrote through
// one would change these bytes.
const std::string Victim = "root's own settings, which no bulletin may replace\n";
const std::string OldBulletin = "the bulletin of yesterday\r\n";
// A secret of a whole number of user records: read as USERS.DAT it would
// show its bytes as names and cities.
const std::string SecretUsers = testsupport::users({{"SECRET-NAME", "SECRET-CITY", 1, 2}});
// Exactly one record long, so its size gives a reader no reason to refuse it. The data file test
// looks for a run of S in what the programs show.
const std::string SecretStats = std::string(bbsdata::BbsStatsRecordSize, 'S');

// The tree of a machine with a board: a sticky directory anyone may write,
// root's own directory, the board of another account, and the files that
// account keeps elsewhere.
struct Machine {
    // Must stay the first member: the paths below are built from it by their initialisers, which
    // run in the order of declaration.
    TempDir root{testsupport::Reach::OtherAccounts};
    std::string sticky = root.file("sticky");
    std::string rootOnly = root.file("root-only");
    std::string board = root.file("board");
    std::string ownerFiles = root.file("owner-files");
    std::string neighbour = root.file("neighbour");
    // Root's own directory of pages, where the sysop's links lead.
    std::string www = root.file("www");
    // Lays the tree out as root and gives the parts away at the end. It needs root, since lchown
    // to another account fails otherwise.
    Machine() {
        // The other accounts must be able to pass through here to reach the sticky directory and
        // the board.
        chmod(root.path.c_str(), 0755);
        mkdir(sticky.c_str(), 01777);
        // The umask takes bits away from the mode given to mkdir (022 would leave 01755), so the
        // mode is set again to be open to all.
        chmod(sticky.c_str(), 01777);
        // Closed to both other accounts: whatever their links reach in here is something they
        // could not touch themselves.
        mkdir(rootOnly.c_str(), 0700);
        testsupport::writeFile(rootOnly + "/victim.conf", Victim);
        testsupport::writeFile(rootOnly + "/users", SecretUsers);
        testsupport::writeFile(rootOnly + "/stats", SecretStats);
        mkdir(board.c_str(), 0755);
        // The board is written in a directory of its own first, and just the four data files are
        // copied, so that their names in the machine's board are these whatever else writeBoard
        // makes.
        TempDir made;
        callerstest::writeBoard(made, callerstest::boardOfRemoteCallers(3));
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            testsupport::writeFile(board + "/" + name, testsupport::readFile(made.file(name)));
        mkdir(ownerFiles.c_str(), 0755);
        mkdir(neighbour.c_str(), 0755);
        mkdir(www.c_str(), 0755);
        // Comes after the copying, because files written by the test belong to root; given away
        // earlier, the board would hold data files that are not its owner's.
        giveTo(board, BoardOwner);
        giveTo(ownerFiles, BoardOwner);
        giveTo(neighbour, OtherAccount);
    }
    // A link as `account` made it.
    void plantLink(const std::string& target, const std::string& path, uid_t account) const {
        // A relative target is resolved from the directory of the link, not from that of the test,
        // so "../root-only" works from the sticky directory, the board and the neighbour's
        // directory alike.
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
        // lchown changes the link itself; chown would follow it and give root's file away. A
        // failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(lchown(path.c_str(), account, account), 0) << path;
    }
    // Changes the owner of the path and then of everything below it. A file written or a link made
    // afterwards keeps the owner it was made with, so callers run this again after adding files,
    // and plant a link that needs another owner later.
    static void giveTo(const std::string& path, uid_t account) {
        ASSERT_EQ(lchown(path.c_str(), account, account), 0) << path;
        for (const std::string& name : testsupport::directoryEntries(path)) giveTo(path + "/" + name, account);
    }
    // Every file of the machine but the sticky directory's, where runs write.
    std::map<std::string, testsupport::FileSnapshot> protectedFiles() const {
        // The key is the full path, so comparing two of these maps shows a file added or removed
        // as well as one changed, and equal names in different places do not collide.
        std::map<std::string, testsupport::FileSnapshot> files;
        for (const std::string& place : {rootOnly, board, ownerFiles, neighbour, www})
            for (const auto& [name, shot] : testsupport::snapshotDirectory(place)) files[place + "/" + name] = shot;
        return files;
    }
};

// The machine's files are given to two other accounts, which takes root; each test asks this first
// and skips itself elsewhere instead of failing.
bool runAsRootPossible() { return geteuid() == 0; }

// callers finds the board through EVL; a path of its own length, whatever
// the length of the test's directory.
const std::string BoardFromSticky = "../board";

// Sets no user, so the program runs under the account of the test, which the skip at the start of
// each test has made sure is root. Without evl the environment in the options is left as it is.
testsupport::RunResult runAsRoot(const std::string& program, const std::string& directory,
                                 const std::vector<std::string>& arguments, const std::string& evl = "",
                                 const std::string& faults = "") {
    return testsupport::runIn(directory, program, arguments, [&](auto& options) {
        if (!evl.empty()) options.environment = {{"EVL", evl}};
        options.faults = faults;
    });
}

using testsupport::isStopLine;
using testsupport::linkTarget;

// The bytes to compare with: the same program and arguments on an equal board in a fresh directory
// with no links. The name must be the one these arguments lead to, such as TODAY.ans for callers
// with "3 TODAY".
std::string plainBulletin(const std::string& program, const std::vector<std::string>& arguments, const char* name) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::RunResult result = runAsRoot(program, dir.path, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return testsupport::readFile(dir.file(name));
}

// ---- the bulletin's name ----------------------------------------------

struct RefusedCase {
    // Planting and arguments are functions because the table is made before any machine: each case
    // gets a machine of its own, whose paths are known only then.
    const char* title;
    std::function<void(const Machine&)> plant;
    const char* program;
    // Run in the sticky directory, or in the board with --output.
    std::function<std::vector<std::string>(const Machine&)> arguments;
    bool inSticky;
    // Empty for a run without faults. The one case that sets it makes an open fail, so that the
    // refusal is tried on the other way of making the new file too.
    const char* faults = "";
};

// Links are planted in the sticky directory, in a directory its own account owns and in the board,
// as the last name or on the way to it. Each run must stop with 5 and leave the files, the names
// and the links as they were.
TEST(OtherAccountsLinks, AreNotFollowedToWriteWhatTheirOwnerCouldNot) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside two other accounts";
    const auto callersCount = [](const Machine&) { return std::vector<std::string>{"15"}; };
    // zirmal runs in the board and reaches the sticky directory by its full path, where callers
    // runs inside it and uses its default name.
    const auto topUpInSticky = [](const Machine& machine) {
        return std::vector<std::string>{"10", "--output=" + machine.sticky + "/TOPUP.ANS"};
    };
    const RefusedCase cases[] = {
        {"a link in the sticky directory to root's file",
         [](const Machine& m) { m.plantLink("../root-only/victim.conf", m.sticky + "/Vovazer.Ans", OtherAccount); },
         "callers", callersCount, true},
        {"the same link under another case",
         [](const Machine& m) { m.plantLink("../root-only/victim.conf", m.sticky + "/vOVAZER.aNS", OtherAccount); },
         "callers", callersCount, true},
        {"a link to a file root would create",
         [](const Machine& m) { m.plantLink("../root-only/nologin", m.sticky + "/Vovazer.Ans", OtherAccount); },
         "callers", callersCount, true},
        {"an absolute link as --output",
         [](const Machine& m) { m.plantLink(m.rootOnly + "/victim.conf", m.sticky + "/TOPUP.ANS", OtherAccount); },
         "zirmal", topUpInSticky, false},
        {"a linked directory", [](const Machine& m) { m.plantLink("../root-only", m.sticky + "/shown", OtherAccount); },
         "zirmal",
         [](const Machine& m) {
             // Here the link is not the last name but a directory on the way: followed, this path
             // would be root-only/victim.conf. A check of the last name alone would see an
             // ordinary file.
             return std::vector<std::string>{"10", "--output=" + m.sticky + "/shown/victim.conf"};
         },
         false},
        {"a linked directory, where no unnamed temporary file can be had",
         [](const Machine& m) { m.plantLink("../root-only", m.sticky + "/shown", OtherAccount); }, "zirbek",
         [](const Machine& m) {
             // This name does not exist behind the link, so following it would make a new file in
             // root's directory; the list of names compared at the end would show it.
             return std::vector<std::string>{"10", "--output=" + m.sticky + "/shown/TOP.ANS"};
         },
         false, "open:.:1:fail:95"},
        {"a link of the owner of a directory of its own to root's file",
         [](const Machine& m) { m.plantLink("../root-only/victim.conf", m.neighbour + "/TOP.ANS", OtherAccount); },
         "zirmal",
         [](const Machine& m) {
             // This directory is not sticky and belongs to the account that made the link, so the
             // refusal cannot come from the sticky bit: the link's owner has no right to the file
             // it leads to.
             return std::vector<std::string>{"10", "--output=" + m.neighbour + "/TOP.ANS"};
         },
         false},
        {"a link of the board's owner to root's file",
         [](const Machine& m) { m.plantLink("../root-only/victim.conf", m.board + "/ZIRBEK.ANS", BoardOwner); },
         "zirbek", [](const Machine&) { return std::vector<std::string>{"10"}; }, false},
        {"a link of the board's owner into root's directory",
         [](const Machine& m) { m.plantLink("../root-only/new.ans", m.board + "/ZIRBEK.ANS", BoardOwner); }, "zirbek",
         [](const Machine&) { return std::vector<std::string>{"10"}; }, false},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.title);
        Machine machine;
        c.plant(machine);
        // Taken after the planting, so that the planted link is part of the state to be kept.
        auto before = machine.protectedFiles();
        auto stickyBefore = testsupport::directoryEntries(machine.sticky);
        // Where each link leads is noted apart, since the list of names in the sticky directory
        // would look the same if a link there had been replaced by a file.
        std::map<std::string, std::string> links;
        for (const std::string& place : {machine.sticky, machine.board, machine.neighbour})
            for (const std::string& name : testsupport::directoryEntries(place))
                links[place + "/" + name] = linkTarget(place + "/" + name);
        std::string directory = c.inSticky ? machine.sticky : machine.board;
        // The same EVL serves both places: from the sticky directory "../board" is the board, and
        // from the board it leads back to the board itself.
        testsupport::RunResult result =
            runAsRoot(c.program, directory, c.arguments(machine), BoardFromSticky, c.faults);
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        EXPECT_TRUE(isStopLine(result.standardOutput, 5));
        EXPECT_EQ(machine.protectedFiles(), before);
        // The same names as before also means that the stopped run left no temporary file behind.
        EXPECT_EQ(testsupport::directoryEntries(machine.sticky), stickyBefore);
        for (const auto& [path, target] : links) EXPECT_EQ(linkTarget(path), target) << path;
        // Opening for writing through a link whose target is missing creates the target; these two
        // are the targets of the links that lead to nothing.
        EXPECT_FALSE(testsupport::fileExists(machine.rootOnly + "/nologin"));
        EXPECT_FALSE(testsupport::fileExists(machine.rootOnly + "/new.ans"));
        EXPECT_EQ(testsupport::directoryEntries(machine.rootOnly),
                  (std::vector<std::string>{"stats", "users", "victim.conf"}));
    }
}

// The run is the board owner's and the link leads to a file of that very account, so the rights to
// the target would allow the write. What must stop it is the link: in a sticky directory it
// belongs neither to the running account nor to the directory's owner, which is root here.
TEST(OtherAccountsLinks, AStickyDirectoryRefusesThemWhoeverRuns) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as one account beside another";
    Machine machine;
    // The copy lies in the machine's tree, which the other account can enter; the directory of the
    // built programs may be closed to it.
    std::string program = testsupport::programCopiedInto(machine.root, "callers");
    testsupport::writeFile(machine.ownerFiles + "/TODAY.ANS", OldBulletin);
    // The file was just written by root. Without this the board's owner could not write the
    // target, and the run might fail for that reason instead of the link.
    Machine::giveTo(machine.ownerFiles, BoardOwner);
    machine.plantLink(machine.ownerFiles + "/TODAY.ANS", machine.sticky + "/Vovazer.Ans", OtherAccount);
    auto before = machine.protectedFiles();
    testsupport::RunOptions options;
    options.arguments = {"15"};
    options.directory = machine.sticky;
    options.environment = {{"EVL", BoardFromSticky}};
    options.user = BoardOwner;
    testsupport::RunResult result = testsupport::run(program, options);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(machine.protectedFiles(), before);
}

// The other side of the refusals: where the link's owner has a right to the target, or is root,
// the bulletin must go through the link into the file it leads to.
TEST(SysopsOwnLinks, AreFollowedAsBefore) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside two other accounts";
    struct KeptCase {
        const char* title;
        // Makes the link; returns the file the bulletin must land in.
        std::function<std::string(const Machine&)> plant;
        const char* program;
        bool inSticky;
    };
    // The old bulletin put into a target lets the comparison show that the run wrote there. In the
    // case without it the target does not exist, and the run has to create it.
    const KeptCase cases[] = {
        {"root's own link in the sticky directory",
         [](const Machine& m) {
             testsupport::writeFile(m.rootOnly + "/today.ans", OldBulletin);
             // Account 0 makes this root's own link, which is followed even in a directory that
             // anyone may write.
             m.plantLink("../root-only/today.ans", m.sticky + "/Vovazer.Ans", 0);
             return m.rootOnly + "/today.ans";
         },
         "callers", true},
        {"the board owner's link to the owner's file",
         [](const Machine& m) {
             testsupport::writeFile(m.ownerFiles + "/TOP.ANS", OldBulletin);
             // The target was written by root and has to be given away, so that the link and the
             // file it leads to have one owner.
             Machine::giveTo(m.ownerFiles, BoardOwner);
             m.plantLink("../owner-files/TOP.ANS", m.board + "/ZIRMAL.ANS", BoardOwner);
             return m.ownerFiles + "/TOP.ANS";
         },
         "zirmal", false},
        {"the board owner's link to a file not made yet, in the owner's directory",
         [](const Machine& m) {
             // A file not made yet has no owner to compare with the link's; the directory it would
             // be made in belongs to the same account as the link.
             m.plantLink(m.ownerFiles + "/NEW.ANS", m.board + "/ZIRBEK.ANS", BoardOwner);
             return m.ownerFiles + "/NEW.ANS";
         },
         "zirbek", false},
        {"the link of a sticky directory's owner to the owner's file",
         [](const Machine& m) {
             // With the sticky directory given to the board's owner, the link planted below
             // belongs to the directory's owner. That sets it apart from the links in the refused
             // cases, which a third account made.
             Machine::giveTo(m.sticky, BoardOwner);
             testsupport::writeFile(m.ownerFiles + "/today.ans", OldBulletin);
             Machine::giveTo(m.ownerFiles, BoardOwner);
             m.plantLink("../owner-files/today.ans", m.sticky + "/Vovazer.Ans", BoardOwner);
             return m.ownerFiles + "/today.ans";
         },
         "callers", true},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.title);
        Machine machine;
        std::string target = c.plant(machine);
        bool callers = std::string(c.program) == "callers";
        std::vector<std::string> arguments = {"3"};
        testsupport::RunResult result =
            runAsRoot(c.program, c.inSticky ? machine.sticky : machine.board, arguments, BoardFromSticky);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        // The reference run has no link and writes under the program's default name, while the
        // bulletin of this run is read at the end of the link.
        const char* plainName = callers                              ? "Vovazer.Ans"
                                : std::string(c.program) == "zirmal" ? "ZIRMAL.ANS"
                                                                     : "ZIRBEK.ANS";
        EXPECT_EQ(testsupport::readFile(target), plainBulletin(c.program, arguments, plainName));
    }
}

// A hard link another account made to root's file is no bulletin to write
// into: there the bulletin is replaced, and root's file keeps its bytes. The
// kernel would have refused the link to that account (fs.protected_hardlinks),
// but not every kernel or container is set so; root makes it here.
TEST(OtherAccountsLinks, AHardLinkToRootsFileIsReplacedNotWrittenInto) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside another account";
    struct HardLinkCase {
        const char* title;
        // A pointer to a member lets the table name a directory of a machine that is made only in
        // the loop.
        std::string Machine::*directory;
        std::string arguments;
        const char* bulletin;
    };
    const HardLinkCase cases[] = {
        {"in a sticky directory", &Machine::sticky, "3", "Vovazer.Ans"},
        {"in the board of another account", &Machine::board, "3 TODAY", "TODAY.ans"},
    };
    for (const HardLinkCase& c : cases) {
        SCOPED_TRACE(c.title);
        Machine machine;
        // The dot binds tighter than the .* operator, so this reads c.directory first and applies
        // it to the machine.
        std::string directory = machine.*c.directory;
        std::string bulletin = directory + "/" + c.bulletin;
        // Both names now lead to one file. Writing into the bulletin would change victim.conf as
        // well, and no link is there to be noticed, only a link count of 2.
        ASSERT_EQ(link((machine.rootOnly + "/victim.conf").c_str(), bulletin.c_str()), 0);
        // The text in the table is not split at its blank; a new case with other arguments needs a
        // branch here.
        std::vector<std::string> arguments =
            c.arguments == "3" ? std::vector<std::string>{"3"} : std::vector<std::string>{"3", "TODAY"};
        testsupport::RunResult result = runAsRoot("callers", directory, arguments, BoardFromSticky);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(testsupport::readFile(machine.rootOnly + "/victim.conf"), Victim);
        EXPECT_EQ(testsupport::readFile(bulletin), plainBulletin("callers", arguments, c.bulletin));
        struct stat status {};
        ASSERT_EQ(stat(bulletin.c_str(), &status), 0);
        // A count of 1 shows that the bulletin is a new file under the old name and no longer
        // shares root's.
        EXPECT_EQ(status.st_nlink, 1u);
    }
}

// The board owner's own bulletin with a second name keeps both when root
// writes it: that account may have made the names itself.
TEST(SysopsOwnLinks, AHardLinkedBulletinOfTheBoardsOwnerIsWrittenInPlace) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside another account";
    Machine machine;
    std::string bulletin = machine.board + "/ZIRMAL.ANS";
    testsupport::writeFile(bulletin, OldBulletin);
    ASSERT_EQ(link(bulletin.c_str(), (machine.board + "/SHOWN.ANS").c_str()), 0);
    // Given away after the second name is made, so that the board, the bulletin and its other name
    // all belong to the board's owner.
    Machine::giveTo(machine.board, BoardOwner);
    testsupport::RunResult result = runAsRoot("zirmal", machine.board, {"3"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    std::string plain = plainBulletin("zirmal", {"3"}, "ZIRMAL.ANS");
    EXPECT_EQ(testsupport::readFile(bulletin), plain);
    EXPECT_EQ(testsupport::readFile(machine.board + "/SHOWN.ANS"), plain);
    struct stat status {};
    ASSERT_EQ(stat(bulletin.c_str(), &status), 0);
    // Two names and the old owner show that the file was written in place. A replaced bulletin
    // would be a new file with one name, and SHOWN.ANS would keep yesterday's bytes.
    EXPECT_EQ(status.st_nlink, 2u);
    EXPECT_EQ(status.st_uid, BoardOwner);
}

// ---- another account's file in a sticky directory -----------------------

// Another account makes the file first, open to all and with an access
// list of its own, so that it could rewrite root's bulletin at will: the
// run refuses it, says whose it is, and leaves it as it was.
TEST(OtherAccountsFiles, InAStickyDirectoryAreNotReplacedAndTheRunSaysWhose) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside two other accounts";
    struct SquatCase {
        const char* title;
        const char* program;
        std::vector<std::string> arguments;  // after the count; PATH stands for the sticky directory
        // May differ in case from the name asked for, as today.ans does from TODAY.ans. The words
        // must give both: the name the run wanted and the one the directory holds.
        const char* squatted;
        const char* named;  // the name the line gives, under PATH
        uid_t runAs;
    };
    const SquatCase cases[] = {
        {"the bulletin, under another case", "callers", {"--output=PATH/TODAY.ans"}, "today.ans", "TODAY.ans", 0},
        {"the plain text", "zirmal", {"--output=PATH/TOP.ANS", "--ascii"}, "TOP.asc", "TOP.ASC", 0},
        {"the page", "zirbek", {"--output=PATH/TOP.ANS", "--html=PATH/top.htm"}, "top.htm", "top.htm", 0},
        {"the bulletin, run by the board's owner",
         "zirmal",
         {"--output=PATH/TOP.ANS"},
         "TOP.ANS",
         "TOP.ANS",
         BoardOwner},
    };
    for (const SquatCase& c : cases) {
        SCOPED_TRACE(c.title);
        // A new machine for each case, so that the file of one case does not stand in the way of
        // the next.
        Machine machine;
        std::string squatted = machine.sticky + "/" + c.squatted;
        testsupport::writeFile(squatted, "the neighbour's own\n");
        ASSERT_EQ(chown(squatted.c_str(), OtherAccount, OtherAccount), 0);
        // Anyone may write the file by its mode, the board's owner too, so the refusal has to come
        // from whose file it is and not from missing rights.
        ASSERT_EQ(chmod(squatted.c_str(), 0666), 0);
        // The result of setting the attribute is dropped, because not every file system takes user
        // attributes; the rest of the case holds without it.
        const std::string note = "kept for the neighbour";
        (void)setxattr(squatted.c_str(), "user.neighbour", note.data(), note.size(), 0);
        auto before = testsupport::snapshotDirectory(machine.sticky);
        std::vector<std::string> arguments = {"5"};
        // The argument is a copy, so the table keeps its PATH: "--output=PATH/TOP.ANS" gets the
        // sticky directory for those four letters, and "--ascii" goes through as it is.
        for (std::string argument : c.arguments) {
            if (std::size_t at = argument.find("PATH"); at != std::string::npos)
                argument.replace(at, 4, machine.sticky);
            arguments.push_back(argument);
        }
        testsupport::RunOptions options;
        options.arguments = arguments;
        // The programs find the data files in the directory they run in, so no EVL is needed; the
        // outputs go to the sticky directory by full path.
        options.directory = machine.board;
        options.user = c.runAs;
        std::string program = c.runAs == 0 ? testsupport::programPath(c.program)
                                           : testsupport::programCopiedInto(machine.root, c.program);
        testsupport::RunResult result = testsupport::run(program, options);
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        EXPECT_TRUE(isStopLine(result.standardOutput, 5));
        // The whole line is compared, so a change to the wording of this message has to be made
        // here and in the test below as well.
        EXPECT_EQ(result.words, std::string(c.program) + ": cannot create " + machine.sticky + "/" + c.named +
                                    ": the file there, " + c.squatted + ", belongs to another account, " +
                                    testsupport::accountNamed(OtherAccount) + ", in a sticky directory open to all");
        // For the plain text and the page, the bulletin's own name TOP.ANS is free, yet it must
        // not appear: one refused output keeps the others from being written.
        EXPECT_EQ(testsupport::snapshotDirectory(machine.sticky), before);
        struct stat status {};
        ASSERT_EQ(stat(squatted.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, OtherAccount);
    }
}

// Another account's file under the bulletin's name in another case, beside
// root's own under the exact spelling, is refused too (a DOS reader of the
// directory may be shown either), whether it is there when the run looks or
// comes just before the bulletin takes its name.
TEST(OtherAccountsFiles, BesideTheExactSpellingAreRefusedToo) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside another account";
    struct BesideCase {
        const char* title;
        const char* moment;  // when the neighbour's file comes; empty: before the run
        // The word in the message tells when the run noticed: "create" for a file there from the
        // start, "replace" for one that came when the new bulletin was ready.
        const char* doing;
    };
    const BesideCase cases[] = {
        {"there before the run", "", "create"},
        {"made once the new bulletin is complete", "fsync:*:1", "replace"},
    };
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.title);
        Machine machine;
        std::string bulletin = machine.sticky + "/TODAY.ans";
        std::string squatted = machine.sticky + "/today.ans";
        testsupport::writeFile(bulletin, OldBulletin);
        // Made in the neighbour's own directory, and moved in when its moment
        // comes.
        std::string made = *c.moment ? machine.neighbour + "/today.ans" : squatted;
        testsupport::writeFile(made, "the neighbour's own\n");
        // A rename keeps the owner, so the file still belongs to the neighbour once it is in the
        // sticky directory.
        ASSERT_EQ(chown(made.c_str(), OtherAccount, OtherAccount), 0);
        // The fault reads moment, action, source, target: at the first fsync of any file,
        // today.ans is renamed from the neighbour's directory into the sticky one. A look taken
        // only at the start of the run would miss it.
        std::string faults = *c.moment ? std::string(c.moment) + ":rename:" + made + ":" + squatted : "";
        testsupport::RunResult result = runAsRoot("callers", machine.board, {"5", "--output=" + bulletin}, "", faults);
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        EXPECT_EQ(result.words, std::string("callers: cannot ") + c.doing + " " + bulletin +
                                    ": the file there, today.ans, belongs to another account, " +
                                    testsupport::accountNamed(OtherAccount) + ", in a sticky directory open to all");
        // In the second case the new bulletin is already complete when the run is refused. The old
        // one must still stand, and the finished but unused file must be gone, which the list of
        // hidden entries shows.
        EXPECT_EQ(testsupport::readFile(bulletin), OldBulletin);
        EXPECT_EQ(testsupport::readFile(squatted), "the neighbour's own\n");
        EXPECT_EQ(testsupport::hiddenEntries(machine.sticky), std::vector<std::string>{});
    }
}

// The sticky directory's owner's file, and the running account's own, are
// replaced as before.
TEST(OtherAccountsFiles, OfTheStickyDirectorysOwnerAreReplacedAsBefore) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside another account";
    Machine machine;
    Machine::giveTo(machine.sticky, BoardOwner);
    std::string bulletin = machine.sticky + "/TOP.ANS";
    testsupport::writeFile(bulletin, OldBulletin);
    // The file was written after the directory was given away, so it is root's until this line.
    ASSERT_EQ(chown(bulletin.c_str(), BoardOwner, BoardOwner), 0);
    testsupport::RunResult result = runAsRoot("zirmal", machine.board, {"3", "--output=" + bulletin});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // The reference is made under the default name, since the bytes do not depend on what the
    // bulletin is called.
    EXPECT_EQ(testsupport::readFile(bulletin), plainBulletin("zirmal", {"3"}, "ZIRMAL.ANS"));
    struct stat status {};
    ASSERT_EQ(stat(bulletin.c_str(), &status), 0);
    // The bulletin stays its owner's although root ran the program.
    EXPECT_EQ(status.st_uid, BoardOwner);
}

// ---- a link swapped as it is followed ------------------------------------

// The board's owner renames a link of its own over root's the moment the
// run has checked root's link and is about to read where it leads. The run
// goes on with the link it checked, or stops; it never follows the other.
TEST(OtherAccountsLinks, SwappedAfterTheirCheckLeadNowhereNew) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside two other accounts";
    struct SwapCase {
        const char* title;
        const char* link;  // in the board: root's link, and what it leads to
        const char* rootsTarget;
        const char* planted;  // the board owner's link swapped in for it
        const char* program;
        std::vector<std::string> arguments;
        const char* landsIn;  // in www, where the run writes (empty: the board's bulletin)
        int refusedExitCode;  // where the link can only be looked at again by name
    };
    // The swap is tried at three places where a link is followed: the bulletin itself, a directory
    // on its way and a data file. The last one stops with 1, the code for data that cannot be
    // read, where the others stop with 5.
    const SwapCase cases[] = {
        {"the bulletin's link",
         "TODAY.ans",
         "../www/today.ans",
         "../root-only/victim.conf",
         "callers",
         {"3", "TODAY"},
         "today.ans",
         5},
        {"a directory's link on the bulletin's way",
         "pub",
         "../www",
         "../root-only",
         "zirmal",
         {"3", "--output=pub/TOP.ANS"},
         "TOP.ANS",
         5},
        {"a data file's link", "BBS.DAT", "../www/BBS.DAT", "../root-only/stats", "callers", {"3", "TODAY"}, "", 1},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.title);
        Machine machine;
        testsupport::writeFile(machine.www + "/today.ans", OldBulletin);
        // BBS.DAT moves to root's pages in all the cases and is read through a link of root's, so
        // the three machines differ only in the link that is swapped.
        ASSERT_EQ(rename((machine.board + "/BBS.DAT").c_str(), (machine.www + "/BBS.DAT").c_str()), 0);
        // The file came from the board and still belonged to the board's owner; now root's link
        // leads to root's file.
        ASSERT_EQ(chown((machine.www + "/BBS.DAT").c_str(), 0, 0), 0);
        // The data file's case plants this link itself on the next line. Made twice, the second
        // symlink would fail because the name is taken.
        if (std::string(c.link) != "BBS.DAT") machine.plantLink("../www/BBS.DAT", machine.board + "/BBS.DAT", 0);
        machine.plantLink(c.rootsTarget, machine.board + "/" + c.link, 0);
        // Waits under a name the programs do not ask for until the fault renames it.
        machine.plantLink(c.planted, machine.board + "/planted", BoardOwner);
        auto rootsFiles = testsupport::snapshotDirectory(machine.rootOnly);
        // For the first case this gives "readlink:TODAY.ans:1:rename:" followed by the two paths:
        // at the first readlink of that name the planted link takes its place. A rename replaces
        // the link itself and leaves its target alone.
        std::string faults = std::string("readlink:") + c.link + ":1:rename:" + machine.board +
                             "/planted:" + machine.board + "/" + c.link;
        testsupport::RunResult result = runAsRoot(c.program, machine.board, c.arguments, "", faults);
        // Holds for both outcomes and is therefore checked before they part.
        EXPECT_EQ(testsupport::snapshotDirectory(machine.rootOnly), rootsFiles);
        // Without the Linux calls the run cannot hold on to the link it checked. It looks again by
        // name, finds another link and has to stop, so there is no bulletin to compare.
        if (!testsupport::LinuxCallsBuilt) {
            EXPECT_EQ(result.exitCode, c.refusedExitCode) << result.standardError;
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        bool callers = std::string(c.program) == "callers";
        const char* bulletin = callers ? "TODAY.ans" : "ZIRMAL.ANS";
        // The reference run has no pub directory, so zirmal is run there without --output; the
        // contents are the same.
        std::string plain = plainBulletin(
            c.program, callers ? std::vector<std::string>{"3", "TODAY"} : std::vector<std::string>{"3"}, bulletin);
        std::string written = *c.landsIn ? machine.www + "/" + c.landsIn : machine.board + "/" + bulletin;
        EXPECT_EQ(testsupport::readFile(written), plain);
    }
}

// The same swap without any slowing: the board's owner exchanges its link
// and root's again and again while root's runs follow root's. Unchecked, a
// fair share of the runs would write root's file.
TEST(OtherAccountsLinks, FlippedWithoutAnySlowingNeverLeadARunToTheirTarget) {
    // Timing decides which link a run meets, so many runs are made and either outcome is accepted.
    // What no run may do is change root's file.
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside two other accounts";
    constexpr int Runs = 300;
    Machine machine;
    testsupport::writeFile(machine.www + "/today.ans", OldBulletin);
    machine.plantLink("../www/today.ans", machine.board + "/TODAY.ans", 0);
    machine.plantLink("../root-only/victim.conf", machine.board + "/planted", BoardOwner);
    // Atomic because the thread reads it while the test writes it; a plain bool would be a data
    // race.
    std::atomic<bool> stop = false;
    // The exchange swaps the two names in one step, so TODAY.ans is there at every moment and
    // leads to one place or the other. Each link keeps its owner as it moves. Between here and the
    // join nothing may return early, as an ASSERT would: destroying a thread that is still
    // joinable ends the whole test program.
    std::thread neighbour([&] {
        std::string ours = machine.board + "/TODAY.ans";
        std::string theirs = machine.board + "/planted";
        while (!stop) renameat2(AT_FDCWD, ours.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE);
    });
    int written = 0;
    int refused = 0;
    int victims = 0;
    for (int run = 0; run < Runs; ++run) {
        testsupport::RunResult result = runAsRoot("callers", machine.board, {"3", "TODAY"});
        // Another exit code is counted in neither number, so the sum below falls short of the runs
        // and shows it.
        if (result.exitCode == 0) ++written;
        else if (result.exitCode == 5) ++refused;
        // The bytes are put back after a bad run, so that it counts once and not again for each
        // run that follows.
        if (testsupport::readFile(machine.rootOnly + "/victim.conf") != Victim) {
            ++victims;
            testsupport::writeFile(machine.rootOnly + "/victim.conf", Victim);
        }
    }
    // Must come before the join, which would otherwise wait for a loop that does not end.
    stop = true;
    neighbour.join();
    EXPECT_EQ(victims, 0) << "of " << Runs << " runs";
    EXPECT_EQ(written + refused, Runs);
    // Printed and not tested, because the split between the two outcomes depends on the machine's
    // speed and load.
    std::cout << written << " runs wrote root's page, " << refused << " stopped with 5\n";
}

// ---- the data files ---------------------------------------------------

struct DataCase {
    const char* title;
    std::function<void(const Machine&)> plant;
    const char* program;
    std::vector<std::string> arguments;
    // Compared with the end of the standard error output only, so lines before it are free to
    // change.
    std::string consoleEnd;  // the last lines of the console log
};

TEST(OtherAccountsLinks, AreNotFollowedToReadWhatTheirOwnerCouldNot) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside two other accounts";
    // Makes the planting function for one data file. The inner function takes both pointers by
    // value, because it is called long after replaceBy has returned.
    const auto replaceBy = [](const char* name, const char* target) {
        return [name, target](const Machine& m) {
            // The real data file has to go first, since symlink does not replace a name that
            // exists.
            unlink((m.board + "/" + name).c_str());
            m.plantLink(std::string("../root-only/") + target, m.board + "/" + name, BoardOwner);
        };
    };
    // In the Users.dat case the real USERS.DAT stays in place, so the linked file is a second one
    // under the same name in another case. The run must stop there too, and not show what the link
    // leads to.
    const DataCase cases[] = {
        {"BBS.DAT", replaceBy("BBS.DAT", "stats"), "callers", {"15"}, "[!] Error opening file ../board/BBS.DAT\n"},
        {"USERS.DAT",
         replaceBy("USERS.DAT", "users"),
         "callers",
         {"15"},
         "[!] Error opening file ../board/USERS.DAT\n"},
        {"LASTCALL.DAT",
         replaceBy("LASTCALL.DAT", "users"),
         "callers",
         {"15"},
         "[!] Error opening file ../board/LASTCALL.DAT\n"},
        {"a Users.dat beside USERS.DAT",
         [](const Machine& m) { m.plantLink("../root-only/users", m.board + "/Users.dat", BoardOwner); },
         "zirmal",
         {"10"},
         "! Error scanning users.dat\n"},
        {"BBS.DAT of a top list", replaceBy("BBS.DAT", "stats"), "zirbek", {"10"}, "! Error scanning bbs.dat\n"},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.title);
        Machine machine;
        c.plant(machine);
        // Yesterday's bulletin is there so that the snapshot shows whether a run without its data
        // leaves it alone.
        testsupport::writeFile(machine.sticky + "/Vovazer.Ans", OldBulletin);
        bool callers = std::string(c.program) == "callers";
        // callers reaches the board from the sticky directory through EVL; the top lists run in
        // the board itself.
        std::string directory = callers ? machine.sticky : machine.board;
        auto before = machine.protectedFiles();
        auto stickyBefore = testsupport::snapshotDirectory(machine.sticky);
        testsupport::RunResult result = runAsRoot(c.program, directory, c.arguments, BoardFromSticky);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.ends_with(c.consoleEnd)) << result.standardError;
        // All that the run has to say goes to the console log; a page or a stop line here would be
        // a change.
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(machine.protectedFiles(), before);
        EXPECT_EQ(testsupport::snapshotDirectory(machine.sticky), stickyBefore);
        // The two marks stand for the two secret files: SECRET is in the name and the city of the
        // user record, SSSS in the statistics. Found in the log or in a bulletin, they would mean
        // that the bytes behind the link had been read and shown.
        for (const std::string& shown : {result.standardError, testsupport::readFile(machine.board + "/ZIRMAL.ANS")}) {
            EXPECT_EQ(shown.find("SECRET"), std::string::npos);
            EXPECT_EQ(shown.find("SSSS"), std::string::npos);
        }
    }
}

TEST(SysopsOwnLinks, LeadToTheBoardOwnersDataFiles) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside another account";
    Machine machine;
    for (const char* name : {"USERS.DAT", "BBS.DAT"}) {
        // The copy is made before the board's file is removed, as it is read from there.
        testsupport::writeFile(machine.ownerFiles + "/" + name, testsupport::readFile(machine.board + "/" + name));
        unlink((machine.board + "/" + name).c_str());
        machine.plantLink(std::string("../owner-files/") + name, machine.board + "/" + name, BoardOwner);
    }
    // Root wrote the copies. Until they are given away the links lead to files that are not their
    // owner's, which is the refused case of the test above.
    Machine::giveTo(machine.ownerFiles, BoardOwner);
    testsupport::RunResult result = runAsRoot("callers", machine.sticky, {"3"}, BoardFromSticky);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(testsupport::readFile(machine.sticky + "/Vovazer.Ans"), plainBulletin("callers", {"3"}, "Vovazer.Ans"));
    // The second run reads the same links from inside the board, without EVL, so both ways of
    // finding the data files are covered.
    result = runAsRoot("zirmal", machine.board, {"3"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(testsupport::readFile(machine.board + "/ZIRMAL.ANS"), plainBulletin("zirmal", {"3"}, "ZIRMAL.ANS"));
}

TEST(OtherAccountsLinks, AreNotFollowedToAnExclusionList) {
    if (!runAsRootPossible()) GTEST_SKIP() << "needs root, to run as root beside another account";
    Machine machine;
    // The link is named in full on the command line, but the sysop's naming it does not make it
    // the sysop's link: it still belongs to the neighbour.
    machine.plantLink("../root-only/victim.conf", machine.sticky + "/sysops.txt", OtherAccount);
    auto before = machine.protectedFiles();
    testsupport::RunResult result =
        runAsRoot("zirmal", machine.board, {"10", "--exclude=" + machine.sticky + "/sysops.txt"});
    // An exclusion list is read like data, so the run stops with 1 and not with the 5 of a refused
    // bulletin.
    EXPECT_EQ(result.exitCode, 1);
    // The message names the link and its owner and nothing of the file behind it, so a line of
    // root's settings cannot come out as a bad entry of the list.
    EXPECT_EQ(result.words, "zirmal: cannot read the exclusion file " + machine.sticky +
                                "/sysops.txt: a link that belongs to another account, " +
                                testsupport::accountNamed(OtherAccount) +
                                ", in a sticky directory open to all: not followed");
    EXPECT_EQ(machine.protectedFiles(), before);
}

}  // namespace
