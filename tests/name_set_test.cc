// The names the caller walk remembers of USERS.DAT, found before the table
// is made (by running through the hashes) and after it.
#include "callers/name_set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Look-ups of a name no board holds, enough for the table to be made.
void makeTheTable(callers::NameSet& names) {
    for (int lookup = 0; lookup < 40; ++lookup) EXPECT_FALSE(callers::contains(names, "\x01nobody"));
    EXPECT_FALSE(names.slots.empty());
}

TEST(NameSet, KnowsWholeNamesOnlyBeforeAndAfterTheTable) {
    for (bool withTable : {false, true}) {
        SCOPED_TRACE(withTable ? "with the table" : "before the table");
        callers::NameSet names;
        EXPECT_FALSE(callers::contains(names, ""));
        for (const char* name : {"Bob", "Sysop", "", "Bob", "The Archivist of Endless Night"})
            callers::insert(names, name);
        if (withTable) makeTheTable(names);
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
        // A name longer than a name field, as a length byte that runs on
        // gives it.
        std::string long_(200, 'L');
        callers::insert(names, long_);
        EXPECT_TRUE(callers::contains(names, long_));
        EXPECT_FALSE(callers::contains(names, long_.substr(1)));
    }
}

// Names of every length up to past a name field's beside those that differ
// in one byte only, wherever it lies: the bytes are compared a word at a
// time, the last word overlapping the one before it. (A set would tell
// most of them apart by their hashes before comparing any bytes.)
TEST(NameSet, ComparesTheBytesOfNamesOfEveryLength) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string name;
        for (std::size_t at = 0; at < length; ++at) name += static_cast<char>('a' + (at * 7 + length) % 26);
        std::string same = name;
        EXPECT_TRUE(callers::sameBytes(name.data(), same.data(), length)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = name;
            other[at] = static_cast<char>(name[at] ^ 0x20);
            EXPECT_FALSE(callers::sameBytes(name.data(), other.data(), length)) << length << " at " << at;
        }
    }
}

// Room expected for none, for some and for all of a board's users: the
// table is made on the way and grows past what was expected, keeping every
// name, those kept before it was made too.
TEST(NameSet, HoldsABoardOfUsersAsItGrows) {
    constexpr int Users = 100000;
    for (std::size_t expected : {0, 5000, Users}) {
        SCOPED_TRACE(expected);
        callers::NameSet names;
        callers::expectNames(names, expected);
        for (int number = 0; number < Users; ++number) {
            callers::insert(names, "User " + std::to_string(number));
            if (number % 7 == 0) {
                ASSERT_TRUE(callers::contains(names, "User " + std::to_string(number))) << number;
            }
        }
        callers::insert(names, "User 7");
        for (int number = 0; number < Users; ++number)
            ASSERT_TRUE(callers::contains(names, "User " + std::to_string(number))) << number;
        EXPECT_FALSE(callers::contains(names, "User " + std::to_string(Users)));
        EXPECT_FALSE(callers::contains(names, "User -1"));
        EXPECT_GE(names.slots.size(), 2u * Users);
    }
}

}  // namespace
