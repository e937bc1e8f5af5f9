// The BBS's stored texts: cut to their capacity, filled to their width, and
// shown with their control bytes blanked.
#include "bbsdata/stored_text.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

TEST(Texts, KeepTheirCapacities) {
    EXPECT_EQ(bbsdata::cutToCapacity("LASTCALLERS.ans", 12), "LASTCALLERS.");
    EXPECT_EQ(bbsdata::cutToCapacity("TODAY.ans", 12), "TODAY.ans");
    EXPECT_EQ(bbsdata::fitText("Bob", 6), "Bob   ");
    EXPECT_EQ(bbsdata::fitText("Bobby Tables", 5), "Bobby");
    EXPECT_EQ(bbsdata::fitText("", 3), "   ");
    EXPECT_EQ(bbsdata::withControlBytesBlanked(std::string("a\x1b[2Jb\x07\x0d\x0a\x1f\x20\x7f\xfe", 13)),
              std::string("a [2Jb     \x7f\xfe"));
    std::string line = "|xxxxxxyyyyyy";
    bbsdata::writeShownText(std::span<char>(line).subspan(1, 6), "Bob\x07");
    bbsdata::writeShownText(std::span<char>(line).subspan(7, 6), "Bobby\x1b[2J");
    EXPECT_EQ(line, "|Bob   Bobby ");
}

}  // namespace
