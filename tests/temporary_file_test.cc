// The temporary file beside a bulletin and the steps that put it in place,
// tried with the real programs on a real directory tree: what stands under
// the bulletin's name (a data file moved there during the commit, what is
// no file, a directory), a hard-linked bulletin copied into in place, its
// owner, mode, access list and attributes kept, names as long as the file
// system allows, and the temporary files of a killed run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/setups_fixture.h"
#include "tests/toplist_expected.h"

namespace {

using setupstest::Callers;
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
using testsupport::isStopLine;
using testsupport::linkTarget;
using testsupport::TempDir;

// A data file that another program moves onto the bulletin's name during
// the commit is never replaced, whether it comes before the name is looked
// at for the last time or between that look and the exchange: the run
// stops with 5, and the data file keeps its bytes.
TEST(DataFileAsBulletin, MovedOntoTheNameDuringTheCommitIsNeverReplaced) {
    struct MomentCase {
        const char* title;
        const char* linuxMoment;
        const char* genericMoment;
    };
    const MomentCase cases[] = {
        {"as the new bulletin is named, before the last look", "link:.bulletin.*:1", "link:.bulletin.*:1"},
        {"after the last look, at the exchange itself", "exchange:TODAY.ans:1", nullptr},
    };
    for (const MomentCase& c : cases) {
        // Without an exchange of names, a name replaced between the old
        // file's second name and the rename is replaced unchecked, as the
        // README says of the generic build.
        if (!testsupport::LinuxCallsBuilt && c.genericMoment == nullptr) continue;
        SCOPED_TRACE(c.title);
        TempDir dir;
        writeBoard(dir.path);
        testsupport::writeFile(dir.file("TODAY.ans"), OldBulletin);
        std::string users = testsupport::readFile(dir.file("USERS.DAT"));
        testsupport::RunResult result = runIn(dir.path, Callers, [&](auto& options) {
            options.faults = std::string(testsupport::LinuxCallsBuilt ? c.linuxMoment : c.genericMoment) +
                             ":rename:USERS.DAT:TODAY.ans";
        });
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        EXPECT_EQ(result.words, "callers: cannot replace TODAY.ans: it is a data file of the run, never replaced");
        EXPECT_EQ(testsupport::readFile(dir.file("TODAY.ans")), users);
        EXPECT_TRUE(temporaryFiles(dir.path).empty()) << testing::PrintToString(temporaryFiles(dir.path));
    }
}

// ---- what is not a file -------------------------------------------------

// A bulletin name that leads to a terminal, a pipe, a device or the magic
// links of /proc is refused before anything is written there: the log that
// standard output is appended to keeps every byte it had.
TEST(BulletinOnWhatIsNoFile, IsRefusedWithFiveAndTheLogBehindStandardOutputSurvives) {
    struct NoFileCase {
        const char* title;
        ProgramRun run;
        bool outputToLog;
    };
    const NoFileCase cases[] = {
        {"--output=/dev/stdout with a log behind it", {"callers", {"--output=/dev/stdout", "15"}, ""}, true},
        {"--output=/dev/fd/1 with a log behind it", {"zirmal", {"--output=/dev/fd/1", "10"}, ""}, true},
        {"--output=/proc/self/fd/1 with a log behind it", {"zirbek", {"--output=/proc/self/fd/1", "10"}, ""}, true},
        {"--ascii=/dev/stdout with a log behind it", {"callers", {"--ascii=/dev/stdout", "15"}, ""}, true},
        {"--output=/dev/stdout to a pipe", {"callers", {"--output=/dev/stdout", "15"}, ""}, false},
        {"--output=/dev/null", {"zirmal", {"--output=/dev/null", "10"}, ""}, false},
        {"--output=/dev/tty", {"callers", {"--output=/dev/tty", "15"}, ""}, false},
        {"a FIFO under the bulletin's name", {"zirbek", {"--output=FIFO", "10"}, ""}, false},
        {"a link to a FIFO", {"callers", {"15", "TODAY"}, ""}, false},
    };
    for (const NoFileCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        writeBoard(dir.path);
        ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0644), 0);
        makeLink("FIFO", dir.file("TODAY.ans"));
        const std::string earlierLog = "the runs of last night\n";
        testsupport::writeFile(dir.file("bbs.log"), earlierLog);
        auto before = testsupport::snapshotDirectory(dir.path);
        before.erase("bbs.log");
        testsupport::RunResult result = runIn(dir.path, c.run, [&](testsupport::RunOptions& options) {
            if (c.outputToLog) options.outputAppendedTo = dir.file("bbs.log");
        });
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        std::string log = testsupport::readFile(dir.file("bbs.log"));
        if (c.outputToLog) {
            EXPECT_EQ(log.substr(0, earlierLog.size()), earlierLog);
            EXPECT_TRUE(isStopLine(log.substr(earlierLog.size()), 5));
        } else {
            EXPECT_EQ(log, earlierLog);
            EXPECT_TRUE(isStopLine(result.standardOutput, 5));
        }
        auto after = testsupport::snapshotDirectory(dir.path);
        after.erase("bbs.log");
        EXPECT_EQ(after, before);
        EXPECT_EQ(linkTarget(dir.file("TODAY.ans")), "FIFO");
        struct stat fifo {};
        ASSERT_EQ(lstat(dir.file("FIFO").c_str(), &fifo), 0);
        EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    }
}

// A name that names a directory, with a "/" at its end or without, is
// refused as a directory under the bulletin's name is, with 5; a directory
// that is not there is 3.
TEST(BulletinNamingADirectory, IsRefusedWithFive) {
    struct DirectoryCase {
        const char* output;
        int exitCode;
    };
    const DirectoryCase cases[] = {
        {"shown/", 5}, {"shown", 5}, {"shown/.", 5}, {".", 5}, {"shown/..", 5}, {"missing/", 3},
    };
    for (const DirectoryCase& c : cases) {
        for (const ProgramRun& program : ProgramsToName) {
            SCOPED_TRACE(std::string(program.program) + " --output=" + c.output);
            TempDir dir;
            writeBoard(dir.path);
            mkdir(dir.file("shown").c_str(), 0755);
            auto before = testsupport::snapshotDirectory(dir.path);
            ProgramRun named = program;
            named.arguments.push_back(std::string("--output=") + c.output);
            testsupport::RunResult result = runIn(dir.path, named);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
            EXPECT_TRUE(isStopLine(result.standardOutput, c.exitCode));
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
            EXPECT_TRUE(testsupport::directoryEntries(dir.file("shown")).empty());
        }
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
        // Not the sticky, world-writable root a tmpfs has by default, where
        // a hard-linked bulletin is replaced instead of written in place.
        std::string options = std::string("size=") + size + ",mode=0755";
        mounted = geteuid() == 0 && mount("bulletins", mountPoint.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(mountPoint.path.c_str(), MNT_DETACH);
    }
};

TEST(BulletinHardLinks, AFullDiskStopsTheCopyBeforeTheOldBulletinIsTouched) {
    if (!testsupport::LinuxCallsBuilt) GTEST_SKIP() << "built without Linux's calls: no room is taken for a copy";
    SmallDisk disk("48k");
    if (!disk.mounted) GTEST_SKIP() << "needs root to mount a small disk";
    TempDir dir;
    writeBoard(dir.path);
    testsupport::writeFile(dir.file("USERS.DAT"), toplisttest::numberedUsers(300));
    std::string bulletin = disk.mountPoint.file("TOP.ANS");
    testsupport::writeFile(bulletin, OldBulletin);
    ASSERT_EQ(link(bulletin.c_str(), disk.mountPoint.file("SHOWN.ANS").c_str()), 0);
    testsupport::RunResult result = runIn(dir.path, {"zirmal", {"300", "--output=" + bulletin}, "x"});
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_TRUE(isStopLine(result.standardOutput, 101));
    EXPECT_EQ(testsupport::readFile(bulletin), OldBulletin);
    EXPECT_EQ(testsupport::readFile(disk.mountPoint.file("SHOWN.ANS")), OldBulletin);
    EXPECT_TRUE(temporaryFiles(disk.mountPoint.path).empty());
}

// The room the old bytes of a hard-linked bulletin take is kept for them
// while the commit goes on: another program that fills the disk meanwhile
// cannot keep them from coming back.
TEST(BulletinHardLinks, TheOldBytesHaveRoomToComeBack) {
    if (!testsupport::LinuxCallsBuilt) GTEST_SKIP() << "built without Linux's calls: no room is taken for a copy";
    SmallDisk disk("1m");
    if (!disk.mounted) GTEST_SKIP() << "needs root to mount a small disk";
    TempDir dir;
    writeBoard(dir.path);
    std::string bulletin = disk.mountPoint.file("TOP.ANS");
    std::string longer;
    for (int copy = 0; copy < 4000; ++copy) longer += OldBulletin;
    testsupport::writeFile(bulletin, longer);
    ASSERT_EQ(link(bulletin.c_str(), disk.mountPoint.file("SHOWN.ANS").c_str()), 0);
    testsupport::writeFile(disk.mountPoint.file("TOP.ASC"), "yesterday's plain text\r\n");
    // The companion's exchange fails once the bulletin's copy is in, and the
    // disk is full by then.
    std::string moment = "exchange:TOP.ASC:1:";
    testsupport::RunResult result =
        runIn(dir.path, {"zirmal", {"3", "--output=" + bulletin, "--ascii"}, "x"}, [&](auto& options) {
            options.faults = moment + "fill:" + disk.mountPoint.file("filler") + ";" + moment + "fail:5";
        });
    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_EQ(result.words, "zirmal: cannot replace " + disk.mountPoint.file("TOP.ASC") + ": Input/output error");
    EXPECT_EQ(testsupport::readFile(bulletin), longer);
    EXPECT_EQ(testsupport::readFile(disk.mountPoint.file("SHOWN.ANS")), longer);
    EXPECT_TRUE(temporaryFiles(disk.mountPoint.path).empty());
    // The disk was filled at the exchange: the old bytes came back into room
    // the run had kept.
    EXPECT_FALSE(testsupport::readFile(disk.mountPoint.file("filler")).empty());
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

// An access list given to the BBS's account, and the other attributes of the
// old bulletin, go to the new one with its owner and mode.
TEST(BulletinOwner, AccessListAndExtendedAttributesAreKept) {
    // The access list u::rw-,u:65533:r--,g::r--,m::r--,o::--- in the
    // system's form: a version, then tag, permissions and id of each entry.
    auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 2; ++i) bytes[i] = static_cast<char>(tag >> (8 * i));
        for (int i = 0; i < 2; ++i) bytes[2 + i] = static_cast<char>(permissions >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(id >> (8 * i));
        return bytes;
    };
    constexpr std::uint32_t NoId = 0xFFFFFFFF;
    const std::string accessList = std::string("\x02\0\0\0", 4) + entry(0x01, 6, NoId) + entry(0x02, 4, 65533) +
                                   entry(0x04, 4, NoId) + entry(0x10, 4, NoId) + entry(0x20, 0, NoId);
    const std::string note = "shown to callers at logon";
    if (!testsupport::LinuxCallsBuilt) GTEST_SKIP() << "built without Linux's calls: no extended attributes are kept";
    for (const ProgramRun& run : Programs) {
        SCOPED_TRACE(run.program);
        TempDir dir;
        writeBoard(dir.path);
        std::string bulletin = dir.file(run.bulletin);
        testsupport::writeFile(bulletin, OldBulletin);
        if (setxattr(bulletin.c_str(), "system.posix_acl_access", accessList.data(), accessList.size(), 0) != 0 ||
            setxattr(bulletin.c_str(), "user.bulletin", note.data(), note.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists or attributes here";
        mode_t modeBefore = statusOf(bulletin).st_mode;
        testsupport::RunResult result = runIn(dir.path, run);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(testsupport::readFile(bulletin), plainBulletin(run));
        for (const auto& [name, value] :
             {std::pair{"system.posix_acl_access", accessList}, std::pair{"user.bulletin", note}}) {
            std::string kept(256, '\0');
            ssize_t size = getxattr(bulletin.c_str(), name, kept.data(), kept.size());
            ASSERT_GE(size, 0) << name;
            kept.resize(static_cast<std::size_t>(size));
            EXPECT_EQ(kept, value) << name;
        }
        EXPECT_EQ(statusOf(bulletin).st_mode, modeBefore);
    }
}

// The temporary file's name is short and of one length, so that a name as
// long as the file system allows can be the bulletin's and the companion's.
TEST(BulletinCommit, NamesAsLongAsTheFileSystemAllowsAreWritten) {
    for (std::size_t length : {248, 250, 255}) {
        for (const ProgramRun& program : ProgramsToName) {
            SCOPED_TRACE(std::string(program.program) + ", " + std::to_string(length) + " bytes");
            std::string bulletin(length, 'b');
            std::string companion(length, 'c');
            TempDir dir;
            writeBoard(dir.path);
            testsupport::writeFile(dir.file(companion), "old plain text\r\n");
            ProgramRun named = program;
            named.arguments.push_back("--output=" + bulletin);
            named.arguments.push_back("--ascii=" + companion);
            for (bool namedAtOnce : {false, true}) {
                testsupport::RunResult result = runIn(dir.path, named, [&](testsupport::RunOptions& options) {
                    if (namedAtOnce) options.faults = NamedTemporaryFile;
                });
                EXPECT_EQ(result.exitCode, 0) << result.standardOutput;
                EXPECT_EQ(testsupport::readFile(dir.file(bulletin)), plainBulletin(program));
                EXPECT_NE(testsupport::readFile(dir.file(companion)), "old plain text\r\n");
                EXPECT_TRUE(temporaryFiles(dir.path).empty());
            }
        }
    }
}

// Killed in the middle of the copy into a hard-linked bulletin, a run leaves
// no temporary file: none has a name before the commit's first step.
TEST(BulletinCommit, KilledDuringTheCopyARunLeavesNoTemporaryFile) {
    if (!testsupport::LinuxCallsBuilt) GTEST_SKIP() << "built without Linux's calls: no temporary file can be unnamed";
    for (const ProgramRun& program : Programs) {
        SCOPED_TRACE(program.program);
        TempDir dir;
        writeBoard(dir.path);
        testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
        ASSERT_EQ(link(dir.file(program.bulletin).c_str(), dir.file("SHOWN.ANS").c_str()), 0);
        ProgramRun companions = program;
        companions.arguments.insert(companions.arguments.end(), {"--ascii", "--html"});
        testsupport::RunResult result = runIn(dir.path, companions, [&](testsupport::RunOptions& options) {
            options.faults = std::string("write:") + program.bulletin + ":1:signal:9";
        });
        EXPECT_EQ(result.signal, SIGKILL) << result.standardError;
        EXPECT_TRUE(temporaryFiles(dir.path).empty()) << testing::PrintToString(temporaryFiles(dir.path));
    }
}

// A temporary name that a killed run left is taken away by the next run
// that completes in its directory; one that a running program holds, and
// anything but the account's own temporary files, stays.
TEST(BulletinCommit, AKilledRunsLeftoversGoWithTheNextRunButNothingElse) {
    TempDir dir;
    writeBoard(dir.path);
    for (const char* name : {"TODAY.ans", "TODAY.asc", "TODAY.htm"})
        testsupport::writeFile(dir.file(name), std::string("yesterday's ") + name + "\r\n");
    // Not of the pattern, or not a file: never taken away.
    testsupport::writeFile(dir.file(".bulletin.ABCDEF"), "upper case\n");
    testsupport::writeFile(dir.file(".bulletin.12345"), "five digits\n");
    testsupport::writeFile(dir.file(".bulletins"), "the sysop's\n");
    // An old bulletin a run kept for the sysop when it could not put it back.
    testsupport::writeFile(dir.file(".bulletin.0a1b2c.old"), "kept for the sysop\n");
    mkdir(dir.file(".bulletin.abc123").c_str(), 0755);
    std::vector<std::string> othersHidden = temporaryFiles(dir.path);
    std::vector<std::string> arguments = {"--ascii", "--html", "3", "TODAY"};
    // Paused between the exchanges, the run has the old bulletin and the
    // old plain text under temporary names, and the new page under its own.
    std::string marker = dir.file("paused");
    std::string moment = testsupport::LinuxCallsBuilt ? "exchange:TODAY.htm:1" : "rename:TODAY.htm:1";
    testsupport::RunOptions paused = testsupport::optionsIn(dir.path, arguments);
    paused.faults = moment + ":pause:" + marker;
    testsupport::StartedRun killed = testsupport::start(testsupport::programPath("callers"), paused);
    for (int waited = 0; !testsupport::fileExists(marker) && waited < 10000; ++waited) usleep(1000);
    ASSERT_TRUE(testsupport::fileExists(marker));
    std::vector<std::string> leftovers;
    for (const std::string& name : temporaryFiles(dir.path))
        if (std::find(othersHidden.begin(), othersHidden.end(), name) == othersHidden.end()) leftovers.push_back(name);
    // The old bulletin and plain text, and the new page; where names are
    // not exchanged, the old page too, under the second name it has by now.
    EXPECT_EQ(leftovers.size(), testsupport::LinuxCallsBuilt ? 3u : 4u) << testing::PrintToString(leftovers);

    // While the paused run lives, another run leaves its names alone.
    testsupport::RunResult meanwhile = testsupport::runIn(dir.path, "callers", arguments);
    EXPECT_EQ(meanwhile.exitCode, 0) << meanwhile.words;
    for (const std::string& name : leftovers) EXPECT_TRUE(testsupport::fileExists(dir.file(name))) << name;

    kill(killed.child, SIGKILL);
    testsupport::finish(killed);
    unlink(marker.c_str());
    testsupport::RunResult next = testsupport::runIn(dir.path, "callers", arguments);
    EXPECT_EQ(next.exitCode, 0) << next.words;
    EXPECT_EQ(temporaryFiles(dir.path), othersHidden);
}

}  // namespace
