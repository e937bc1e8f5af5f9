/*
 * Checks the conversions between text and 32-bit integers in both directions. Two tables of texts
 * go through textToInteger: one compares validity and value, the other tells a number too large
 * from a text that is no number. The last test goes back from integers to text, with and without a
 * width. A failing row prints its text in quotes, so that blanks and empty texts can be seen.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

namespace {

struct ConversionCase {
    const char* text;
    // Zero for a refused text: "12abc" must not leave the 12 read before the fault.
    bool valid;
    std::int32_t value;
};

TEST(TextToInteger, AcceptsAndRejectsEveryForm) {
    // Digits after $ are taken as a 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT32_MIN,
    // while $100000000 needs a 33rd bit. Decimals keep to the signed range, so 2147483648 is
    // refused though $80000000 is not.
    const ConversionCase cases[] = {
        {"7", true, 7},
        {"+7", true, 7},
        {"-3", true, -3},
        {"007", true, 7},
        {" 7", true, 7},
        {"   -12", true, -12},
        {"$F", true, 15},
        {"$f", true, 15},
        {"$0A", true, 10},
        {"-$A", true, -10},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"$000000001", true, 1},  // leading zeros are not significant
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"0000000000000000000042", true, 42},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"+$", false, 0},
        {"7 ", false, 0},
        {"5x", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"\t7", false, 0},  // only byte 32 is skipped
        {"$G", false, 0},
        {"+-7", false, 0},
        {"$-7", false, 0},
        {"1$", false, 0},
    };
    for (const ConversionCase& c : cases) {
        text::ConvertedInteger converted = text::textToInteger(c.text);
        EXPECT_EQ(converted.valid, c.valid) << '"' << c.text << '"';
        EXPECT_EQ(converted.value, c.value) << '"' << c.text << '"';
    }
}

// A number too large is told from a text that is no number, however many
// digits it has, so that the words can say the range.
TEST(TextToInteger, TellsANumberOutOfRangeFromNoNumber) {
    // The whole text must be a number before its range counts: twenty nines followed by x are no
    // number, not one too large.
    const std::pair<const char*, bool> cases[] = {
        {"2147483648", true},   {"-2147483649", true}, {"99999999999999999999999999", true},
        {"$100000000", true},   {"-$FFFFFFFFF", true}, {"$0000000000000001", false},
        {"2147483647", false},  {"12abc", false},      {"99999999999999999999x", false},
        {"$FFFFFFFFFG", false}, {"", false},           {"$", false},
    };
    for (const auto& [text, outOfRange] : cases) {
        text::ConvertedInteger converted = text::textToInteger(text);
        EXPECT_EQ(converted.outOfRange, outOfRange) << '"' << text << '"';
        // Checked in one direction, since "12abc" is invalid without being out of range.
        if (outOfRange) {
            EXPECT_FALSE(converted.valid) << '"' << text << '"';
            EXPECT_EQ(converted.value, 0) << '"' << text << '"';
        }
    }
}

TEST(IntegerText, WritesDigitsAndWidths) {
    EXPECT_EQ(text::integerToText(0), "0");
    EXPECT_EQ(text::integerToText(-5), "-5");
    EXPECT_EQ(text::integerToText(INT32_MIN), "-2147483648");
    // The width is a minimum filled with blanks on the left, and the sign counts: -1 at width 5
    // gets three.
    EXPECT_EQ(text::integerAtWidth(7, 5), "    7");
    EXPECT_EQ(text::integerAtWidth(-1, 5), "   -1");
    EXPECT_EQ(text::integerAtWidth(123456, 5), "123456");  // never cut
    EXPECT_EQ(text::integerAtWidth(42, 0), "42");
    EXPECT_EQ(text::integerAtWidth(42, 1), "42");
}

}  // namespace
