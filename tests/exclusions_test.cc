// The lists of --exclude: as the programs ask them, a name listed in any
// case is found in any other, and nothing else is, however many names the
// lists hold; tried from the command line, the listed users are passed over
// or left unranked, and a list that cannot be read, or is no list, ends the
// run at once and is never replaced.
#include "options/exclusions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"

namespace {

using optionstest::Callers;
using optionstest::OldBulletin;
using optionstest::plainRun;
using optionstest::PlainRun;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::sampleBoard;
using optionstest::with;
using optionstest::writeSampleBoard;
using optionstest::Zirbek;
using optionstest::Zirmal;
using testsupport::TempDir;

// A fresh list takes the case's text through addExclusions, and isExcluded is then asked for names
// that must be found and for near misses that must not. The near misses matter as much: a match by
// prefix, by trimming or by a wider idea of case would pass the first half and fail here.
TEST(ExclusionList, FindsEachNameInAnyCaseAndNothingElse) {
    struct ListCase {
        const char* what;
        std::string fileText;
        std::vector<std::string> listed;
        // Near misses of the listed names: a blank more or less, a piece of the name, the name
        // with a letter added.
        std::vector<std::string> notListed;
    };
    // The literals around \x8E and \x84 are split because a hex escape takes in the hex digits
    // that follow it: unsplit, the b and e of "bel" would become part of the number. Folding is
    // for A to Z alone, so \x8E followed by BEL matches, while \x84 is another byte and does not.
    // The name with a zero byte is built with its length, 6 bytes in the file and 5 in the
    // question; built from the bare literal it would end at the zero.
    const ListCase cases[] = {
        {"no list", "", {}, {"", "Sysop"}},
        {"case is not the name's",
         "Sysop\n",
         {"Sysop", "SYSOP", "sysop", "sYsOp"},
         {"Sysop ", " Sysop", "Sys", "Sysops"}},
        {"only ASCII letters have a case",
         "\x8E"
         "bel\n",
         {"\x8E"
          "bel",
          "\x8E"
          "BEL"},
         {"\x84"
          "bel",
          "Abel"}},
        {"blanks inside count", "Lady  Ada\n", {"lady  ada"}, {"Lady Ada", "LadyAda"}},
        {"a name listed twice, once in each case", "Sysop\r\nSYSOP\r\n", {"sysop"}, {"sysop2"}},
        {"a zero byte is a byte of the name", std::string("Bob\0x\n", 6), {std::string("BOB\0X", 5)}, {"Bob"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case: addExclusions adds to what a list holds, so names of an earlier
        // case would otherwise be found in a later one.
        options::ExclusionList list;
        options::addExclusions(list, c.fileText);
        // The question is compared as it stands. "Sysop " with a blank at its end is not found,
        // although blanks around a name in the file are dropped.
        for (const std::string& name : c.listed) EXPECT_TRUE(options::isExcluded(list, name)) << name;
        for (const std::string& name : c.notListed) EXPECT_FALSE(options::isExcluded(list, name)) << name;
    }
}

// Enough names that the table grows many times over as they are added.
TEST(ExclusionList, HoldsThousandsOfNames) {
    // The names go in with one call and are asked for in capitals, so that a name lost or
    // misplaced while the table grows shows up, and so does one whose place depends on its case.
    options::ExclusionList list;
    std::string fileText;
    for (int number = 1; number <= 5000; ++number) fileText += "Member" + std::to_string(number) + "\n";
    options::addExclusions(list, fileText);
    // ASSERT rather than EXPECT: the first name not found ends the test, where a broken table
    // could otherwise print thousands of failures.
    for (int number = 1; number <= 5000; ++number)
        ASSERT_TRUE(options::isExcluded(list, "MEMBER" + std::to_string(number))) << number;
    // Member0 and Member5001 lie just outside the numbers added, Member is the beginning of a
    // listed name, ember1 the end of one, and Member10000 is Member1000 with a digit more.
    for (const char* stranger : {"Member0", "Member5001", "Member", "ember1", "Member10000"})
        EXPECT_FALSE(options::isExcluded(list, stranger)) << stranger;
    // The names differ in their numbers, so 5000 lines must give 5000 entries: none dropped, none
    // kept twice.
    EXPECT_EQ(list.names.size(), 5000u);
}

// ---- --exclude ----------------------------------------------------------

const std::string ExclusionFile = "; the sysop and the co-sysop stay out of the bulletins\r\n"
                                  "  SYSOP  \r\n"
                                  "\r\n"
                                  "\tlady ada\n"
                                  "; Modem Mike is shown\n";

// The expected bulletin comes from a run without the option on a board from which the listed
// users' calls were removed. The two bulletins must be the same to the byte, so a passed-over call
// may leave no gap and may not use up a place of the count.
TEST(Exclusions, CallersPassesOverTheListedUsersCalls) {
    callerstest::Board board = sampleBoard();
    board.calls.push_back(callerstest::remoteCall("Sysop", "9600"));  // listed: passed over though remote
    callerstest::Board without = board;
    // Compares with the board's own spelling, while the exclusion file says SYSOP and lady ada;
    // the match between the two is left to the program.
    std::erase_if(without.calls,
                  [](const callerstest::LastCall& call) { return call.alias == "Sysop" || call.alias == "Lady Ada"; });
    PlainRun plain = plainRun(Callers, without, {"15"});
    TempDir dir;
    writeSampleBoard(dir, board);
    // This text also tries the file's form: comment lines after a semicolon, an empty line, a tab
    // and blanks around names, and both CR LF and LF ends. Modem Mike stands in a comment and must
    // not be taken for listed.
    testsupport::writeFile(dir.file("sysops.txt"), ExclusionFile);
    testsupport::RunResult result = runProgram(Callers, dir, {"15", "--exclude=sysops.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, plain.result.standardError);
    EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), plain.bulletin);
    // Keeps the comparison above from passing on two empty bulletins: two callers have to remain.
    EXPECT_EQ(callerstest::splitBulletin(plain.bulletin).callerLines.size(), 2u);
}

// A listed caller is looked up like any other: USERS.DAT that ends in a
// piece of a record stops the run at the same call, with the same console
// and the same place in its stop line, as the run without the list.
TEST(Exclusions, AListedCallerStopsAtAPartialUserRecordWhereTheRunWithoutTheListStops) {
    struct PartialCase {
        const char* what;
        callerstest::LastCall newest;  // listed, and in no user record
    };
    // Both kinds of call are tried, since a call might be dropped for being local or for being
    // listed before its user is looked up, and the stop would then come later or not at all.
    const PartialCase cases[] = {
        {"a remote call", callerstest::remoteCall("Stranger", "9600")},
        {"a local logon", callerstest::localCall("Stranger")},
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.what);
        callerstest::Board board = sampleBoard();
        board.calls.push_back(c.newest);
        // Each run gets a board of its own, so nothing the first leaves behind can change the
        // second. The exclusion file is written for both; the option alone makes the difference.
        auto run = [&](const std::vector<std::string>& arguments) {
            TempDir dir;
            writeSampleBoard(dir, board);
            std::string users = testsupport::readFile(dir.file("USERS.DAT"));
            // 100 bytes are less than one user record, so the file's size is no longer a whole
            // number of records. A search that finds no match runs on into this piece, which is
            // why the newest caller must be in no record.
            testsupport::writeFile(dir.file("USERS.DAT"), users + std::string(100, 'x'));
            testsupport::writeFile(dir.file("sysops.txt"), "stranger\n");
            return runProgram(Callers, dir, arguments);
        };
        testsupport::RunResult without = run({"15"});
        testsupport::RunResult listed = run({"15", "--exclude=sysops.txt"});
        // Pins the stop itself: without it, two runs that both ended well would also agree with
        // each other.
        EXPECT_EQ(without.exitCode, 100);
        EXPECT_EQ(listed.exitCode, without.exitCode);
        EXPECT_EQ(listed.standardOutput, without.standardOutput);
        EXPECT_EQ(listed.standardError, without.standardError);
    }
}

// A top list's rank lines, and the rest of it.
struct TopListParts {
    // What follows the line of the rule, up to the closing bar; it changes with the list.
    std::string rankLines;
    // From the closing bar to the end; it must not change with the list.
    std::string footer;
};
// Cuts a top list at two marks: the first run of three \xC4 bytes, whose line end is skipped by
// the + 2 for CR LF, and the blank, colour sequence and \xB0 that open the closing part. The
// bulletin must be a complete one: where the closing mark is not found, substr throws
// std::out_of_range.
TopListParts topListParts(const std::string& bulletin) {
    std::size_t rule = bulletin.find("\xC4\xC4\xC4");  // the rule under the titles
    std::size_t ranks = bulletin.find("\r\n", rule) + 2;
    std::size_t closing = bulletin.find(" \x1b[37;47m\xB0");
    return {bulletin.substr(ranks, closing - ranks), bulletin.substr(closing)};
}

// No single plain run can serve as the model here, so the expected bulletin is put together from
// two. The rank lines come from a board without the listed users, and the footer from the full
// board, since the listed users' bytes still count there.
TEST(Exclusions, TheTopListsRankNoListedUserAndStillCountEveryUsersBytes) {
    callerstest::Board board = sampleBoard();
    callerstest::Board without = board;
    std::erase_if(without.users,
                  [](const callerstest::User& user) { return user.name == "Sysop" || user.name == "Lady Ada"; });
    for (const Program* program : {&Zirmal, &Zirbek}) {
        // The small counts catch a listed user who is hidden but still uses up a rank: with a
        // count of 1, the best user not listed must take the one line.
        for (const char* count : {"1", "2", "3", "100"}) {
            SCOPED_TRACE(std::string(program->name) + " " + count);
            PlainRun full = plainRun(*program, board, {count});
            PlainRun reduced = plainRun(*program, without, {count});
            TempDir dir;
            writeSampleBoard(dir, board);
            testsupport::writeFile(dir.file("sysops.txt"), ExclusionFile);
            // The option stands before the count here, while other tests put it after; both orders
            // must work.
            testsupport::RunResult result = runProgram(*program, dir, {"--exclude=sysops.txt", count});
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.standardError, full.result.standardError);
            TopListParts parts = topListParts(testsupport::readFile(dir.file(program->bulletin)));
            EXPECT_EQ(parts.rankLines, topListParts(reduced.bulletin).rankLines);
            EXPECT_EQ(parts.footer, topListParts(full.bulletin).footer);
            // A direct look beside the comparisons, which would also hold if both runs ranked the
            // same wrong users.
            EXPECT_EQ(parts.rankLines.find("Sysop"), std::string::npos);
        }
    }
}

// Each file lists one user, so a second --exclude that replaced the first would bring Sysop back,
// and one that was ignored would leave ZeroCool in.
TEST(Exclusions, AreTheUnionOfEveryFileGiven) {
    TempDir dir;
    writeSampleBoard(dir);
    testsupport::writeFile(dir.file("first.txt"), "Sysop\n");
    // Without a line end, and in capitals: the last name of a file counts even when its line is
    // not closed.
    testsupport::writeFile(dir.file("second.txt"), "ZEROCOOL");
    testsupport::RunResult result = runProgram(Zirbek, dir, {"--exclude=first.txt", "9", "--exclude=second.txt"});
    EXPECT_EQ(result.exitCode, 0);
    std::string ranks = topListParts(testsupport::readFile(dir.file("ZIRBEK.ANS"))).rankLines;
    EXPECT_EQ(ranks.find("Sysop"), std::string::npos);
    EXPECT_EQ(ranks.find("ZeroCool"), std::string::npos);
    // The users who remain are numbered from 1 without a gap. The bytes between number and name
    // are colour sequences, part of what the bulletin holds.
    EXPECT_NE(ranks.find(" 1\x1b[0;30;47m. \x1b[31mModem Mike"), std::string::npos);
    EXPECT_NE(ranks.find(" 2\x1b[0;30;47m. \x1b[31mLady Ada"), std::string::npos);
}

TEST(Exclusions, AFileThatCannotBeReadEndsTheRunWithOneLineAndTouchesNothing) {
    struct UnreadableCase {
        std::vector<std::string> options;
        std::string file;
        std::string reason;
    };
    // The second case gives a good list first and a directory after it: one list that was read
    // does not excuse the next, and the line must name the one that failed.
    const UnreadableCase cases[] = {
        {{"--exclude=missing.txt"}, "missing.txt", "No such file or directory"},
        {{"--exclude=sysops.txt", "--exclude=lists"}, "lists", "Is a directory"},
        {{"--exclude=nowhere/sysops.txt"}, "nowhere/sysops.txt", "No such file or directory"},
    };
    for (const Program& program : Programs) {
        for (const UnreadableCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " " + c.file);
            TempDir dir;
            writeSampleBoard(dir);
            testsupport::writeFile(dir.file("sysops.txt"), "Sysop\n");
            mkdir(dir.file("lists").c_str(), 0755);
            testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
            // Taken last, with the old bulletin and the lists in place, so that a difference
            // afterwards is the run's own doing. The run must end before it creates, replaces or
            // removes anything.
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runProgram(program, dir, with(program.count, c.options));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(result.words,
                      std::string(program.name) + ": cannot read the exclusion file " + c.file + ": " + c.reason);
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

// What a sysop may name as an exclusion list by mistake, and the line ends
// and marks that editors leave: the run never waits, never reads without
// end, and never writes the list.
TEST(Exclusions, AListThatIsNoListEndsTheRunAtOnce) {
    // prepare puts the odd file in place before the run. shownName is the name as the line must
    // print it; a row that leaves it out gets file, which works because members are initialised in
    // their order of declaration and file comes first.
    struct NoListCase {
        const char* title;
        std::string file;
        std::function<void(const TempDir&)> prepare;
        std::string reason;
        std::string shownName = file;
    };
    // Opening a FIFO to read waits for a writer, and /dev/zero has no end, so both must be refused
    // for what they are, before reading. The big list is 1048577 bytes, one past the limit. In the
    // last case the name holds a raw escape byte, which must be printed as the four characters
    // \x1b, so that a terminal does not obey it.
    const NoListCase cases[] = {
        {"a FIFO no one writes to", "sysops.fifo",
         [](const TempDir& dir) { ASSERT_EQ(mkfifo(dir.file("sysops.fifo").c_str(), 0644), 0); }, "not a regular file"},
        {"a device that never ends", "/dev/zero", [](const TempDir&) {}, "not a regular file"},
        {"a list of more than 1 MiB", "big.txt",
         [](const TempDir& dir) { testsupport::writeFile(dir.file("big.txt"), std::string((1 << 20) + 1, '\n')); },
         "larger than 1 MiB, too large for a list of names"},
        {"a name with control bytes", "no\x1b[2Jlist", [](const TempDir&) {}, "No such file or directory",
         "no\\x1b[2Jlist"},
    };
    for (const Program& program : Programs) {
        for (const NoListCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.title);
            TempDir dir;
            writeSampleBoard(dir);
            c.prepare(dir);
            testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--exclude=" + c.file}));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(result.words,
                      std::string(program.name) + ": cannot read the exclusion file " + c.shownName + ": " + c.reason);
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

TEST(Exclusions, EveryLineEndAndAByteOrderMarkAreRead) {
    // The last text has exactly the largest size allowed: "Sysop" and its line end are 6 bytes,
    // the second line end and "Lady Ada" are 9, and 1048576 - 15 blanks lie between. Its line of
    // blanks must not count as a name.
    const std::string names[] = {
        "Sysop\rLady Ada\r",                                            // lone CR, as old Macintosh editors end lines
        "\xEF\xBB\xBFSysop\r\nLady Ada\r\n",                            // a byte-order mark before the first name
        "\xEF\xBB\xBF; sysops\nSysop\rLady Ada",                        // all of it, and no line end at the end
        "Sysop\n" + std::string(1024 * 1024 - 15, ' ') + "\nLady Ada",  // 1 MiB exactly
    };
    // The model run uses the same two names with plain LF ends. It is made once, by a lambda
    // called on the spot, and each text below must give the same bulletin.
    PlainRun expected = [] {
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file("sysops.txt"), "Sysop\nLady Ada\n");
        PlainRun run;
        run.result = runProgram(Zirmal, dir, {"3", "--exclude=sysops.txt"});
        run.bulletin = testsupport::readFile(dir.file("ZIRMAL.ANS"));
        return run;
    }();
    for (const std::string& list : names) {
        // Cut to 24 bytes, or a failure would print the whole 1 MiB list.
        SCOPED_TRACE(list.substr(0, 24));
        ASSERT_LE(list.size(), 1u << 20);
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file("sysops.txt"), list);
        testsupport::RunResult result = runProgram(Zirmal, dir, {"3", "--exclude=sysops.txt"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(testsupport::readFile(dir.file("ZIRMAL.ANS")), expected.bulletin);
        // Shows that the model itself leaves Sysop out; otherwise lists that were all ignored
        // would still agree with it.
        EXPECT_EQ(topListParts(expected.bulletin).rankLines.find("Sysop"), std::string::npos);
    }
}

// A list is a data file of the run: no bulletin or companion may replace it.
TEST(Exclusions, AListIsNeverReplacedByABulletin) {
    for (const Program& program : Programs) {
        // The list is named as the bulletin, as its ASCII companion, in capitals, and through a
        // symbolic link. The last two show that comparing the names as typed is not enough: the
        // program has to see that they lead to the same file.
        for (const std::vector<std::string>& naming : std::vector<std::vector<std::string>>{
                 {"--output=sysops.txt"}, {"--ascii=sysops.txt"}, {"--output=SYSOPS.TXT"}, {"--output=link.txt"}}) {
            SCOPED_TRACE(std::string(program.name) + " " + naming[0]);
            TempDir dir;
            writeSampleBoard(dir);
            testsupport::writeFile(dir.file("sysops.txt"), "Sysop\n");
            ASSERT_EQ(symlink("sysops.txt", dir.file("link.txt").c_str()), 0);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result =
                runProgram(program, dir, with(with(program.count, {"--exclude=sysops.txt"}), naming));
            EXPECT_EQ(result.exitCode, 5);
            // rfind with position 0 looks at the start alone, so this asks that the output begins
            // with the stop line; the address after "at" is left open.
            EXPECT_EQ(result.standardOutput.rfind("Runtime error 005 at ", 0), 0u);
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

// The fault delivers signal 2, SIGINT, at the first read of sysops.txt. The run must end there
// with the old bulletin untouched, even though nothing of the board has been ranked or written
// yet.
TEST(Exclusions, CtrlCWhileAListIsReadEndsTheRun) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file("sysops.txt"), "Sysop\n");
        testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result =
            runProgram(program, dir, with(program.count, {"--exclude=sysops.txt"}),
                       [](testsupport::RunOptions& options) { options.faults = "read:sysops.txt:1:signal:2"; });
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.standardError, "^C\n");
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
    }
}

}  // namespace
