// The sysop's options tried from the command line: one board that all three
// programs run on, each program with its bulletin and the arguments of a
// complete run, and what a plain run without options shows and writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/callers_fixture.h"
#include "tests/test_support.h"

namespace optionstest {

inline const std::string OldBulletin = "the bulletin of yesterday\r\n";

struct Program {
    const char* name;
    const char* bulletin;            // the default bulletin of a complete run
    std::vector<std::string> count;  // the arguments of a complete run
};
inline const Program Callers = {"callers", "Vovazer.Ans", {"3"}};
inline const Program Zirmal = {"zirmal", "ZIRMAL.ANS", {"3"}};
inline const Program Zirbek = {"zirbek", "ZIRBEK.ANS", {"3"}};
inline const Program Programs[] = {Callers, Zirmal, Zirbek};

// One board for all three: the top lists find USERS.DAT and BBS.DAT
// whatever the case of their names.
callerstest::Board sampleBoard();

void writeSampleBoard(const testsupport::TempDir& dir, const callerstest::Board& board = sampleBoard());

testsupport::RunResult runProgram(const Program& program, const testsupport::TempDir& dir,
                                  const std::vector<std::string>& arguments,
                                  const std::function<void(testsupport::RunOptions&)>& adjust = {});

std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& more);

// What the program shows and writes on the board without any option.
struct PlainRun {
    testsupport::RunResult result;
    std::string bulletin;
};
PlainRun plainRun(const Program& program, const callerstest::Board& board = sampleBoard(),
                  const std::vector<std::string>& arguments = {});

}  // namespace optionstest
