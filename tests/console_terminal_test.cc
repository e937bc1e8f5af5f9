// The console's terminal form: run under a pseudo-terminal, callers draws its
// screen as it goes, with ANSI colours and cursor moves and UTF-8 glyphs.
#include <gtest/gtest.h>

#include <regex>

#include "tests/callers_fixture.h"

namespace {

using testsupport::TempDir;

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
    return {result.exitCode, result.standardError};
}

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
    return found;
}

TEST(TerminalConsole, DrawsTheScreenAsItGoes) {
    TempDir dir;
    callerstest::Board board = callerstest::boardOfRemoteCallers(2);
    board.calls.push_back(callerstest::localCall("Sysop"));
    callerstest::writeBoard(dir, board);
    TerminalRun run = runOnTerminal(dir, {"2"}, {{"TERM", "xterm"}});
    EXPECT_EQ(run.exitCode, 0);
    const std::string& screen = run.screen;
    EXPECT_EQ(screen.find("\x1b[37m\x1b[2J\x1b[H"), 0u);
    EXPECT_NE(screen.find("CALLERS v0.15\u00DF"), std::string::npos);
    EXPECT_NE(screen.find("\x1b[37m[\x1b[36m\u25A0\x1b[37m] Processing BBS data!"), std::string::npos);
    // The counter is drawn from the first step on, the passed-over one too.
    std::size_t zero = screen.find("\x1b[8;19H\x1b[37m[0]");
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
    board.calls.insert(board.calls.end(), 300, callerstest::localCall("Sysop"));
    board.calls.push_back(callerstest::remoteCall("Latest"));
    board.calls.insert(board.calls.end(), 300, callerstest::localCall("Sysop"));
    callerstest::writeBoard(dir, board);
    TerminalRun run = runOnTerminal(dir, {"2"}, {{"TERM", "xterm"}});
    EXPECT_EQ(run.exitCode, 0);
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
    EXPECT_FALSE(std::regex_search(run.screen, std::regex("\x1b\\[[0-9;]*m"))) << "no colour sequence at all";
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
    EXPECT_EQ(run.screen, expected);
}

}  // namespace
