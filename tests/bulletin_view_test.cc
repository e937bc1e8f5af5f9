// bulletin-view as a sysop runs it: the text a bulletin shows, files and
// standard input one after the other, colours only on a terminal, and one
// line on standard error for each thing that goes wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"
#include "tests/test_support.h"
#include "text/ansi_screen.h"

namespace {

using testsupport::TempDir;

// A clear, bold cyan box corners and lines, a cursor move to row 3, column 5,
// CP437 letters and a line longer than the 80 columns of the display.
const std::string SmallBulletin =
    "\x1b[2J\x1b[1;36m\xda\xc4\xbf\x1b[0m\r\n\x1b[3;5HB\x81rger \xe1\r\n" + std::string(81, '=') + "\r\n";
// Row 2 is skipped by the cursor move, so it comes out as an empty line, and the four columns left
// of column 5 become four blanks. The 81 equal signs fill the 80 columns of one row and leave one
// for the next. The CP437 bytes 81 and E1 come out as UTF-8.
const std::string SmallBulletinText = "\u250c\u2500\u2510\n\n    B\u00fcrger \u00df\n" + std::string(80, '=') + "\n=\n";
const std::string OtherBulletin = "\x1b[31mOther\x1b[0m\r\n";
const std::string OtherBulletinText = "Other\n";

// Only the start of the help is compared, so the option list below it can change without touching
// this constant.
const std::string UsageStart = "Usage: bulletin-view [OPTION]... [FILE]...\n";

// One run of bulletin-view and the exact bytes it must leave on both output streams.
struct ViewCase {
    const char* title;
    std::vector<std::string> arguments;
    // No value and an empty string are different cases: the empty string is an input that ends at
    // once and must show nothing.
    std::optional<std::string> input;
    std::string standardOutput;
    std::string standardError;
    // In the table 0 is a complete run, 1 a run in which some file could not be shown, and 64 a
    // command line that was refused before anything was shown.
    int exitCode;
};

std::vector<ViewCase> viewCases() {
    // The run must go on after this message: the case that uses it still expects the text of the
    // file named after the missing one.
    const std::string missing = "bulletin-view: missing.ans: No such file or directory\n";
    return {
        {"a bulletin", {"small.ans"}, std::nullopt, SmallBulletinText, "", 0},
        {"a bulletin as plain text", {"--plain", "small.ans"}, std::nullopt, SmallBulletinText, "", 0},
        {"options after the files", {"small.ans", "--plain"}, std::nullopt, SmallBulletinText, "", 0},
        {"standard input without a file", {}, SmallBulletin, SmallBulletinText, "", 0},
        {"standard input for -", {"--plain", "-"}, SmallBulletin, SmallBulletinText, "", 0},
        {"an empty standard input", {}, "", "", "", 0},
        {"several files in their order",
         {"other.ans", "-", "small.ans"},
         SmallBulletin,
         OtherBulletinText + SmallBulletinText + SmallBulletinText,
         "",
         0},
        {"a file after --", {"--", "--plain"}, std::nullopt, OtherBulletinText, "", 0},
        {"a missing file between two others",
         {"small.ans", "missing.ans", "other.ans"},
         std::nullopt,
         SmallBulletinText + OtherBulletinText,
         missing,
         1},
        {"a directory",
         {"folder", "other.ans"},
         std::nullopt,
         OtherBulletinText,
         "bulletin-view: folder: Is a directory\n",
         1},
        {"an unknown option",
         {"--colour", "small.ans"},
         std::nullopt,
         "",
         "bulletin-view: unknown option --colour (bulletin-view --help lists the options)\n",
         64},
        {"an unknown short option",
         {"small.ans", "-p"},
         std::nullopt,
         "",
         "bulletin-view: unknown option -p (bulletin-view --help lists the options)\n",
         64},
        {"an option with control bytes",
         {"--\x1b[2J"},
         std::nullopt,
         "",
         "bulletin-view: unknown option --\\x1b[2J (bulletin-view --help lists the options)\n",
         64},
        {"an option of the bulletin programs only",
         {"--quiet", "small.ans"},
         std::nullopt,
         "",
         "bulletin-view: unknown option --quiet (bulletin-view --help lists the options)\n",
         64},
        {"the version, short", {"-V"}, std::nullopt, testsupport::versionText("bulletin-view"), "", 0},
        {"the version", {"--version"}, std::nullopt, testsupport::versionText("bulletin-view"), "", 0},
        {"the version before the files",
         {"--version", "small.ans"},
         std::nullopt,
         testsupport::versionText("bulletin-view"),
         "",
         0},
    };
}

// A failed ASSERT_EQ leaves only this function, not the test that called it, so the test would go
// on without the folder.
void writeBulletins(const TempDir& dir) {
    testsupport::writeFile(dir.file("small.ans"), SmallBulletin);
    testsupport::writeFile(dir.file("other.ans"), OtherBulletin);
    // This file has the name of an option. After "--" its text must appear, while in the other
    // cases the same word must act as the option, although the file is there. It holds the other
    // bulletin so that the two readings give different output.
    testsupport::writeFile(dir.file("--plain"), OtherBulletin);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
}

TEST(BulletinView, ShowsWhatACallerSees) {
    TempDir dir;
    writeBulletins(dir);
    // The list is a temporary that the range-for keeps alive to the end of the loop, so the
    // references into it stay valid. All cases share one directory, so a run must leave its files
    // as they were.
    for (const ViewCase& c : viewCases()) {
        SCOPED_TRACE(c.title);
        testsupport::RunResult result =
            testsupport::runIn(dir.path, "bulletin-view", c.arguments, [&](auto& options) { options.input = c.input; });
        EXPECT_EQ(result.standardOutput, c.standardOutput);
        EXPECT_EQ(result.standardError, c.standardError);
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
}

TEST(BulletinView, HelpGoesToStandardOutput) {
    TempDir dir;
    // The first element spells out its type because the bare braced lists after it give the
    // compiler nothing to deduce one from. In the second command line the help must win over a
    // file that does not exist, with no message and exit code 0.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"missing.ans", "--help"}, {"-h"}}) {
        testsupport::RunResult result = testsupport::runIn(dir.path, "bulletin-view", arguments);
        EXPECT_TRUE(result.standardOutput.starts_with(UsageStart)) << result.standardOutput;
        // The help has to name both the option and the environment variable that turn the colours
        // off.
        EXPECT_NE(result.standardOutput.find("--plain"), std::string::npos);
        EXPECT_NE(result.standardOutput.find("NO_COLOR"), std::string::npos);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST(BulletinView, AFileTheAccountMayNotReadIsNamed) {
    TempDir dir(testsupport::Reach::OtherAccounts);
    writeBulletins(dir);
    testsupport::writeFile(dir.file("secret.ans"), SmallBulletin);
    // The mode is taken away only after the file has been written. Mode 0 does not keep root out,
    // which is why the program runs under another account below.
    ASSERT_EQ(chmod(dir.file("secret.ans").c_str(), 0), 0);
    // The unreadable file comes first, so the text of the second one proves that the run went on
    // after the failure.
    testsupport::RunOptions options = testsupport::optionsIn(dir.path, {"secret.ans", "other.ans"});
    // The other account may not reach the build tree (a private checkout).
    std::string program = testsupport::programCopiedInto(dir, "bulletin-view");
    options.user = testsupport::unprivilegedUser(dir);
    testsupport::RunResult result = testsupport::run(program, options);
    EXPECT_EQ(result.standardOutput, OtherBulletinText);
    EXPECT_EQ(result.standardError, "bulletin-view: secret.ans: Permission denied\n");
    EXPECT_EQ(result.exitCode, 1);
}

TEST(BulletinView, AFullDiskIsAFailure) {
    TempDir dir;
    writeBulletins(dir);
    // Standard output on /dev/full: every write fails with ENOSPC.
    testsupport::RunResult result = testsupport::run(
        "/bin/sh",
        testsupport::optionsIn(dir.path, {"-c", testsupport::programPath("bulletin-view") + " small.ans >/dev/full"}));
    // The shell redirects standard output alone, so the message still arrives on standard error,
    // and the shell ends with the exit code of its only command.
    EXPECT_EQ(result.standardError, "bulletin-view: standard output: No space left on device\n");
    EXPECT_EQ(result.exitCode, 1);
}

// Equal texts, or where they part: the texts here run to megabytes.
testing::AssertionResult sameText(const std::string& shown, const std::string& expected) {
    if (shown == expected) return testing::AssertionSuccess();
    // The form with both ends stops at the end of the shorter text, so texts of different lengths
    // can be compared.
    auto [parting, unused] = std::mismatch(shown.begin(), shown.end(), expected.begin(), expected.end());
    // If one text is the beginning of the other, this is the length of the shorter: "ab" against
    // "abc" gives 2. substr accepts a start equal to the size and returns an empty string, so the
    // message shows "" for "c".
    std::size_t at = static_cast<std::size_t>(parting - shown.begin());
    return testing::AssertionFailure() << shown.size() << " bytes shown, " << expected.size()
                                       << " expected; they part at byte " << at << ": \"" << shown.substr(at, 40)
                                       << "\" for \"" << expected.substr(at, 40) << "\"";
}

// A top list of more rows than the display keeps in memory, as zirmal writes it.
std::string longTopList(const TempDir& dir) {
    callerstest::Board board = callerstest::boardOfRemoteCallers(1);
    // The 2000 rows beyond WindowRows make the list outgrow the window by users alone, whatever
    // header and footer add.
    const int userCount = static_cast<int>(text::WindowRows) + 2000;
    for (int number = 1; number <= userCount; ++number)
        board.users.push_back({"User " + std::to_string(number), "Town " + std::to_string(number), number, number});
    callerstest::writeBoard(dir, board);
    testsupport::RunResult result = testsupport::runIn(dir.path, "zirmal", {std::to_string(userCount)});
    // This cannot be an ASSERT_EQ, whose bare return does not compile in a function that returns a
    // string.
    EXPECT_EQ(result.exitCode, 0);
    return testsupport::readFile(dir.file("ZIRMAL.ANS"));
}

struct BoundedCase {
    const char* title;
    std::string command;  // run by /bin/sh in the test's directory, with bulletin-view as "$0"
    std::string standardOutput;
};

// In an address space of 64 MiB, well below what the whole input or every
// row would take.
TEST(BulletinView, KeepsItsMemoryBoundedWhateverItsInput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
    TempDir dir;
    std::string unknownSequences;
    for (int count = 0; count < 3000000; ++count) unknownSequences += "\x1b[1B";
    testsupport::writeFile(dir.file("unknown.ans"), unknownSequences);
    // A line feed is one byte of input but a whole row of the display: 2,000,000 rows of 80
    // columns would be 160 million cells if all were kept.
    testsupport::writeFile(dir.file("feeds.ans"), std::string(2000000, '\n') + "x");
    // The list is made and, for its expected text, played here in the test's own process or in
    // runs without the limit, so only the runs in the loop below have to manage with little
    // memory.
    std::string topList = longTopList(dir);
    const std::vector<BoundedCase> cases = {
        {"12 MB of a sequence it does not know", "\"$0\" unknown.ans", ""},
        {"2,000,000 line feeds and a glyph", "\"$0\" feeds.ans", std::string(2000000, '\n') + "x\n"},
        {"a top list longer than the window", "\"$0\" ZIRMAL.ANS",
         screentest::terminalTextOf(screentest::playedScreen(topList, screentest::Window::WholeInput))},
        {"100 MB on standard input, more than the address space", "head -c 100000000 /dev/zero | \"$0\"", ""},
    };
    for (const BoundedCase& c : cases) {
        SCOPED_TRACE(c.title);
        testsupport::RunOptions options =
            testsupport::optionsIn(dir.path, {"-c", c.command, testsupport::programPath("bulletin-view")});
        // 64 shifted left by 20 is 67,108,864 bytes. Child processes inherit the limit, so it
        // holds for bulletin-view as well as for the shell that is started with it.
        options.limits = {{RLIMIT_AS, rlim_t{64} << 20}};
        testsupport::RunResult result = testsupport::run("/bin/sh", options);
        // EXPECT_EQ would print both texts in full on a failure; sameText prints 40 bytes of each.
        EXPECT_TRUE(sameText(result.standardOutput, c.standardOutput));
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.exitCode, 0);
    }
}

struct TerminalCase {
    const char* title;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    bool coloured;
};

// On a terminal the cells' colours become SGR sequences: bold cyan is 96 on
// black 40. The terminal itself turns each LF into CR LF.
TEST(BulletinView, ColoursOnlyOnATerminalThatWantsThem) {
    TempDir dir;
    writeBulletins(dir);
    // NO_COLOR counts only when it has a value: the empty one leaves the colours on.
    const std::vector<TerminalCase> cases = {
        {"a terminal", {"small.ans"}, {}, true},
        {"an empty NO_COLOR", {"small.ans"}, {{"NO_COLOR", ""}}, true},
        {"NO_COLOR set", {"small.ans"}, {{"NO_COLOR", "1"}}, false},
        {"a dumb terminal", {"small.ans"}, {{"TERM", "dumb"}}, false},
        {"--plain", {"--plain", "small.ans"}, {}, false},
    };
    std::string plainScreen;
    // The terminal's line ends are added by hand, "=\n" becoming "=\r\n". Comparing the whole
    // screen with this shows that not a single escape sequence was written.
    for (char c : SmallBulletinText) plainScreen += c == '\n' ? "\r\n" : std::string(1, c);
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.title);
        testsupport::RunResult result = testsupport::runIn(dir.path, "bulletin-view", c.arguments, [&](auto& options) {
            options.environment = c.environment;
            options.outputOnTerminal = true;
        });
        EXPECT_EQ(result.exitCode, 0);
        if (c.coloured) {
            EXPECT_TRUE(result.standardOutput.starts_with("\x1b[96;40m\u250c\u2500\u2510\x1b[0m\r\n"))
                << result.standardOutput;
            // The colours are reset before the line end, here as in the first row, so none runs on
            // into the next line.
            EXPECT_NE(result.standardOutput.find("B\u00fcrger \u00df\x1b[0m\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(result.standardOutput, plainScreen);
        }
    }
}

}  // namespace
