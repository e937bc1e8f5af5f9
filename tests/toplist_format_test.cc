/*
 * Checks how byte counts are laid out by having a whole rank line built for each value and
 * comparing the two columns at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "toplist/bulletin_lines.h"

namespace {

struct ByteCountCase {
    std::int32_t value;
    const char* field;
};

TEST(ByteCount, GroupsDigitsByThreesInThirteenColumns) {
    // Negative values are grouped with their sign counted among the characters: -1000000000 is cut
    // to "-100000000", and threes from the right give "- 100 000 000".
    const ByteCountCase cases[] = {
        {0, "            0"},
        {999, "          999"},
        {1000, "        1,000"},
        {12345, "       12,345"},
        {999999, "      999,999"},
        {1000000, "    1,000,000"},
        {999999999, "  999,999,999"},
        {1000000000, "1,000,000,000"},
        {2147483647, "2,147,483,647"},
        {-5, "           -5"},
        {-1234, "       -1 234"},
        {-1234567, "   -1 234 567"},
        // Below -999,999,999 only the first ten characters of the digits fit.
        {-999999999, "- 999 999 999"},
        {-1000000000, "- 100 000 000"},
        {INT32_MIN, "- 214 748 364"},
    };
    // Both byte columns stand at the end of a rank line, before its frame.
    const std::string end = "\x1b[37;40m\xDB\x1b[1;30m\xDB\r\n";
    for (const ByteCountCase& c : cases) {
        toplist::RankedUser user;
        user.rankingBytes = c.value;
        user.otherBytes = c.value;
        std::string line;
        toplist::appendRankLine(line, 1, user);
        ASSERT_TRUE(line.ends_with(end));
        // Two fields of 13 and the blank between them make 27. Counting back from the frame keeps
        // the check independent of the rank, name and city before them.
        std::string columns = line.substr(line.size() - end.size() - 27, 27);
        EXPECT_EQ(columns, std::string(c.field) + " " + c.field) << c.value;
    }
}

}  // namespace
