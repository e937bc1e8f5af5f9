// The console's screen model under any bytes and cursor positions: the log
// is valid UTF-8 and the cursor stays on the screen.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "text/screen.h"

namespace {

bool validUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    text::Screen screen = text::blankScreen();
    for (std::size_t at = 0; at < size; ++at) {
        // 0xFF introduces a cursor move to the next two bytes as column and row.
        if (data[at] == 0xFF && at + 2 < size) {
            text::moveCursor(screen, static_cast<int8_t>(data[at + 1]), static_cast<int8_t>(data[at + 2]));
            at += 2;
        } else if (data[at] == 0xFE && at + 1 < size && data[at + 1] == 0xFE) {
            text::clearScreen(screen);
            ++at;
        } else {
            text::writeByte(screen, data[at]);
        }
        fuzzchecks::require(screen.column >= 1 && screen.column <= 80 && screen.row >= 1 && screen.row <= 25);
    }
    fuzzchecks::require(validUtf8(text::screenLog(screen)));
    return 0;
}
