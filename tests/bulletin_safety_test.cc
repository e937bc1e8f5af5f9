// The sysop's real set-ups, tried on a real directory tree: programs started
// with standard streams closed, bulletin names that reach a data file, links
// and owners around the bulletin, signals at every moment of a run. Nothing
// may change a data file, lose the old bulletin or leave a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "tests/callers_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using testsupport::TempDir;

const std::string OldBulletin = "the bulletin callers saw yesterday\r\n";

// A program with the arguments of a complete run and the bulletin it writes.
struct ProgramRun {
    const char* program;
    std::vector<std::string> arguments;
    const char* bulletin;
};
const ProgramRun Callers = {"callers", {"3", "TODAY"}, "TODAY.ans"};
const ProgramRun Zirmal = {"zirmal", {"3"}, "ZIRMAL.ANS"};
const ProgramRun Zirbek = {"zirbek", {"3"}, "ZIRBEK.ANS"};
const ProgramRun Programs[] = {Callers, Zirmal, Zirbek};

const char* const DataFileNames[] = {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"};

// One board serves all three programs: the top lists find USERS.DAT and
// BBS.DAT whatever the case of their names.
void writeBoard(const std::string& directory) {
    callerstest::Board board = callerstest::boardOfRemoteCallers(3);
    board.users.push_back({"Caller2", "Somewhere", 4000000, 9000000});
    testsupport::writeFile(directory + "/LASTCALL.DAT", testsupport::lastCalls(board.calls));
    testsupport::writeFile(directory + "/USERS.DAT", testsupport::users(board.users));
    testsupport::writeFile(directory + "/CONFIG.CF0", recordwriter::encodeConfig());
    testsupport::writeFile(directory + "/BBS.DAT", recordwriter::encodeBbsStats({}));
}

std::map<std::string, testsupport::FileSnapshot> dataFiles(const std::string& directory) {
    std::map<std::string, testsupport::FileSnapshot> files;
    for (const char* name : DataFileNames) files[name] = testsupport::snapshot(directory + "/" + name);
    return files;
}

std::vector<std::string> temporaryFiles(const std::string& directory) {
    std::vector<std::string> hidden;
    for (const std::string& name : testsupport::directoryEntries(directory))
        if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

testsupport::RunOptions optionsIn(const std::string& directory, const ProgramRun& run) {
    testsupport::RunOptions options;
    options.arguments = run.arguments;
    options.directory = directory;
    // A signal that dumps core would leave a core file in the directory.
    options.limits = {{RLIMIT_CORE, 0}};
    return options;
}

testsupport::RunResult runIn(const std::string& directory, const ProgramRun& run,
                             const std::function<void(testsupport::RunOptions&)>& adjust = {}) {
    testsupport::RunOptions options = optionsIn(directory, run);
    if (adjust) adjust(options);
    return testsupport::run(testsupport::programPath(run.program), options);
}

// What the program writes on the board in a plain set-up.
std::string plainBulletin(const ProgramRun& run) {
    TempDir dir;
    writeBoard(dir.path);
    testsupport::RunResult result = runIn(dir.path, run);
    EXPECT_EQ(result.exitCode, 0) << run.program << result.standardError;
    return testsupport::readFile(dir.file(run.bulletin));
}

testing::AssertionResult isStopLine(const std::string& output, int errorNumber) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", errorNumber);
    if (std::regex_match(output, std::regex(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "standard output: \"" << output << '"';
}

std::string linkTarget(const std::string& path) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length < 0 ? "(not a link)" : std::string(target, static_cast<std::size_t>(length));
}

void makeLink(const std::string& target, const std::string& path) { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); }

struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

// ---- standard streams ---------------------------------------------------

TEST(ClosedStandardStreams, NoConsoleTextOrStopLineReachesADataFile) {
    struct StreamCase {
        const char* title;
        ProgramRun run;
        std::function<void(const TempDir&)> prepare;
        int exitCode;
    };
    const auto removeUsers = [](const TempDir& dir) { unlink(dir.file("USERS.DAT").c_str()); };
    const auto shortBbsStats = [](const TempDir& dir) { testsupport::writeFile(dir.file("BBS.DAT"), std::string(240, 0)); };
    const auto nothing = [](const TempDir&) {};
    const StreamCase cases[] = {
        {"USERS.DAT missing", Callers, removeUsers, 1},
        {"a short BBS.DAT", Callers, shortBbsStats, 100},
        {"an invalid count", {"zirmal", {"12abc"}, "ZIRMAL.ANS"}, nothing, 1},
        {"an invalid count", {"zirbek", {"12abc"}, "ZIRBEK.ANS"}, nothing, 1},
        {"a short BBS.DAT", Zirmal, shortBbsStats, 100},
        {"a complete run", Callers, nothing, 0},
        {"a complete run", Zirmal, nothing, 0},
        {"a complete run", Zirbek, nothing, 0},
    };
    const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1, 2}};
    for (const StreamCase& c : cases) {
        std::string plain = c.exitCode == 0 ? plainBulletin(c.run) : "";
        for (const std::vector<int>& closed : closings) {
            SCOPED_TRACE(std::string(c.run.program) + ", " + c.title + ", " + std::to_string(closed.size()) +
                         " streams closed from " + std::to_string(closed[0]));
            TempDir dir;
            writeBoard(dir.path);
            c.prepare(dir);
            testsupport::writeFile(dir.file(c.run.bulletin), OldBulletin);
            auto before = dataFiles(dir.path);
            testsupport::RunResult result = runIn(dir.path, c.run, [&](auto& options) { options.closedStreams = closed; });
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(dataFiles(dir.path), before);
            EXPECT_EQ(testsupport::readFile(dir.file(c.run.bulletin)), c.exitCode == 0 ? plain : OldBulletin);
            EXPECT_TRUE(temporaryFiles(dir.path).empty());
        }
    }
}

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

// ---- bulletin names that reach a data file ------------------------------

// The board in board/, the program run in board/display/ as a sysop runs it
// from the display directory.
struct Tree {
    TempDir root;
    std::string board = root.path + "/board";
    std::string display = board + "/display";
    Tree() {
        mkdir(board.c_str(), 0755);
        mkdir(display.c_str(), 0755);
        writeBoard(board);
    }
};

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
        std::string data = name;
        cases.push_back({"a link to a data file", Callers,
                         [data](const Tree& tree) { makeLink("../" + data, tree.display + "/TODAY.ans"); },
                         data == "LASTCALL.DAT"});
        cases.push_back({"a hard link to a data file", Callers,
                         [data](const Tree& tree) {
                             ASSERT_EQ(link((tree.board + "/" + data).c_str(), (tree.display + "/TODAY.ans").c_str()), 0);
                         },
                         data == "LASTCALL.DAT"});
        cases.push_back({"a chain of links to a data file", Callers,
                         [data](const Tree& tree) {
                             makeLink("../" + data, tree.display + "/hop");
                             makeLink("hop", tree.display + "/today.ANS");
                         },
                         data == "LASTCALL.DAT"});
    }
    for (const ProgramRun& top : {Zirmal, Zirbek}) {
        for (const char* data : {"USERS.DAT", "BBS.DAT"}) {
            std::string target = data;
            cases.push_back({"a link to a data file", top,
                             [target, top](const Tree& tree) { makeLink(target, tree.board + "/" + top.bulletin); }, true});
            cases.push_back({"a hard link to a data file", top,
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
        auto before = dataFiles(tree.board);
        auto displayBefore = testsupport::snapshotDirectory(tree.display);
        std::vector<std::string> entries = testsupport::directoryEntries(directory);
        testsupport::RunResult result = runIn(directory, c.run, [&](auto& options) {
            options.environment = {{"EVL", tree.board}};
        });
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_TRUE(isStopLine(result.standardOutput, 5));
        if (callers) {
            EXPECT_EQ(result.standardError, c.refusedAtCreation
                                                ? callerstest::progressLog(1)
                                                : callerstest::progressLog(4) + "[\u25A0] Scanning User:[3]\n");
        } else {
            const toplisttest::Program& program = std::string(c.run.program) == "zirmal" ? toplisttest::Zirmal : toplisttest::Zirbek;
            std::vector<std::string> console = toplisttest::startScreen(program);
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

// ---- links and owners ---------------------------------------------------

struct LinkCase {
    const char* title;
    ProgramRun run;
    // Makes the links in the tree; returns the file the bulletin must land in.
    std::function<std::string(const Tree&)> prepare;
    bool oldBulletinThere = true;
};

// Every link made, with the text it holds, to show that links stay links.
struct Links {
    std::map<std::string, std::string> targets;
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
    const LinkCase cases[] = {
        {"a relative link into another directory", Callers,
         [&](const Tree& tree) {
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
             links.make("hop", tree.board + "/ZIRBEK.ANS");
             links.make("../shown/downloads.ans", tree.board + "/hop");
             return tree.root.path + "/shown/downloads.ans";
         }},
        {"a link under another case", Callers,
         [&](const Tree& tree) {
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
        links = {};
        std::string target = c.prepare(tree);
        if (c.oldBulletinThere) testsupport::writeFile(target, OldBulletin);
        bool callers = std::string(c.run.program) == "callers";
        std::string directory = callers ? tree.display : tree.board;
        auto before = dataFiles(tree.board);
        testsupport::RunResult result =
            runIn(directory, c.run, [&](auto& options) { options.environment = {{"EVL", tree.board}}; });
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(testsupport::readFile(target), plainBulletin(c.run));
        links.expectUnchanged();
        EXPECT_EQ(dataFiles(tree.board), before);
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
    const FailedCase cases[] = {
        {"a short BBS.DAT", "../../shown/TODAY.ANS",
         [](const Tree& tree) { testsupport::writeFile(tree.board + "/BBS.DAT", std::string(100, 0)); }, 100},
        {"USERS.DAT missing", "../../shown/TODAY.ANS", [](const Tree& tree) { unlink((tree.board + "/USERS.DAT").c_str()); }, 1},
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
        auto shownBefore = testsupport::snapshotDirectory(shown);
        auto displayBefore = testsupport::directoryEntries(tree.display);
        testsupport::RunResult result =
            runIn(tree.display, Callers, [&](auto& options) { options.environment = {{"EVL", tree.board}}; });
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.exitCode > 1) {
            EXPECT_TRUE(isStopLine(result.standardOutput, c.exitCode));
        }
        EXPECT_EQ(testsupport::snapshotDirectory(shown), shownBefore);
        EXPECT_EQ(linkTarget(tree.display + "/TODAY.ans"), c.linkTo);
        EXPECT_EQ(testsupport::directoryEntries(tree.display), displayBefore);
        EXPECT_FALSE(testsupport::fileExists(tree.root.path + "/nowhere"));
    }
}

TEST(BulletinHardLinks, EveryNameShowsTheNewBulletin) {
    for (const ProgramRun& run : Programs) {
        SCOPED_TRACE(run.program);
        Tree tree;
        std::string bulletin = tree.board + "/" + run.bulletin;
        std::string otherName = tree.display + "/SHOWN.ANS";
        testsupport::writeFile(bulletin, OldBulletin);
        ASSERT_EQ(chmod(bulletin.c_str(), 0640), 0);
        ASSERT_EQ(link(bulletin.c_str(), otherName.c_str()), 0);
        ino_t inode = statusOf(bulletin).st_ino;
        testsupport::RunResult result = runIn(tree.board, run);
        EXPECT_EQ(result.exitCode, 0);
        std::string plain = plainBulletin(run);
        EXPECT_EQ(testsupport::readFile(bulletin), plain);
        EXPECT_EQ(testsupport::readFile(otherName), plain);
        struct stat status = statusOf(bulletin);
        EXPECT_EQ(status.st_ino, inode);
        EXPECT_EQ(status.st_nlink, 2u);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_TRUE(temporaryFiles(tree.board).empty());

        // A failed run leaves both names as they were.
        testsupport::writeFile(tree.board + "/BBS.DAT", std::string(100, 0));
        result = runIn(tree.board, run);
        EXPECT_EQ(result.exitCode, 100);
        EXPECT_EQ(testsupport::readFile(otherName), plain);
        EXPECT_TRUE(temporaryFiles(tree.board).empty());
    }
}

// A disk of its own, too small for the new bulletin twice over: once as the
// temporary file, once copied into the hard-linked old one.
struct SmallDisk {
    TempDir mountPoint;
    bool mounted = false;
    explicit SmallDisk(const char* size) {
        std::string options = std::string("size=") + size;
        mounted = geteuid() == 0 && mount("bulletins", mountPoint.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(mountPoint.path.c_str(), MNT_DETACH);
    }
};

TEST(BulletinHardLinks, AFullDiskStopsTheCopyBeforeTheOldBulletinIsTouched) {
    SmallDisk disk("48k");
    if (!disk.mounted) GTEST_SKIP() << "needs root to mount a small disk";
    TempDir dir;
    writeBoard(dir.path);
    testsupport::writeFile(dir.file("USERS.DAT"), toplisttest::numberedUsers(300));
    std::string bulletin = disk.mountPoint.file("TOP.ANS");
    testsupport::writeFile(bulletin, OldBulletin);
    ASSERT_EQ(link(bulletin.c_str(), disk.mountPoint.file("SHOWN.ANS").c_str()), 0);
    testsupport::RunResult result =
        runIn(dir.path, {"zirmal", {"300", "--output=" + bulletin}, "x"});
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_TRUE(isStopLine(result.standardOutput, 101));
    EXPECT_EQ(testsupport::readFile(bulletin), OldBulletin);
    EXPECT_EQ(testsupport::readFile(disk.mountPoint.file("SHOWN.ANS")), OldBulletin);
    EXPECT_TRUE(temporaryFiles(disk.mountPoint.path).empty());
}

TEST(BulletinOwner, OwnerGroupAndPermissionsAreKept) {
    for (const ProgramRun& run : Programs) {
        SCOPED_TRACE(run.program);
        TempDir dir;
        writeBoard(dir.path);
        // Run as root from cron over a bulletin that the BBS's account owns
        // and alone may read: it stays the account's. An ordinary account
        // keeps its own file and its permissions.
        uid_t owner = geteuid() == 0 ? 65534 : geteuid();
        gid_t group = geteuid() == 0 ? 65534 : getegid();
        testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
        ASSERT_EQ(chown(dir.file(run.bulletin).c_str(), owner, group), 0);
        ASSERT_EQ(chmod(dir.file(run.bulletin).c_str(), 0600), 0);
        testsupport::RunResult result = runIn(dir.path, run);
        EXPECT_EQ(result.exitCode, 0);
        struct stat status = statusOf(dir.file(run.bulletin));
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(status.st_gid, group);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(testsupport::readFile(dir.file(run.bulletin)), plainBulletin(run));

        // A new bulletin gets the permissions of any new file.
        unlink(dir.file(run.bulletin).c_str());
        result = runIn(dir.path, run);
        EXPECT_EQ(result.exitCode, 0);
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(statusOf(dir.file(run.bulletin)).st_mode & 07777, 0666u & ~mask);
    }
}

// ---- signals ------------------------------------------------------------

// Every signal whose default action ends a process and that it may catch.
std::vector<int> terminatingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                                SIGPROF, SIGIO,     SIGSYS,  SIGSTKFLT, SIGPWR};
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMAX);
    return signals;
}

// Moments of a run, as calls the fault hook sees; the last two come after
// the last check, when the new bulletin takes the old one's place.
struct Moment {
    const char* title;
    const char* event;
    bool beforeTheRename;
};
const Moment Moments[] = {
    {"as USERS.DAT is opened", "opened:USERS.DAT:1", true},
    {"as USERS.DAT is first read", "read:USERS.DAT:1", true},
    {"after the footer, as the bulletin is written out", "write:*:1", true},
    {"during the close", "fsync:*:1", true},
    {"at the rename", "rename:*:1", false},
};

// Where the file system refuses a temporary file without a name, the
// bulletin is written to a named one, which must go as well.
const char* const NamedTemporaryFile = "open:.:1:fail:95";

void checkSignal(const ProgramRun& run, const Moment& moment, int signalNumber, const std::string& plain,
                 const char* extraFault = nullptr) {
    SCOPED_TRACE(std::string(run.program) + ", signal " + std::to_string(signalNumber) + " " + moment.title +
                 (extraFault ? ", named temporary file" : ""));
    TempDir dir;
    writeBoard(dir.path);
    testsupport::writeFile(dir.file(run.bulletin), OldBulletin);
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = runIn(dir.path, run, [&](auto& options) {
        options.faults = std::string(moment.event) + ":signal:" + std::to_string(signalNumber);
        if (extraFault) options.faults += std::string(";") + extraFault;
    });
    if (signalNumber == SIGINT) {
        // Ctrl-C cancels the run until the rename; after it the run is done.
        EXPECT_EQ(result.exitCode, moment.beforeTheRename ? 255 : 0);
        EXPECT_EQ(result.standardError.find("^C") != std::string::npos, moment.beforeTheRename) << result.standardError;
    } else {
        EXPECT_EQ(result.signal, signalNumber) << "exit code " << result.exitCode << result.standardError;
    }
    if (moment.beforeTheRename) {
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
    } else {
        EXPECT_EQ(testsupport::readFile(dir.file(run.bulletin)), plain);
        EXPECT_TRUE(temporaryFiles(dir.path).empty());
    }
}

TEST(Signals, EachCancelsTheRunUntilTheRenameAndNoneLeavesATemporaryFile) {
    for (const ProgramRun& run : Programs) {
        std::string plain = plainBulletin(run);
        for (const Moment& moment : Moments)
            for (int signalNumber : terminatingSignals()) checkSignal(run, moment, signalNumber, plain);
    }
}

TEST(Signals, ANamedTemporaryFileGoesAsWell) {
    std::string plain = plainBulletin(Callers);
    for (const Moment& moment : Moments)
        for (int signalNumber : terminatingSignals()) checkSignal(Callers, moment, signalNumber, plain, NamedTemporaryFile);
}

}  // namespace
