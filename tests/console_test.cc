// The console's terminal form: run under a pseudo-terminal, callers draws its
// screen as it goes, with ANSI colours and cursor moves and UTF-8 glyphs. A
// quiet console shows nothing unless the run fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"

namespace {

using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::with;
using optionstest::writeSampleBoard;
using testsupport::TempDir;

// Each test writes a board into a fresh temporary directory, runs a program there and checks its
// exit code and the exact text it put out. The terminal tests go through runOnTerminal and search
// the returned screen for escape sequences; the environment they pass decides what is expected: a
// drawn screen for TERM=xterm, the same without colours when NO_COLOR is set, the plain log for
// TERM=dumb. The quiet tests loop over Programs and use an ordinary run on a like-prepared board
// as the reference for the --quiet run.
struct TerminalRun {
    int exitCode = -1;
    std::string screen;  // everything the terminal received
};

// Standard error on a pseudo-terminal, as a sysop's terminal takes it.
TerminalRun runOnTerminal(const TempDir& dir, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
    testsupport::RunResult result = testsupport::runIn(dir.path, "callers", arguments, [&](auto& options) {
        options.environment = environment;
        options.errorOnTerminal = true;
    });
    // With errorOnTerminal set, the captured standard error is what the pseudo-terminal received,
    // so it can stand as the screen.
    return {result.exitCode, result.standardError};
}

// Overlapping matches count too, because the search resumes one character after the start of the
// last match: "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
    return found;
}

TEST(TerminalConsole, DrawsTheScreenAsItGoes) {
    TempDir dir;
    callerstest::Board board = callerstest::boardOfRemoteCallers(2);
    // The counter passes over this local call: the two remote calls alone take it from 0 to 2.
    board.calls.push_back(callerstest::localCall("Sysop"));
    callerstest::writeBoard(dir, board);
    TerminalRun run = runOnTerminal(dir, {"2"}, {{"TERM", "xterm"}});
    EXPECT_EQ(run.exitCode, 0);
    const std::string& screen = run.screen;
    // Position 0, not merely found: the colour, clear and home sequences must come before any
    // other output.
    EXPECT_EQ(screen.find("\x1b[37m\x1b[2J\x1b[H"), 0u);
    EXPECT_NE(screen.find("CALLERS v0.15\u00DF"), std::string::npos);
    EXPECT_NE(screen.find("\x1b[37m[\x1b[36m\u25A0\x1b[37m] Processing BBS data!"), std::string::npos);
    // The counter is drawn from the first step on, the passed-over one too.
    std::size_t zero = screen.find("\x1b[8;19H\x1b[37m[0]");
    // find gives the first occurrence, so the comparisons below are about when each number first
    // appeared.
    std::size_t one = screen.find("\x1b[8;19H\x1b[37m[1]");
    std::size_t two = screen.find("\x1b[8;19H\x1b[37m[2]");
    ASSERT_NE(zero, std::string::npos);
    EXPECT_LT(zero, one);
    EXPECT_LT(one, two);
    EXPECT_NE(screen.find("\x1b[9;1H"), std::string::npos);
    // Nothing is written again when the program ends.
    EXPECT_EQ(count(screen, "Processing BBS data!"), 1u);
}

// A walk over hundreds of passed-over calls moves the cursor to the counter
// once for each number it shows, not once for each call.
TEST(TerminalConsole, TheCounterIsDrawnOnlyWhenItsNumberChanges) {
    TempDir dir;
    callerstest::Board board = callerstest::boardOfRemoteCallers(1);
    // The board holds 602 calls, of which only two are remote, with a long local stretch on either
    // side of the later one.
    board.calls.insert(board.calls.end(), 300, callerstest::localCall("Sysop"));
    board.calls.push_back(callerstest::remoteCall("Latest"));
    board.calls.insert(board.calls.end(), 300, callerstest::localCall("Sysop"));
    callerstest::writeBoard(dir, board);
    TerminalRun run = runOnTerminal(dir, {"2"}, {{"TERM", "xterm"}});
    EXPECT_EQ(run.exitCode, 0);
    // One move each for 0, 1 and 2; a move for each call would give hundreds.
    EXPECT_EQ(count(run.screen, "\x1b[8;19H"), 3u);
    std::size_t zero = run.screen.find("\x1b[8;19H\x1b[37m[0]");
    std::size_t one = run.screen.find("\x1b[8;19H\x1b[37m[1]");
    std::size_t two = run.screen.find("\x1b[8;19H\x1b[37m[2]");
    ASSERT_NE(zero, std::string::npos);
    EXPECT_LT(zero, one);
    EXPECT_LT(one, two);
}

TEST(TerminalConsole, NoColorLeavesOutTheColoursOnly) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    TerminalRun run = runOnTerminal(dir, {"2"}, {{"TERM", "xterm"}, {"NO_COLOR", "1"}});
    EXPECT_EQ(run.exitCode, 0);
    // The pattern matches only sequences that end in "m", which set colours and attributes; cursor
    // moves end in "H" and may stay.
    EXPECT_FALSE(std::regex_search(run.screen, std::regex("\x1b\\[[0-9;]*m"))) << "no colour sequence at all";
    // The same counter position as in the coloured screen, with the number following the move
    // directly.
    EXPECT_NE(run.screen.find("\x1b[8;19H[2]"), std::string::npos);
    EXPECT_NE(run.screen.find("[\u25A0] Closing output files"), std::string::npos);
}

TEST(TerminalConsole, ADumbTerminalGetsTheLog) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(2));
    TerminalRun run = runOnTerminal(dir, {"2"}, {{"TERM", "dumb"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(count(run.screen, "\x1b"), 0u);
    std::string log = callerstest::completeRunLog(2);
    std::string expected;
    for (char c : log) expected += c == '\n' ? "\r\n" : std::string(1, c);  // the terminal's line discipline
    // The whole output is compared, so one extra or missing byte fails the test.
    EXPECT_EQ(run.screen, expected);
}

// ---- quiet runs ---------------------------------------------------------

TEST(QuietRuns, PrintNothingOnSuccessAndTheUsualLogOnFailure) {
    struct QuietCase {
        const char* title;
        std::vector<std::string> arguments;
        // Called once for each of the two boards, after the sample board is written, so it must
        // change both in the same way.
        std::function<void(const TempDir&)> prepare;
        int exitCode;
    };
    // Gives the rows that need no change something to call; calling an empty std::function would
    // throw.
    const auto nothing = [](const TempDir&) {};
    const QuietCase cases[] = {
        {"a complete run", {"3"}, nothing, 0},
        {"a data file missing", {"3"}, [](const TempDir& dir) { unlink(dir.file("USERS.DAT").c_str()); }, 1},
        {"a read-only data file", {"3"}, [](const TempDir& dir) { chmod(dir.file("BBS.DAT").c_str(), 0444); }, 1},
        {"a short BBS.DAT", {"3"}, [](const TempDir& dir) { testsupport::writeFile(dir.file("BBS.DAT"), "x"); }, 100},
        {"an invalid count", {"12abc"}, nothing, 1},
        {"a bulletin that cannot be created", {"3", "--output=nowhere/x"}, nothing, 3},
    };
    for (const Program& program : Programs) {
        for (const QuietCase& c : cases) {
            // Names the program and the row in any failure reported from this pass of the loops.
            SCOPED_TRACE(std::string(program.name) + ": " + c.title);
            TempDir loud;
            writeSampleBoard(loud);
            c.prepare(loud);
            testsupport::RunResult usual = runProgram(program, loud, c.arguments);
            // The quiet run gets its own board, so nothing the ordinary run left in its directory
            // can influence it.
            TempDir dir;
            writeSampleBoard(dir);
            c.prepare(dir);
            testsupport::RunResult quiet = runProgram(program, dir, with(c.arguments, {"--quiet"}));
            EXPECT_EQ(quiet.exitCode, c.exitCode);
            EXPECT_EQ(usual.exitCode, c.exitCode);
            if (c.exitCode == 0) {
                EXPECT_EQ(quiet.standardError, "");
                EXPECT_EQ(quiet.standardOutput, "");
            } else {
                // Quiet must not shorten the report of a failure: standard error has to equal that
                // of the ordinary run.
                EXPECT_EQ(quiet.standardError, usual.standardError);
                // Only the first 21 characters have to agree; substr takes what there is when the
                // output is shorter, so empty output does not throw.
                EXPECT_EQ(quiet.standardOutput.substr(0, 21), usual.standardOutput.substr(0, 21));
            }
        }
    }
}

TEST(QuietRuns, OnATerminalTooOnlyAFailureShowsItsLog) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        auto onTerminal = [](testsupport::RunOptions& options) {
            options.errorOnTerminal = true;
            options.environment = {{"TERM", "xterm"}};
        };
        // Both quiet runs use this directory: the first succeeds on the full board, the second
        // fails once BBS.DAT is removed.
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::RunResult result = runProgram(program, dir, {"--quiet", "3"}, onTerminal);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        // A failure shows the log form, plain text, as it does in a log file;
        // the terminal turns each LF into CR LF.
        unlink(dir.file("BBS.DAT").c_str());
        TempDir logged;
        writeSampleBoard(logged);
        unlink(logged.file("BBS.DAT").c_str());
        // The reference run lacks the same file but has neither --quiet nor a terminal, so its log
        // keeps bare LFs.
        std::string usual = runProgram(program, logged, {"3"}).standardError;
        result = runProgram(program, dir, {"--quiet", "3"}, onTerminal);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, std::regex_replace(usual, std::regex("\n"), "\r\n"));
        // Checked apart from the comparison above, which would also hold if both outputs contained
        // escape sequences.
        EXPECT_EQ(result.standardError.find('\x1b'), std::string::npos);
    }
}

}  // namespace
