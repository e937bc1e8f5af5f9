/*
 * Turns command-line text into 32-bit integers and integers back into padded text. textToInteger
 * strips blanks and sign, then hands the digits to the hexadecimal or decimal converter, whose
 * Digits result separates a malformed text from a number that is too large. The sign is applied
 * only afterwards, because the two notations treat it differently.
 */
#include "text/numbers.h"

namespace text {
namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What a run of digits came to: a value that fits, a number too large for
// it, or no number at all. Every digit is looked at, so that a number is
// told from a text however long it is.
enum class Digits { Fit, TooLarge, NotANumber };

Digits convertHexadecimal(std::string_view digits, std::uint32_t& pattern) {
    if (digits.empty()) return Digits::NotANumber;
    int significant = 0;
    pattern = 0;
    for (char c : digits) {
        int digit = hexDigitValue(c);
        if (digit < 0) return Digits::NotANumber;
        // Leading zeros do not count: "$000000001" has one significant digit and fits, though nine
        // were typed. Beyond eight the pattern loses its top bits, but the result is then
        // TooLarge.
        if (significant > 0 || digit != 0) ++significant;
        pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
    }
    return significant > 8 ? Digits::TooLarge : Digits::Fit;
}

// The magnitude may reach 2^31, the size of the most negative value.
Digits convertDecimal(std::string_view digits, std::uint64_t& magnitude) {
    if (digits.empty()) return Digits::NotANumber;
    magnitude = 0;
    bool tooLarge = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return Digits::NotANumber;
        // Adding stops once the limit is passed, so the 64-bit magnitude cannot overflow, while
        // later characters are still checked: "99999999999x" is not a number rather than too
        // large.
        if (tooLarge) continue;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        tooLarge = magnitude > 0x80000000ULL;
    }
    return tooLarge ? Digits::TooLarge : Digits::Fit;
}

ConvertedInteger outOfRange() {
    ConvertedInteger converted;
    converted.outOfRange = true;
    return converted;
}

}  // namespace

ConvertedInteger textToInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string_view rest = text.substr(at);

    if (!rest.empty() && rest.front() == '$') {
        std::uint32_t pattern = 0;
        Digits digits = convertHexadecimal(rest.substr(1), pattern);
        if (digits == Digits::NotANumber) return {};
        if (digits == Digits::TooLarge) return outOfRange();
        // Negation is modulo 2^32: "-$1" becomes 0xFFFFFFFF, which is -1, the same value as
        // "$FFFFFFFF".
        if (negative) pattern = 0u - pattern;
        return {static_cast<std::int32_t>(pattern), true};
    }
    std::uint64_t magnitude = 0;
    Digits digits = convertDecimal(rest, magnitude);
    if (digits == Digits::NotANumber) return {};
    // 2147483648 passes convertDecimal but is accepted only with a minus sign; the 64-bit negation
    // below then gives the lowest 32-bit value without overflow.
    if (digits == Digits::TooLarge || (!negative && magnitude > 0x7FFFFFFFULL)) return outOfRange();
    std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return {static_cast<std::int32_t>(value), true};
}

std::string integerToText(std::int64_t value) { return std::to_string(value); }

std::string padLeft(std::string_view text, std::size_t width) {
    std::string padded;
    // The test also keeps the unsigned subtraction from wrapping when the text is wider than the
    // width.
    if (text.size() < width) padded.assign(width - text.size(), ' ');
    padded.append(text);
    return padded;
}

std::string integerAtWidth(std::int64_t value, std::size_t width) { return padLeft(integerToText(value), width); }

}  // namespace text
