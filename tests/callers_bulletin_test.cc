// The bulletin of callers, byte for byte: the header, the caller lines and
// the walk that picks them, the footer, and the bulletin of the sample BBS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"

namespace {

using callerstest::Board;
using callerstest::Credits;
using callerstest::Esc;
using callerstest::expectedLine;
using callerstest::LastCall;
using callerstest::Legend;
using callerstest::local;
using callerstest::NewMark;
using callerstest::padded;
using callerstest::remote;
using callerstest::runBoard;
using callerstest::RunOfOne;
using callerstest::Separator;
using callerstest::slots;
using callerstest::todayRow;
using callerstest::totalRow;
using callerstest::User;
using testsupport::TempDir;

// Stops that end a run after the header has been written.
struct StopCase {
    const char* what;
    // Runs after a good board has been written and overwrites one or both data files, so the
    // damage is all that differs from a run that works.
    std::function<void(const TempDir&)> spoil;
    // All of standard error, to the byte. Where it stops tells how far the run came: a "[1]" means
    // that one caller was listed before the stop.
    std::string console;
};

// Each damaged file must end the run with exit code 100, leave the earlier bulletin as it was and
// leave no temporary file behind, whether the stop comes in the walk or only in the footer.
TEST(CallersStops, APartialRecordStopsTheRunAndKeepsTheOldBulletin) {
    const std::string scanning = callerstest::progressLog(4) + "[\u25A0] Scanning User:";
    const StopCase cases[] = {
        {"empty LASTCALL.DAT", [](const TempDir& d) { testsupport::writeFile(d.file("LASTCALL.DAT"), ""); },
         scanning + "\n"},
        {"partial last call",
         [](const TempDir& d) {
             // Two whole records and ten bytes of a third. The walk begins at the end of the file,
             // so it stops before any caller is listed.
             testsupport::writeFile(d.file("LASTCALL.DAT"),
                                    testsupport::lastCalls({remote("A"), remote("B")}) + std::string(10, 'x'));
         },
         scanning + "\n"},
        {"partial user met by a lookup",
         [](const TempDir& d) {
             // The first record is whole and the 100 bytes after it are not. The stop comes while
             // the first caller is looked up, so the console shows no count.
             testsupport::writeFile(d.file("USERS.DAT"),
                                    testsupport::users({{"Sysop", "", 0, 0}}) + std::string(100, 'x'));
         },
         scanning + "\n"},
        {"partial user met first by the footer",
         [](const TempDir& d) {
             // Both calls are Sysop's and Sysop is the first user, so no lookup reads as far as
             // the broken record. The newer call is listed and the older local one passed over;
             // then the footer, which sums every user, meets the 363 bytes.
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
        // Stands for the bulletin of an earlier run. It must still be there, unchanged, after the
        // run has failed.
        testsupport::writeFile(dir.file("Vovazer.Ans"), "yesterday");
        testsupport::RunResult result = callerstest::runCallers(dir, {"2"});
        EXPECT_EQ(result.exitCode, 100) << c.what;
        // The first 21 characters are the fixed part of the message; what follows "at" is not
        // compared.
        EXPECT_EQ(result.standardOutput.substr(0, 21), "Runtime error 100 at ") << c.what;
        EXPECT_EQ(result.standardError, c.console) << c.what;
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), "yesterday") << c.what;
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty()) << c.what;
    }
}

// Makes the sample board with its tool, compares it with the copy in the repository and runs the
// program on it. A change to the tool therefore needs new sample files, and perhaps a new golden
// bulletin.
TEST(SampleBulletin, IsTheCheckedGoldenBulletin) {
    TempDir dir;
    testsupport::RunOptions making;
    making.arguments = {dir.path};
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
    ASSERT_EQ(parts.callerLines.size(), 15u);
    // The golden comparison covers every byte, but these lines are spelled out so that a golden
    // file renewed with a mistake in them still fails.
    EXPECT_EQ(parts.callerLines[0],
              expectedLine("3", "16:12", "38400", "Newbie Nick    ", padded("Idrija", 21), NewMark, "    0", "    0"));
    // An upload of at least 104857000 bytes: its six digits widen the column by one, and the alias
    // and city are cut at 15 and 21 characters.
    EXPECT_EQ(parts.callerLines[7], expectedLine("2", "12:05", "21600", "The Archivist o", "Nova Gorica, Primorsk",
                                                 slots(".U....."), "104857", "    0"));
    // A local logon that is listed all the same, which the walk allows only for an alias that is
    // not in USERS.DAT.
    EXPECT_EQ(parts.callerLines[8], expectedLine("12", "11:45", "local", padded("Guest", 15),
                                                 padded("Test Terminal", 21), slots("...R..."), "    0", "    0"));
    // Today's row counts in thousands of bytes and the totals row in millions, so 116157 for today
    // is less than 6714 in all.
    EXPECT_EQ(parts.footer,
              Legend + todayRow("   18", "116157", "21120") + totalRow("123456", " 6714", " 5310") + Credits);

    // On the display the first caller line is row 8, under the titles.
    text::AnsiScreen screen = screentest::playedScreen(bulletin);
    EXPECT_TRUE(screen.problems.empty());
    // Offsets into the row count from 0 and display columns from 1: the node at offset 1 stands in
    // column 2, under its title N.
    std::string row8 = screentest::rowText(screen, 8);
    EXPECT_EQ(row8.substr(1, 1), "3");
    EXPECT_EQ(row8.substr(3, 5), "16:12");
    EXPECT_EQ(row8.substr(9, 5), "38400");
    EXPECT_EQ(row8.substr(15, 15), "Newbie Nick    ");
    EXPECT_EQ(row8.substr(31, 21), padded("Idrija", 21));
    // The new mark is seven columns wide, like the seven flag slots it replaces, so the kilobyte
    // columns after it stay in place.
    EXPECT_EQ(row8.substr(54, 7), "\xFA\xFANEW\xFA\xFA");
    EXPECT_EQ(row8.substr(62, 5), "    0");
    EXPECT_EQ(row8.substr(68, 2), "Kb");
    EXPECT_EQ(row8.substr(71, 5), "    0");
    EXPECT_EQ(row8.substr(77, 2), "Kb");
}

}  // namespace
