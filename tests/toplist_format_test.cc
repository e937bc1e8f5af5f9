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
    for (const ByteCountCase& c : cases) {
        std::string field = "|";
        toplist::appendByteCount(field, c.value);
        EXPECT_EQ(field, std::string("|") + c.field) << c.value;
    }
}

}  // namespace
