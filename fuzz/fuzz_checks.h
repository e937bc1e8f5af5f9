// What every fuzzer asks of bulletin text built from hostile bytes.
#pragma once

#include <cstdlib>
#include <string_view>

namespace fuzzchecks {

// Stops the fuzzer with a crash it will report.
inline void require(bool condition) {
    if (!condition) std::abort();
}

// Every ESC starts a colour or cursor sequence of the program's own; no byte
// below 32 but ESC, and CR LF only as line ends.
inline void requireOnlyOwnControlBytes(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 32) continue;
        if (byte == '\r') {
            require(at + 1 < text.size() && text[at + 1] == '\n');
            ++at;
            continue;
        }
        require(byte == 0x1B || byte == 0x01 || byte == 0x05);
        if (byte != 0x1B) continue;
        require(at + 1 < text.size() && text[at + 1] == '[');
        std::size_t end = at + 2;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
        require(end < text.size() && std::string_view("mHCsuJ").find(text[end]) != std::string_view::npos);
        at = end;
    }
}

}  // namespace fuzzchecks
