// The caller lines of callers' bulletin, byte for byte: every field at its
// width, and the walk that picks the newest callers and passes over the
// local logons of known users.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/callers_fixture.h"

namespace {

using callerstest::Board;
using callerstest::Esc;
using callerstest::expectedLine;
using callerstest::LastCall;
using callerstest::local;
using callerstest::NewMark;
using callerstest::padded;
using callerstest::remote;
using callerstest::runBoard;
using callerstest::RunOfOne;
using callerstest::slots;
using callerstest::User;
using testsupport::TempDir;

// The record that the line cases alter. Its plain line is the yardstick: "14:20:31" shows as
// "14:20", the seconds cut off, and "2400" is set to the right in five columns as " 2400". Flags
// and byte counts are left as LastCall has them, which the plain case expects to show as seven
// dots and two zeros.
LastCall bob() {
    LastCall call;
    call.node = 1;
    call.alias = "Bob";
    call.city = "Maribor";
    call.loginTime = "14:20:31";
    call.baud = "2400";
    return call;
}

// Written out with their trailing blanks, 15 columns for the alias and 21 for the city, so that a
// field padded too short or too long fails the comparison.
const std::string BobAlias = "Bob            ";
const std::string BobCity = "Maribor              ";
// Seven slots, one for each flag in the order DUWRPLH. A flag that is not set leaves a dot, so the
// later columns do not move.
const std::string NoRemarks = slots(".......");

// One alteration of the record from bob() and the whole line it must give. The change works in
// place on a fresh copy, so no case sees what another has set.
struct LineCase {
    const char* what;
    std::function<void(LastCall&)> change;
    std::string expected;
};

// Each case runs the program on a board whose one call is the altered record. Sysop is the only
// user and no case makes the baud "local", so the call cannot be passed over and exactly one line
// must come out.
TEST(CallerLine, ShowsEveryFieldAtItsWidth) {
    const LineCase cases[] = {
        {"plain", [](LastCall&) {},
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    0")},
        {"every flag set",
         [](LastCall& c) {
             // All seven at once prove that each flag has a letter of its own. The cases after
             // this one set fewer flags, to tie single flags to their slots.
             c.flagDownload = c.flagUpload = c.flagWanted = c.flagReadMsg = 1;
             c.flagPostMsg = c.flagLostCarrier = c.flagHackPassword = 1;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, slots("DUWRPLH"), "    0", "    0")},
        {"flags in slot order",
         [](LastCall& c) {
             // Wanted is the third slot and lost carrier the sixth. The letters stay in their
             // places and do not close up when the slots between them are empty.
             c.flagWanted = 1;
             c.flagLostCarrier = 1;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, slots("..W..L."), "    0", "    0")},
        {"flag bytes 0, 2 and 255 are not set",
         [](LastCall& c) {
             // Only the value 1 sets a flag. A test for non-zero would show D and U here; the
             // expected line has just the P of the byte that is 1.
             c.flagDownload = 2;
             c.flagUpload = 255;
             c.flagPostMsg = 1;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, slots("....P.."), "    0", "    0")},
        {"new user on line 1",
         [](LastCall& c) {
             // The mark takes the place of all seven slots: the download flag is set as well, yet
             // no D is expected.
             c.newUser = 1;
             c.flagDownload = 1;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NewMark, "    0", "    0")},
        {"newUser 2 is not new", [](LastCall& c) { c.newUser = 2; },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    0")},
        {"newUser 257 is not new", [](LastCall& c) { c.newUser = 257; },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    0")},
        {"long alias and city",
         [](LastCall& c) {
             // Longer text is cut at the column width, not wrapped and not shortened at a word: 15
             // characters leave "The Archivist o" and 21 leave "Nova Gorica, Primorsk".
             c.alias = "The Archivist of Endless Night";
             c.city = "Nova Gorica, Primorska, Slovenia";
         },
         expectedLine("1", "14:20", " 2400", "The Archivist o", "Nova Gorica, Primorsk", NoRemarks, "    0", "    0")},
        {"empty city", [](LastCall& c) { c.city = ""; },
         expectedLine("1", "14:20", " 2400", BobAlias, std::string(21, ' '), NoRemarks, "    0", "    0")},
        {"short login time", [](LastCall& c) { c.loginTime = "9:05"; },
         expectedLine("1", "9:05", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    0")},
        {"node 12", [](LastCall& c) { c.node = 12; },
         expectedLine("12", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    0")},
        {"node 200", [](LastCall& c) { c.node = 200; },
         expectedLine("200", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    0")},
        {"kilobytes truncate toward zero",
         [](LastCall& c) {
             // A kilobyte is 1000 bytes here and the rest is dropped: 999 gives 0 and 1999 gives
             // 1, where rounding would give 1 and 2. Uploads stand in the first column, downloads
             // in the second.
             c.callUploadBytes = 999;
             c.callDownloadBytes = 1999;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "    0", "    1")},
        {"negative kilobytes",
         [](LastCall& c) {
             // Truncation goes toward zero below it too: -1500 gives -1, where rounding down would
             // give -2. INT32_MIN gives -2147483, which is wider than the column and must still
             // show whole.
             c.callUploadBytes = -1500;
             c.callDownloadBytes = INT32_MIN;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "   -1", "-2147483")},
        {"big kilobytes are never cut",
         [](LastCall& c) {
             // Five columns are the least width, not a limit: 100000 has six digits and 2147483
             // seven. Text fields are cut to fit, but a cut number would be a wrong number.
             c.callUploadBytes = 100000000;
             c.callDownloadBytes = INT32_MAX;
         },
         expectedLine("1", "14:20", " 2400", BobAlias, BobCity, NoRemarks, "100000", "2147483")},
        {"control bytes from the file show as blanks",
         [](LastCall& c) {
             // The literal is in two pieces because a hex escape takes in every hex digit after
             // it, so "\x07" followed directly by "Evil" would swallow the E. Each control byte
             // becomes one blank and the rest stays as plain text, so the alias still fills 15
             // columns and its escape sequence cannot clear the reader's screen.
             c.alias = "\x1b[2J\x07"
                       "Evil\x0d\x0a";
             c.city = "\x1b[1;1HCity\x08";
             // Blanked before or after the cut, these five characters fill the time column
             // exactly: the escape byte turns into the blank in " [5m1".
             c.loginTime = "\x1b[5m1";
             c.baud = "\x1b[31m";
         },
         expectedLine("1", " [5m1", " [31m", " [2J Evil      ", " [1;1HCity           ", NoRemarks, "    0", "    0")},
    };
    for (const LineCase& c : cases) {
        Board board;
        LastCall call = bob();
        c.change(call);
        board.calls = {call};
        board.users = {{"Sysop", "Home", 0, 0}};
        RunOfOne run = runBoard(board, 1);
        EXPECT_EQ(run.result.exitCode, 0) << c.what;
        // An assertion, not an expectation, because the next line reads element 0, which does not
        // exist when no line was listed.
        ASSERT_EQ(run.parts.callerLines.size(), 1u) << c.what;
        EXPECT_EQ(run.parts.callerLines[0], c.expected) << c.what;
    }
}

// Compares the speed column in two runs. The first lists the fifteen speeds that have a row of
// their own, "local" among them; the second lists the eight texts that match no row and are shown
// as they are, cut or padded to five columns.
TEST(CallerLine, ShowsTheSpeedOfItsOwnCall) {
    // clang-format off
    const std::pair<const char*, const char*> speeds[] = {
        {"1200", " 1200"},  {"2400", " 2400"},  {"4800", " 4800"},   {"7200", " 7200"},  {"9600", " 9600"},
        {"12000", "12000"}, {"14400", "14400"}, {"16800", "16800"},  {"19200", "19200"}, {"21600", "21600"},
        {"24000", "24000"}, {"28800", "28800"}, {"38400", "38400"},  {"unknow", "    -"}, {"local", "local"},
        // No row matches: the text itself, never the speed of another call.
        {"300", "  300"},   {"115200", "11520"}, {"", "     "},      {"Local", "Local"}, {"LOCAL", "LOCAL"},
        {"unknown", "unkno"}, {" 2400", " 2400"}, {"2400 ", "2400 "},
    };
    // clang-format on
    Board board;
    // Every call in one walk: a matched speed before an unmatched one
    // must not leak into it.
    for (const auto& [baud, shown] : speeds) {
        LastCall call = bob();
        // The alias carries the speed, so a line that shows the speed of a neighbouring call
        // cannot pass. It also keeps the "local" call in the list, since "Caller local" is not a
        // known user.
        call.alias = std::string("Caller ") + baud;
        call.baud = baud;
        // The board holds its calls oldest first and the bulletin lists the newest first. Putting
        // each call in front makes the first speed the newest call, so line i belongs to
        // speeds[i].
        board.calls.insert(board.calls.begin(), call);
    }
    board.users = {{"Sysop", "Home", 0, 0}};
    TempDir dir;
    callerstest::writeBoard(dir, board);
    // The board holds all 23 calls, but the walk stops after fifteen lines, so the eight oldest
    // are not in this bulletin.
    testsupport::RunResult result = callerstest::runCallers(dir, {"15"});
    ASSERT_EQ(result.exitCode, 0);
    auto parts = callerstest::splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans")));
    ASSERT_EQ(parts.callerLines.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        const auto& [baud, shown] = speeds[i];
        std::string alias = padded(std::string("Caller ") + baud, 15);
        EXPECT_EQ(parts.callerLines[i], expectedLine("1", "14:20", shown, alias, BobCity, NoRemarks, "    0", "    0"))
            << baud;
    }
    // The rest, in a walk of their own.
    Board rest;
    // None of these texts is exactly "local", so no call is passed over and all eight are listed,
    // although fifteen lines are asked for.
    for (std::size_t i = 15; i < std::size(speeds); ++i) {
        LastCall call = bob();
        call.baud = speeds[i].first;
        rest.calls.insert(rest.calls.begin(), call);
    }
    RunOfOne second = runBoard(rest, 15);
    ASSERT_EQ(second.parts.callerLines.size(), std::size(speeds) - 15);
    for (std::size_t i = 15; i < std::size(speeds); ++i)
        EXPECT_EQ(second.parts.callerLines[i - 15],
                  expectedLine("1", "14:20", speeds[i].second, BobAlias, BobCity, NoRemarks, "    0", "    0"))
            << speeds[i].first;
}

// The aliases of the caller lines, newest first.
std::vector<std::string> listedAliases(const callerstest::BulletinParts& parts) {
    std::vector<std::string> aliases;
    for (const std::string& line : parts.callerLines) {
        // The alias is found by the colour sequence before it, which is six characters long. It
        // must be the first such sequence on the line. A fixed 15 columns are taken because an
        // alias may hold blanks itself, as "The Oldest" does.
        std::size_t start = line.find(Esc + "[0;1m") + 6;
        std::string alias = line.substr(start, 15);
        while (!alias.empty() && alias.back() == ' ') alias.pop_back();
        // Only the padding at the end is gone; a blank in front stays. So a record "Sysop " is
        // reported as "Sysop", while " Sysop" keeps its blank, and the expected lists are written
        // that way.
        aliases.push_back(alias);
    }
    return aliases;
}

struct WalkCase {
    const char* what;
    std::vector<LastCall> calls;  // oldest first
    std::vector<User> users;
    // The number of lines wanted, not of records to look at. With 2 wanted and a known user's
    // local logon as the newest record, the walk goes on to a third record and lists A3 and A2.
    int count;
    std::vector<std::string> listed;  // newest first
};

// A record is passed over only when its baud is exactly "local" and its alias is exactly a name in
// USERS.DAT; case and blanks count in both. The empty alias counts as known even when USERS.DAT is
// empty. The cases vary one of these conditions or the count at a time.
TEST(CallerWalk, ListsTheNewestCallersAndPassesOverLocalLogonsOfKnownUsers) {
    const std::vector<User> sysopAndBob = {{"Sysop", "Home", 0, 0}, {"Bob", "Maribor", 0, 0}};
    const WalkCase cases[] = {
        {"one record, one line", {remote("Ann")}, sysopAndBob, 1, {"Ann"}},
        {"one record, fifteen wanted", {remote("Ann")}, sysopAndBob, 15, {"Ann"}},
        {"newest first, stops at the count",
         {remote("A1"), remote("A2"), remote("A3"), remote("A4")},
         sysopAndBob,
         3,
         {"A4", "A3", "A2"}},
        {"all local and known", {local("Sysop"), local("Bob"), local("Sysop")}, sysopAndBob, 5, {}},
        {"a passed-over record lengthens the walk",
         {remote("A1"), remote("A2"), remote("A3"), local("Sysop")},
         sysopAndBob,
         2,
         {"A3", "A2"}},
        {"local logon of a stranger is listed", {local("Guest"), remote("Ann")}, sysopAndBob, 5, {"Ann", "Guest"}},
        {"names match only exactly",
         {local("sysop"), local("Sysop "), local("SYSOP"), local(" Sysop"), local("Sysop")},
         sysopAndBob,
         9,
         {" Sysop", "SYSOP", "Sysop", "sysop"}},
        {"remote logons of known users are listed", {remote("Sysop"), local("Bob")}, sysopAndBob, 5, {"Sysop"}},
        {"baud must be exactly local",
         {callerstest::remoteCall("Bob", "Local"), callerstest::remoteCall("Bob", "LOCAL"),
          callerstest::remoteCall("Bob", "local ")},
         sysopAndBob,
         5,
         {"Bob", "Bob", "Bob"}},
        {"an empty USERS.DAT knows only the empty alias",
         {local("Sysop"), local(""), local("Bob")},
         {},
         5,
         {"Bob", "Sysop"}},
        {"a user found late in USERS.DAT",
         {local("Zed"), local("Sysop"), remote("Ann"), local("Zed")},
         {{"Sysop", "", 0, 0}, {"U1", "", 0, 0}, {"U2", "", 0, 0}, {"Zed", "", 0, 0}},
         5,
         {"Ann"}},
        {"a user record of the empty name", {local(""), remote("Ann")}, {{"", "", 0, 0}}, 5, {"Ann"}},
    };
    for (const WalkCase& c : cases) {
        Board board;
        board.calls = c.calls;
        board.users = c.users;
        RunOfOne run = runBoard(board, c.count);
        EXPECT_EQ(run.result.exitCode, 0) << c.what;
        // The aliases are picked out of the split parts, so they mean nothing unless the bulletin
        // had the expected shape.
        ASSERT_TRUE(run.parts.wellFormed) << c.what;
        EXPECT_EQ(listedAliases(run.parts), c.listed) << c.what;
        // The log is built from the number of callers listed. A passed-over record that was
        // counted would show up here even if the bulletin itself were right.
        EXPECT_EQ(run.result.standardError, callerstest::completeRunLog(static_cast<int>(c.listed.size()))) << c.what;
    }
}

TEST(CallerWalk, TheNewMarkShowsOnTheFirstLineOnly) {
    LastCall newest = remote("Newest");
    LastCall second = remote("Second");
    second.newUser = 1;
    second.flagUpload = 1;
    LastCall sysop = local("Sysop");
    sysop.newUser = 1;
    Board board;
    board.users = {{"Sysop", "Home", 0, 0}};

    board.calls = {second, newest};
    RunOfOne run = runBoard(board, 5);
    ASSERT_EQ(run.parts.callerLines.size(), 2u);
    EXPECT_EQ(run.parts.callerLines[0].find(NewMark), std::string::npos);
    EXPECT_NE(run.parts.callerLines[1].find(slots(".U.....")), std::string::npos);

    // The newest caller passed over: the new user is now on line 1.
    board.calls = {second, sysop};
    run = runBoard(board, 5);
    ASSERT_EQ(run.parts.callerLines.size(), 1u);
    EXPECT_NE(run.parts.callerLines[0].find(NewMark), std::string::npos);
    EXPECT_EQ(run.parts.callerLines[0].find(slots(".U.....")), std::string::npos);
}

// More than 32767 records lie before the one to be listed, so a record number or a counter kept in
// a signed 16-bit integer would overflow before the walk got there.
TEST(CallerWalk, WalksPastThirtyTwoThousandRecords) {
    Board board;
    board.users = {{"Sysop", "Home", 0, 0}};
    // Added first, so it is the oldest record and the last that the walk meets.
    board.calls.push_back(remote("The Oldest"));
    for (int i = 0; i < 40000; ++i) board.calls.push_back(local("Sysop"));
    // Three lines are wanted and only one caller qualifies, so the walk must also end properly at
    // the start of the file.
    RunOfOne run = runBoard(board, 3);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(listedAliases(run.parts), std::vector<std::string>{"The Oldest"});
}

}  // namespace
