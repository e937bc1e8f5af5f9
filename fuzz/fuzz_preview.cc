// The preview's ANSI display on any file: no crash, no unbounded growth.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "text/ansi_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    text::AnsiScreen screen = text::renderAnsi(bytes);
    text::screenAsTerminalText(screen, true);
    return 0;
}
