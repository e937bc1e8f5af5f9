/*
 * Builds a board of four users and five calls, writes it into a temporary directory and runs one
 * of the programs on it. plainRun chains the steps in the order they need: the data files are on
 * disk before the program starts, and the bulletin is read while the directory is still in scope.
 */
#include "tests/options_fixture.h"

namespace optionstest {

using testsupport::TempDir;

callerstest::Board sampleBoard() {
    callerstest::Board board;
    board.users = {{"Sysop", "Home", 900000000, 12000000},
                   {"Lady Ada", "Novo Mesto", 45000000, 2000000},
                   {"ZeroCool", "Kranj", 3000000, 88000000},
                   {"Modem Mike", "Ptuj", 7000000, 7000000}};
    auto call = [](const char* alias, const char* baud, std::int32_t up, std::int32_t down) {
        callerstest::LastCall c = callerstest::remoteCall(alias, baud);
        c.callUploadBytes = up;
        c.callDownloadBytes = down;
        return c;
    };
    board.calls = {call("Modem Mike", "2400", 0, 1250000), call("Sysop", "local", 0, 0),
                   call("ZeroCool", "14400", 0, 3400000), call("Lady Ada", "28800", 12345000, 0),
                   call("Sysop", "local", 0, 0)};
    // Agrees with the five entries of calls above.
    board.stats.callsToday = 5;
    return board;
}

void writeSampleBoard(const TempDir& dir, const callerstest::Board& board) { callerstest::writeBoard(dir, board); }

testsupport::RunResult runProgram(const Program& program, const TempDir& dir, const std::vector<std::string>& arguments,
                                  const std::function<void(testsupport::RunOptions&)>& adjust) {
    return testsupport::runIn(dir.path, program.name, arguments, adjust);
}

// The first list is taken by value, so a shared one such as Program::count can be extended without
// changing it.
std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

PlainRun plainRun(const Program& program, const callerstest::Board& board, const std::vector<std::string>& arguments) {
    TempDir dir;
    writeSampleBoard(dir, board);
    PlainRun plain;
    // An empty list stands for the program's complete run, so a run with no arguments at all
    // cannot be asked for here.
    plain.result = runProgram(program, dir, arguments.empty() ? program.count : arguments);
    // Read under the default name, even if the arguments send the bulletin elsewhere.
    plain.bulletin = testsupport::readFile(dir.file(program.bulletin));
    return plain;
}

}  // namespace optionstest
