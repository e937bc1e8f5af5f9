// The names the caller walk remembers of USERS.DAT.
#include <gtest/gtest.h>

#include <string>

#include "callers/name_set.h"

namespace {

TEST(NameSet, KnowsWholeNamesOnly) {
    callers::NameSet names;
    EXPECT_FALSE(callers::contains(names, ""));
    for (const char* name : {"Bob", "Sysop", "", "Bob", "The Archivist of Endless Night"}) callers::insert(names, name);
    EXPECT_EQ(names.count, 4u);
    for (const char* known : {"Bob", "Sysop", "", "The Archivist of Endless Night"})
        EXPECT_TRUE(callers::contains(names, known)) << known;
    // Case counts, blanks count, and a piece of a name is no name.
    for (const char* stranger : {"bob", "Bob ", " Bob", "Bo", "Bobby", "SYSOP", "The Archivist"})
        EXPECT_FALSE(callers::contains(names, stranger)) << stranger;
    std::string withZero("Bob\0x", 5);
    EXPECT_FALSE(callers::contains(names, withZero));
    callers::insert(names, withZero);
    EXPECT_TRUE(callers::contains(names, withZero));
    EXPECT_TRUE(callers::contains(names, "Bob"));
}

// Room made for none, for some and for all of a board's users: the table
// grows past what was reserved and keeps every name.
TEST(NameSet, HoldsABoardOfUsersAsItGrows) {
    constexpr int Users = 100000;
    for (std::size_t reserved : {0, 5000, Users}) {
        SCOPED_TRACE(reserved);
        callers::NameSet names;
        callers::reserveNames(names, reserved);
        for (int number = 0; number < Users; ++number) {
            callers::insert(names, "User " + std::to_string(number));
            ASSERT_TRUE(callers::contains(names, "User " + std::to_string(number))) << number;
        }
        callers::insert(names, "User 7");
        EXPECT_EQ(names.count, static_cast<std::size_t>(Users));
        for (int number = 0; number < Users; ++number)
            ASSERT_TRUE(callers::contains(names, "User " + std::to_string(number))) << number;
        EXPECT_FALSE(callers::contains(names, "User " + std::to_string(Users)));
        EXPECT_FALSE(callers::contains(names, "User -1"));
    }
}

}  // namespace
