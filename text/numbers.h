// Numbers as text: the command line's conversion and the writing of numbers
// at a width in bulletins and on the console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

struct ConvertedInteger {
    std::int32_t value = 0;  // 0 when the text is not a number
    bool valid = false;
    // Not valid, but a number all the same: one beyond 32 signed bits, or
    // more than eight significant hexadecimal digits, however long.
    bool outOfRange = false;
};

// Leading blanks (byte 32 only), an optional sign, then decimal digits or "$"
// and hexadecimal digits, and nothing after them. Decimal values must fit in
// 32 signed bits; up to eight significant hexadecimal digits give the 32-bit
// pattern directly.
ConvertedInteger textToInteger(std::string_view text);

// Decimal digits without leading zeros, "-" in front when negative.
std::string integerToText(std::int64_t value);

// The text with blanks in front up to `width` characters; never cut.
std::string padLeft(std::string_view text, std::size_t width);
std::string integerAtWidth(std::int64_t value, std::size_t width);

}  // namespace text
