// The run of callers as a sysop sees it: arguments, the opening chain, the
// console, exit codes, what is left on disk when a run fails, and the
// bulletin of the sample BBS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "bbsdata/records.h"
#include "tests/callers_fixture.h"
#include "tests/played_screen.h"

namespace {

using callerstest::Board;
using callerstest::Credits;
using callerstest::expectedLine;
using callerstest::Legend;
using callerstest::local;
using callerstest::NewMark;
using callerstest::padded;
using callerstest::remote;
using callerstest::slots;
using callerstest::todayRow;
using callerstest::totalRow;
using testsupport::TempDir;

// Stands in for an earlier bulletin. It has no header that splitBulletin would recognise, so it
// can't be mistaken for one callers wrote.
const std::string OldBulletin = "the bulletin of yesterday\r\n";

// A stop shows twice: the exit code equals the runtime error number, and standard output holds the
// stop line with the same number. The exit code is compared first, so a mismatch there is what the
// failure message names.
testing::AssertionResult looksLikeStop(const testsupport::RunResult& result, int errorNumber) {
    if (result.exitCode != errorNumber) return testing::AssertionFailure() << "exit code " << result.exitCode;
    return testsupport::isStopLine(result.standardOutput, errorNumber);
}

TEST(CallersRun, WithoutArgumentsShowsTheUsageScreenAndTouchesNothing) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    // The whole directory is compared, not just the data files, so a bulletin created by the usage
    // screen would fail the test as well.
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = callerstest::runCallers(dir, {});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "\n"
                                    "---------------------------------------------------\n"
                                    "\n"
                                    "CALLERS v0.15\u00DF for EVL 0.80+\n"
                                    "\n"
                                    "Usage:\n"
                                    "Vovazer.exe <Users> <output>\n"
                                    "\n"
                                    "<Users>  Must be specified!  between 1-15!\n"
                                    "\n"
                                    "<Output>  Optional. Filename WITHOUT extension!\n"
                                    "\n"
                                    "---------------------------------------------------\n"
                                    "Rebuilt for Linux and Windows, no DOS box needed.\n");
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
}

TEST(CallersRun, RejectedCallerCountsShowOnlyTheStartScreen) {
    // Besides plain text these are the edges of the range and of the number format: 0 and 16 lie
    // just outside 1 to 15, $10 is 16 in hexadecimal, 2147483648 is one more than a signed 32-bit
    // number holds, and "7 " and "5x" have something after the digits.
    const char* const rejected[] = {"0",         "16", "abc", "5x",  "-3",         "7 ",
                                    "",          "+",  "$",   "$10", "2147483648", "99999999999999999999",
                                    "$FFFFFFFF", "1.5"};
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::writeFile(dir.file("Vovazer.Ans"), OldBulletin);
    // One snapshot serves all the counts, because each rejected run must leave the directory as it
    // was, the old bulletin included.
    auto before = testsupport::snapshotDirectory(dir.path);
    for (const char* count : rejected) {
        testsupport::RunResult result = callerstest::runCallers(dir, {count});
        EXPECT_EQ(result.exitCode, 1) << '"' << count << '"';
        // StartScreenLog alone, without the empty line progressLog adds: the run ends before it
        // turns to the data files.
        EXPECT_EQ(result.standardError, callerstest::StartScreenLog) << '"' << count << '"';
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before) << '"' << count << '"';
    }
}

TEST(CallersRun, AcceptedCallerCountsListThatManyCallers) {
    // A dollar sign starts a hexadecimal number, so $F is 15 and $0A is 10. A plus sign, leading
    // zeros and a leading blank are accepted too, and 007 is 7.
    const std::pair<const char*, int> accepted[] = {{"1", 1},   {"15", 15}, {"+7", 7}, {"007", 7},
                                                    {"$F", 15}, {"$f", 15}, {" 7", 7}, {"$0A", 10}};
    TempDir dir;
    // Twenty callers are more than the largest count, so the number of lines is set by the
    // argument and not by the end of the file.
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(20));
    for (const auto& [count, lines] : accepted) {
        testsupport::RunResult result = callerstest::runCallers(dir, {count});
        EXPECT_EQ(result.exitCode, 0) << count;
        // The count is checked twice, in the console's Scanning User line and in the caller lines
        // of the bulletin.
        EXPECT_EQ(result.standardError, callerstest::completeRunLog(lines)) << count;
        callerstest::BulletinParts parts = callerstest::splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans")));
        ASSERT_TRUE(parts.wellFormed) << count;
        EXPECT_EQ(parts.callerLines.size(), static_cast<std::size_t>(lines)) << count;
    }
}

TEST(CallersRun, TheSecondArgumentNamesTheBulletin) {
    struct NameCase {
        std::vector<std::string> arguments;
        std::string bulletin;
    };
    // The name with its extension is cut to twelve characters. BULLETIN.ans has exactly twelve and
    // stays whole; LASTCALLERS.ans has fifteen and keeps only the dot. Arguments after the second
    // change nothing.
    const NameCase cases[] = {
        {{"3"}, "Vovazer.Ans"},
        {{"3", "TODAY"}, "TODAY.ans"},
        {{"3", "BULLETIN"}, "BULLETIN.ans"},
        {{"3", "LASTCALLERS"}, "LASTCALLERS."},
        {{"3", "TODAY", "ignored", "too"}, "TODAY.ans"},
    };
    for (const NameCase& c : cases) {
        // A new directory for each case, so that the listing below holds this case's bulletin and
        // no earlier one.
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        testsupport::RunResult result = callerstest::runCallers(dir, c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        std::vector<std::string> expected = {"BBS.DAT", "CONFIG.CF0", "LASTCALL.DAT", "USERS.DAT", c.bulletin};
        // The lists are compared in order, and the bulletin's place depends on its name:
        // BULLETIN.ans comes between BBS.DAT and CONFIG.CF0, TODAY.ans before USERS.DAT.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testsupport::directoryEntries(dir.path), expected) << c.bulletin;
    }
}

// The cut takes the directory along without a word: the twelve characters
// may end inside the extension, or leave nothing but the directory.
TEST(CallersRun, ADirectoryInTheNameCountsTowardTheTwelveCharacters) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    ASSERT_EQ(mkdir(dir.file("disp").c_str(), 0755), 0);
    // The name is exactly twelve characters long, so the cut falls right before the slash.
    ASSERT_EQ(mkdir(dir.file("bulletins-of").c_str(), 0755), 0);

    // disp/TODAY.ans has fourteen characters; the first twelve are disp/TODAY.a, so the file in
    // disp is TODAY.a.
    testsupport::RunResult cut = callerstest::runCallers(dir, {"3", "disp/TODAY"});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(testsupport::directoryEntries(dir.file("disp")), std::vector<std::string>{"TODAY.a"});

    // What is left of the name is bulletins-of, which is the directory itself. It can't be created
    // as a file, and the run stops with error 5.
    testsupport::RunResult nothingLeft = callerstest::runCallers(dir, {"3", "bulletins-of/TODAY"});
    EXPECT_EQ(nothingLeft.exitCode, 5);
    // rfind with position 0 tests only the start of the text. The number is filled to three
    // digits, and what follows "at" is left open.
    EXPECT_EQ(nothingLeft.standardOutput.rfind("Runtime error 005 at ", 0), 0u);
    EXPECT_TRUE(testsupport::directoryEntries(dir.file("bulletins-of")).empty());
}

TEST(CallersRun, ABulletinUnderAnotherCaseIsTheOneReplaced) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    testsupport::writeFile(dir.file("today.ANS"), OldBulletin);
    // 0640 differs from the 0644 a new file usually gets under a umask of 022, so a replacement
    // that did not take over the old mode would show below.
    chmod(dir.file("today.ANS").c_str(), 0640);
    testsupport::RunResult result = callerstest::runCallers(dir, {"2", "TODAY"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(testsupport::fileExists(dir.file("TODAY.ans")));
    std::string bulletin = testsupport::readFile(dir.file("today.ANS"));
    // Two caller lines prove the content is new, since the old text gives none.
    EXPECT_EQ(callerstest::splitBulletin(bulletin).callerLines.size(), 2u);
    struct stat status;
    ASSERT_EQ(stat(dir.file("today.ANS").c_str(), &status), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(status.st_mode & 0777, 0640u);  // the BBS keeps reading it as before
}

struct MissingFileCase {
    std::string removed;
    // How many progress lines the console shows before the error; it is also the place of the file
    // in the order they are looked for, counted from 0.
    int filesProcessedBefore;
    std::string errorText;
};

TEST(CallersRun, AMissingDataFileEndsTheRunWithItsLine) {
    // A file's progress line appears only once the file has been found. Without USERS.DAT the
    // console therefore stops after the Lastcaller line, a count of 1.
    const MissingFileCase cases[] = {
        {"LASTCALL.DAT", 0, "[!] Can't Find Lastcall.dat"},
        {"USERS.DAT", 1, "[!] Can't Find USERS.DAT!"},
        {"CONFIG.CF0", 2, "[!] Can't Find Config.Cf0"},
        {"BBS.DAT", 3, "[!] Can't Find Bbs.dat"},
    };
    for (const MissingFileCase& c : cases) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        unlink(dir.file(c.removed).c_str());
        // A bulletin from an earlier run must outlive the failed one; the snapshot taken next
        // includes it.
        testsupport::writeFile(dir.file("Vovazer.Ans"), OldBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = callerstest::runCallers(dir, {"5"});
        EXPECT_EQ(result.exitCode, 1) << c.removed;
        EXPECT_EQ(result.standardOutput, "");
        // The error text follows an empty line here, unlike the line for a file that was found but
        // can't be opened.
        EXPECT_EQ(result.standardError, callerstest::progressLog(c.filesProcessedBefore) + "\n" + c.errorText + "\n");
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before) << c.removed;
    }
}

TEST(CallersRun, ADataFileThatCannotBeOpenedEndsTheRunWithItsPath) {
    // Each number is one higher than for the same file when it is missing: the file has been found
    // and its progress line printed before the open fails.
    const std::pair<std::string, int> files[] = {
        {"LASTCALL.DAT", 1}, {"USERS.DAT", 2}, {"CONFIG.CF0", 3}, {"BBS.DAT", 4}};
    for (const auto& [name, filesProcessed] : files) {
        // Both ways lead to a read-only file, first in the current directory under its bare name,
        // then in a directory from PATH with that directory in the path shown.
        for (bool asDirectory : {false, true}) {
            TempDir dir;
            callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
            if (asDirectory) {
                // A directory of that name is passed over; the file is then
                // found through PATH, read-only there.
                // PATH names it relatively, so that the path shown is as long
                // wherever the test's directory lies.
                std::string elsewhere = dir.file("elsewhere");
                mkdir(elsewhere.c_str(), 0755);
                // The copy has to be made while the original still exists; after that the original
                // is removed, because its name must be free for the directory.
                testsupport::writeFile(elsewhere + "/" + name, testsupport::readFile(dir.file(name)));
                chmod((elsewhere + "/" + name).c_str(), 0444);
                unlink(dir.file(name).c_str());
                mkdir(dir.file(name).c_str(), 0755);
                auto before = testsupport::snapshotDirectory(dir.path);
                // The copy lies a directory deeper, so it gets a snapshot of its own to show that
                // the failed open left it alone.
                auto beforeElsewhere = testsupport::snapshot(elsewhere + "/" + name);
                testsupport::RunResult result = callerstest::runCallers(dir, {"5"}, {{"PATH", "elsewhere"}});
                EXPECT_EQ(result.exitCode, 1);
                EXPECT_EQ(result.standardError,
                          callerstest::progressLog(filesProcessed) + "[!] Error opening file elsewhere/" + name + "\n");
                EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
                EXPECT_EQ(testsupport::snapshot(elsewhere + "/" + name), beforeElsewhere);
            } else {
                // Reading is still allowed with mode 0444, yet the run must refuse the file.
                chmod(dir.file(name).c_str(), 0444);
                // For the files after LASTCALL.DAT the run fails once its work on the bulletin may
                // have begun, so the old one must be shown to survive.
                testsupport::writeFile(dir.file("Vovazer.Ans"), OldBulletin);
                auto before = testsupport::snapshotDirectory(dir.path);
                testsupport::RunResult result = callerstest::runCallers(dir, {"5"});
                EXPECT_EQ(result.exitCode, 1) << name;
                EXPECT_EQ(result.standardError,
                          callerstest::progressLog(filesProcessed) + "[!] Error opening file " + name + "\n");
                EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before) << name;
            }
        }
    }
}

TEST(CallersRun, AShortFirstRecordStopsAfterTheFourProgressLines) {
    // BBS.DAT and CONFIG.CF0 are each one byte short of a record, 240 of 241 and 3575 of 3576, and
    // the last case is a file that exists but is empty.
    const std::pair<std::string, std::size_t> shortFiles[] = {{"BBS.DAT", 240}, {"CONFIG.CF0", 3575}, {"BBS.DAT", 0}};
    for (const auto& [name, size] : shortFiles) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        testsupport::writeFile(dir.file(name), std::string(size, '\0'));
        testsupport::writeFile(dir.file("Vovazer.Ans"), OldBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = callerstest::runCallers(dir, {"5"});
        EXPECT_TRUE(looksLikeStop(result, 100)) << name;
        // Even a short CONFIG.CF0 is noticed only after the progress line of BBS.DAT, so all four
        // files are opened before these first records are read.
        EXPECT_EQ(result.standardError, callerstest::progressLog(4));
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before) << name;
    }
}

// Console, runtime-error line and the failure in words sent to one log, as
// a cron line does: the log reads in the order things happened, and its
// last line says what to do.
TEST(CallersRun, ACombinedLogEndsWithTheRuntimeErrorLineAndItsWords) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::writeFile(dir.file("BBS.DAT"), std::string(240, '\0'));
    // The log already has a line, so the test also shows that the run's output is added after it.
    testsupport::writeFile(dir.file("bbs.log"), "earlier runs\n");
    testsupport::RunOptions options;
    // The quotes keep a program path with blanks in one piece. 2>&1 must come after the file: the
    // other way round, standard error would go to the shell's old standard output and not to the
    // log.
    options.arguments = {"-c", "'" + testsupport::programPath("callers") + "' 3 >>bbs.log 2>&1"};
    options.directory = dir.path;
    testsupport::RunResult result = testsupport::run("/bin/sh", options);
    // The shell returns the exit code of its last command, so the 100 is that of callers.
    EXPECT_EQ(result.exitCode, 100);
    std::string log = testsupport::readFile(dir.file("bbs.log"));
    std::string screen = "earlier runs\n" + callerstest::progressLog(4);
    // An ASSERT, because the substr below throws when the log is shorter than the expected screen.
    ASSERT_EQ(log.substr(0, screen.size()), screen);
    std::string stop = log.substr(screen.size());
    std::string words =
        "callers: BBS.DAT is shorter than one 241-byte record: it holds 240 bytes; the BBS may have been writing it: "
        "run again\n";
    // Also an ASSERT: the subtraction below needs a stop text at least as long as the words.
    ASSERT_TRUE(stop.ends_with(words)) << log;
    // Both streams went to the log, so the part between the screen and the words is put back as
    // standard output for looksLikeStop to judge.
    result.standardOutput = stop.substr(0, stop.size() - words.size());
    EXPECT_TRUE(looksLikeStop(result, 100)) << log;
}

TEST(CallersRun, ALongerConfigFileOfAnyContentIsAccepted) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    // 7169 bytes: two records of 3576 and 17 more. The size need not be a multiple of the record,
    // and bytes of 0xFF are not rejected as settings.
    testsupport::writeFile(dir.file("CONFIG.CF0"), std::string(3576 * 2 + 17, '\xFF'));
    testsupport::RunResult result = callerstest::runCallers(dir, {"2"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, callerstest::completeRunLog(2));
}

TEST(CallersRun, ABulletinThatCannotBeCreatedStopsTheRun) {
    struct CreateCase {
        std::string name;
        int errorNumber;
        // A plain function pointer is enough, since none of the lambdas below captures anything.
        void (*prepare)(const TempDir&);
    };
    // Error 3 stands for a missing directory, 5 for a name that is taken by something that can't
    // be replaced. LASTCALL.DAT already has twelve characters, so the added extension is cut off
    // again and the bulletin would land on the data file; the lower-case spelling must be refused
    // as well.
    const CreateCase cases[] = {
        {"NODIR/TODAY", 3, [](const TempDir&) {}},
        {"TODAY", 5, [](const TempDir& dir) { mkdir(dir.file("TODAY.ans").c_str(), 0755); }},
        {"TODAY", 5,
         [](const TempDir& dir) {
             testsupport::writeFile(dir.file("TODAY.ans"), OldBulletin);
             // The mode is set after writing, as a read-only file could not be filled by an
             // ordinary account.
             chmod(dir.file("TODAY.ans").c_str(), 0444);
         }},
        {"LASTCALL.DAT", 5, [](const TempDir&) {}},
        {"lastcall.dat", 5, [](const TempDir&) {}},
    };
    for (const CreateCase& c : cases) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        c.prepare(dir);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = callerstest::runCallers(dir, {"5", c.name});
        EXPECT_TRUE(looksLikeStop(result, c.errorNumber)) << c.name;
        // The stop comes after the Lastcaller line and before the Users.dat line, so the bulletin
        // is created between those two steps.
        EXPECT_EQ(result.standardError, callerstest::progressLog(1)) << c.name;
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before) << c.name;
    }
}

TEST(CallersRun, AnUnwritableDirectoryStopsTheRunWithAccessDenied) {
    // The run takes place under another account, which has to reach this directory and the program
    // in it.
    TempDir dir(testsupport::Reach::OtherAccounts);
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    // Mode 0555 lets the account enter and list the directory but not create a file there. Root
    // would not be held back by it, hence the unprivileged user.
    mkdir(dir.file("RO").c_str(), 0555);
    // The copy is made before the snapshot below; made later, it would itself count as a change to
    // the directory.
    std::string program = testsupport::programCopiedInto(dir, "callers");
    testsupport::RunOptions options;
    // RO/B.ans has eight characters, so the cut to twelve plays no part here.
    options.arguments = {"5", "RO/B"};
    options.directory = dir.path;
    options.user = testsupport::unprivilegedUser(dir);
    auto before = testsupport::snapshotDirectory(dir.path);
    testsupport::RunResult result = testsupport::run(program, options);
    EXPECT_TRUE(looksLikeStop(result, 5));
    EXPECT_EQ(result.standardError, callerstest::progressLog(1));
    EXPECT_TRUE(testsupport::directoryEntries(dir.file("RO")).empty());
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
}

// A LASTCALL.DAT past 4 GiB (sparse, its calls at the end) and data files
// dated 2040 are read as any others, on a 32-bit system too: the calls
// listed are the last ones, and the console is the small board's.
TEST(CallersRun, ADataFilePastFourGigabytesOrDatedAfter2038IsReadAsAnyOther) {
    // The division rounds down and the + 1 carries the result past 4 GiB. Were a record 100 bytes
    // long, 4294967296 / 100 gives 42949672, and 42949673 records end at 4294967300. Counting in
    // whole records keeps the real calls on a record boundary.
    constexpr off_t EmptyCalls = ((off_t{4} << 30) / static_cast<off_t>(bbsdata::LastCallRecordSize)) + 1;
    // The first second of 2040 in UTC, more than the 2147483647 a signed 32-bit time can hold.
    constexpr time_t In2040 = 2208988800;
    Board board = callerstest::boardOfRemoteCallers(3);
    // The same board at its ordinary size gives the console and bulletin that the large one must
    // match.
    TempDir small;
    callerstest::writeBoard(small, board);
    testsupport::RunResult plain = callerstest::runCallers(small, {"3", "TODAY"});
    ASSERT_EQ(plain.exitCode, 0);

    TempDir dir;
    callerstest::writeBoard(dir, board);
    // The calls are read first, because the open below empties the file.
    std::string calls = testsupport::readFile(dir.file("LASTCALL.DAT"));
    int file = open(dir.file("LASTCALL.DAT").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(file, 0);
    off_t end = EmptyCalls * static_cast<off_t>(bbsdata::LastCallRecordSize);
    // Writing at an offset beyond the end leaves a hole that reads as zeros, so the file is large
    // in size but needs little room on disk.
    bool written = pwrite(file, calls.data(), calls.size(), end) == static_cast<ssize_t>(calls.size());
    // Closed before the skip, which leaves the test at once.
    close(file);
    if (!written) GTEST_SKIP() << "the file system refuses a sparse file past 4 GiB";
    // The two entries are the access and the modification time. They are set after the write,
    // which would otherwise bring the modification time back to the present.
    const timespec dated[2] = {{In2040, 0}, {In2040, 0}};
    for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), dated, 0), 0) << name;

    // Not read back whole: its size and time must show it untouched.
    testsupport::RunOptions options;
    options.arguments = {"3", "TODAY"};
    options.directory = dir.path;
    testsupport::RunResult result = testsupport::run(testsupport::programPath("callers"), options);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, plain.standardError);
    // The listed calls are the same three as on the small board, so the bulletins must agree byte
    // for byte although the call files differ in size.
    EXPECT_EQ(testsupport::readFile(dir.file("TODAY.ans")), testsupport::readFile(small.file("TODAY.ans")));
    struct stat status {};
    ASSERT_EQ(stat(dir.file("LASTCALL.DAT").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, end + static_cast<off_t>(calls.size()));
    EXPECT_EQ(status.st_mtim.tv_sec, In2040);
}

// Stops that end a run after the header has been written.
struct StopCase {
    const char* what;
    // Called on a complete board and replaces one of its files, so that each case has a single
    // fault.
    std::function<void(const TempDir&)> spoil;
    std::string console;
};

TEST(CallersStops, APartialRecordStopsTheRunAndKeepsTheOldBulletin) {
    // The counter in brackets follows directly after this text. Cases that stop before the first
    // caller line is done end with a bare line break instead.
    const std::string scanning = callerstest::progressLog(4) + "[\u25A0] Scanning User:";
    const StopCase cases[] = {
        {"empty LASTCALL.DAT", [](const TempDir& d) { testsupport::writeFile(d.file("LASTCALL.DAT"), ""); },
         scanning + "\n"},
        {"partial last call",
         [](const TempDir& d) {
             // Two whole calls with ten bytes behind them. The listing starts from the end of the
             // file, so the incomplete record is met before any caller is shown.
             testsupport::writeFile(d.file("LASTCALL.DAT"),
                                    testsupport::lastCalls({remote("A"), remote("B")}) + std::string(10, 'x'));
         },
         scanning + "\n"},
        {"partial user met by a lookup",
         [](const TempDir& d) {
             // Sysop is the only whole user and matches none of the callers, so the search goes on
             // into the 100 bytes behind it.
             testsupport::writeFile(d.file("USERS.DAT"),
                                    testsupport::users({{"Sysop", "", 0, 0}}) + std::string(100, 'x'));
         },
         scanning + "\n"},
        {"partial user met first by the footer",
         [](const TempDir& d) {
             // Both calls are by Sysop, who is the first user, so a lookup ends before it reaches
             // the incomplete record. The scan gets as far as [1], and the stop comes only when
             // the footer goes through the users.
             testsupport::writeFile(d.file("LASTCALL.DAT"), testsupport::lastCalls({local("Sysop"), remote("Sysop")}));
             testsupport::writeFile(d.file("USERS.DAT"),
                                    testsupport::users({{"Sysop", "", 0, 0}}) + std::string(363, 'x'));
         },
         scanning + "[1]\n"},
        {"one byte of a user",
         [](const TempDir& d) { testsupport::writeFile(d.file("USERS.DAT"), std::string(1, '\0')); }, scanning + "\n"},
    };
    for (const StopCase& c : cases) {
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        c.spoil(dir);
        testsupport::writeFile(dir.file("Vovazer.Ans"), "yesterday");
        testsupport::RunResult result = callerstest::runCallers(dir, {"2"});
        EXPECT_EQ(result.exitCode, 100) << c.what;
        // The 21 characters end with the blank after "at"; the rest of the line is not compared.
        EXPECT_EQ(result.standardOutput.substr(0, 21), "Runtime error 100 at ") << c.what;
        EXPECT_EQ(result.standardError, c.console) << c.what;
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), "yesterday") << c.what;
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty()) << c.what;
    }
}

TEST(SampleBulletin, IsTheCheckedGoldenBulletin) {
    TempDir dir;
    testsupport::RunOptions making;
    making.arguments = {dir.path};
    // The sample tool gets the empty directory as its only argument and fills it, so the board is
    // made anew for each test run.
    testsupport::RunResult made = testsupport::run(std::string(BULLETINS_BOARDS_DIR) + "/make_sample_bbs", making);
    ASSERT_EQ(made.exitCode, 0);
    // The sample in the repository is what the tool writes.
    for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
        EXPECT_EQ(testsupport::readFile(dir.file(name)),
                  testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/examples/bbs/" + name))
            << name;

    testsupport::RunResult result = callerstest::runCallers(dir, {"15"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, callerstest::completeRunLog(15));
    std::string bulletin = testsupport::readFile(dir.file("Vovazer.Ans"));
    EXPECT_EQ(bulletin, testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/tests/golden/callers_sample.ans"));

    auto parts = callerstest::splitBulletin(bulletin);
    // An ASSERT, since the lines at 0, 7 and 8 are taken by index below.
    ASSERT_EQ(parts.callerLines.size(), 15u);
    EXPECT_EQ(parts.callerLines[0],
              expectedLine("3", "16:12", "38400", "Newbie Nick    ", padded("Idrija", 21), NewMark, "    0", "    0"));
    // Alias and city are cut at 15 and 21 characters, in the middle of a word. The upload figure
    // is not cut: 104857 has six digits and takes one column more than the usual five.
    EXPECT_EQ(parts.callerLines[7], expectedLine("2", "12:05", "21600", "The Archivist o", "Nova Gorica, Primorsk",
                                                 slots(".U....."), "104857", "    0"));
    EXPECT_EQ(parts.callerLines[8], expectedLine("12", "11:45", "local", padded("Guest", 15),
                                                 padded("Test Terminal", 21), slots("...R..."), "    0", "    0"));
    // Figures are filled to five characters from the left, as in "   18", while 116157 and 123456
    // run over that width whole.
    EXPECT_EQ(parts.footer,
              Legend + todayRow("   18", "116157", "21120") + totalRow("123456", " 6714", " 5310") + Credits);

    // On the display the first caller line is row 8, under the titles.
    text::AnsiScreen screen = screentest::playedScreen(bulletin);
    EXPECT_TRUE(screen.problems.empty());
    std::string row8 = screentest::rowText(screen, 8);
    // Offsets count from 0, and offset 0 is the blank that starts each line. Colour sequences take
    // up no columns, so the alias at 15 and its 15 characters put the city at 31, after one blank.
    EXPECT_EQ(row8.substr(1, 1), "3");
    EXPECT_EQ(row8.substr(3, 5), "16:12");
    EXPECT_EQ(row8.substr(9, 5), "38400");
    EXPECT_EQ(row8.substr(15, 15), "Newbie Nick    ");
    EXPECT_EQ(row8.substr(31, 21), padded("Idrija", 21));
    // The remarks fill seven columns, 54 to 60, whether they hold the NEW mark or the seven slots.
    EXPECT_EQ(row8.substr(54, 7), "\xFA\xFANEW\xFA\xFA");
    EXPECT_EQ(row8.substr(62, 5), "    0");
    EXPECT_EQ(row8.substr(68, 2), "Kb");
    EXPECT_EQ(row8.substr(71, 5), "    0");
    EXPECT_EQ(row8.substr(77, 2), "Kb");
}

}  // namespace
