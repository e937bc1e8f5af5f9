// What the top-list programs must show, built from the literal pieces of the
// bulletin's line tables and of the console screens, independently of the
// programs' own code. Pieces are written as the tables write them: ␛ for
// ESC and the box and letter glyphs for their CP437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boards/record_writer.h"

namespace toplisttest {

struct Program {
    const char* name;          // in build/bin
    const char* bulletinName;  // as the program writes it
    bool ranksUploads;
};
inline constexpr Program Zirmal = {"zirmal", "ZIRMAL.ANS", true};
inline constexpr Program Zirbek = {"zirbek", "ZIRBEK.ANS", false};

// The CP437 bytes of a text in the tables' notation; ASCII stays as it is.
std::string cp437(std::string_view notation);

// One rank line as a caller sees it: name and city as shown (the builder
// fills them with blanks to 19 and 23 characters), the byte columns as the
// 13-character fields, first column first.
struct ShownRank {
    std::string name;
    std::string city;
    std::string firstColumn;
    std::string secondColumn;
};

struct ShownFooter {
    std::int64_t uploadMegabytesToday = 0;
    std::int64_t downloadMegabytesToday = 0;
    std::int64_t uploadMegabytesTotal = 0;
    std::int64_t downloadMegabytesTotal = 0;
};

std::string expectedOpening(const Program& program);
std::string expectedRankLine(int rank, const ShownRank& shown);
std::string expectedFooter(const ShownFooter& footer);
std::string expectedBulletin(const Program& program, const std::vector<ShownRank>& ranks, const ShownFooter& footer);

// A byte column of a value below 1000: the digits right-aligned in 13.
std::string smallByteField(std::int32_t value);

// Users "User 001" to "User n" in "Town 001" to "Town n", each with as many
// bytes uploaded as downloaded as its number: both programs rank them alike,
// the last user first. Numbers stay below 1000.
std::string numberedUsers(int count);
// The first `rankCount` rank lines of those users.
std::vector<ShownRank> numberedRanks(int userCount, int rankCount);

// The console log, line by line, UTF-8, each line ended by LF.
std::string consoleLog(const std::vector<std::string>& lines);
std::vector<std::string> startScreen(const Program& program);
std::vector<std::string> usageScreen();

}  // namespace toplisttest
