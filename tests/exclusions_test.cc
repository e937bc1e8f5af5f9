// The lists of --exclude as the programs ask them: a name listed in any
// case is found in any other, and nothing else is, however many names the
// lists hold.
#include "options/exclusions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExclusionList, FindsEachNameInAnyCaseAndNothingElse) {
    struct ListCase {
        const char* what;
        std::string fileText;
        std::vector<std::string> listed;
        std::vector<std::string> notListed;
    };
    const ListCase cases[] = {
        {"no list", "", {}, {"", "Sysop"}},
        {"case is not the name's",
         "Sysop\n",
         {"Sysop", "SYSOP", "sysop", "sYsOp"},
         {"Sysop ", " Sysop", "Sys", "Sysops"}},
        {"only ASCII letters have a case",
         "\x8E"
         "bel\n",
         {"\x8E"
          "bel",
          "\x8E"
          "BEL"},
         {"\x84"
          "bel",
          "Abel"}},
        {"blanks inside count", "Lady  Ada\n", {"lady  ada"}, {"Lady Ada", "LadyAda"}},
        {"a name listed twice, once in each case", "Sysop\r\nSYSOP\r\n", {"sysop"}, {"sysop2"}},
        {"a zero byte is a byte of the name", std::string("Bob\0x\n", 6), {std::string("BOB\0X", 5)}, {"Bob"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        options::ExclusionList list;
        options::addExclusions(list, c.fileText);
        for (const std::string& name : c.listed) EXPECT_TRUE(options::isExcluded(list, name)) << name;
        for (const std::string& name : c.notListed) EXPECT_FALSE(options::isExcluded(list, name)) << name;
    }
}

// Enough names that the table grows many times over as they are added.
TEST(ExclusionList, HoldsThousandsOfNames) {
    options::ExclusionList list;
    std::string fileText;
    for (int number = 1; number <= 5000; ++number) fileText += "Member" + std::to_string(number) + "\n";
    options::addExclusions(list, fileText);
    for (int number = 1; number <= 5000; ++number)
        ASSERT_TRUE(options::isExcluded(list, "MEMBER" + std::to_string(number))) << number;
    for (const char* stranger : {"Member0", "Member5001", "Member", "ember1", "Member10000"})
        EXPECT_FALSE(options::isExcluded(list, stranger)) << stranger;
    EXPECT_EQ(list.names.size(), 5000u);
}

}  // namespace
