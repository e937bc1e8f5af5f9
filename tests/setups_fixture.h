// The sysop's set-ups for the tests that try them on a real directory tree:
// one board that all three programs run on, each program with the arguments
// of a complete run and the bulletin it writes, the board laid out under a
// display directory, and what a run must leave as it was.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace setupstest {

inline const std::string OldBulletin = "the bulletin callers saw yesterday\r\n";

// A program with the arguments of a complete run and the bulletin it writes.
struct ProgramRun {
    const char* program;
    std::vector<std::string> arguments;
    const char* bulletin;
};
inline const ProgramRun Callers = {"callers", {"3", "TODAY"}, "TODAY.ans"};
inline const ProgramRun Zirmal = {"zirmal", {"3"}, "ZIRMAL.ANS"};
inline const ProgramRun Zirbek = {"zirbek", {"3"}, "ZIRBEK.ANS"};
inline const ProgramRun Programs[] = {Callers, Zirmal, Zirbek};
// The same runs with the bulletin's default name, for runs that add --output.
inline const ProgramRun ProgramsToName[] = {{"callers", {"3"}, "Vovazer.Ans"}, Zirmal, Zirbek};

inline const char* const DataFileNames[] = {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"};

// One board serves all three programs: the top lists find USERS.DAT and
// BBS.DAT whatever the case of their names.
void writeBoard(const std::string& directory);

std::map<std::string, testsupport::FileSnapshot> dataFiles(const std::string& directory);

std::vector<std::string> temporaryFiles(const std::string& directory);

testsupport::RunResult runIn(const std::string& directory, const ProgramRun& run,
                             const std::function<void(testsupport::RunOptions&)>& adjust = {});

// What the program writes on the board in a plain set-up.
std::string plainBulletin(const ProgramRun& run);

void makeLink(const std::string& target, const std::string& path);

struct stat statusOf(const std::string& path);

// The board in board/, the program run in board/display/ as a sysop runs it
// from the display directory; callers finds the board through EVL, by a
// path as long wherever the test's directory lies.
inline const std::string BoardFromDisplay = "..";
struct Tree {
    testsupport::TempDir root;
    std::string board = root.path + "/board";
    std::string display = board + "/display";
    Tree() {
        mkdir(board.c_str(), 0755);
        mkdir(display.c_str(), 0755);
        writeBoard(board);
    }
};

// Where the file system refuses a temporary file without a name, the
// bulletin is written to a named one, which must go as well.
inline const char* const NamedTemporaryFile = "open:.:1:fail:95";

}  // namespace setupstest
