// The command line's number conversion: a valid value written out again
// converts back to itself; an invalid one is 0.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "text/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text::ConvertedInteger converted = text::textToInteger(text);
    if (!converted.valid) {
        fuzzchecks::require(converted.value == 0);
        return 0;
    }
    text::ConvertedInteger again = text::textToInteger(text::integerToText(converted.value));
    fuzzchecks::require(again.valid && again.value == converted.value);
    return 0;
}
