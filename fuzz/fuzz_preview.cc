// bulletin-view's display on any file, played as bulletin-view plays it: no
// crash, never more rows held than the window, and the same rows and
// problems however the file is cut into blocks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "text/ansi_screen.h"

namespace {

struct Shown {
    std::string rows;  // as bulletin-view prints them on a terminal
    std::int64_t problemCount = 0;
    bool operator==(const Shown&) const = default;
};

void showLeftRows(text::AnsiRenderer& renderer, Shown& shown) {
    text::AnsiRow row;
    while (text::takeFinishedRow(renderer, row)) shown.rows += text::rowAsTerminalText(row, true);
    fuzzchecks::require(static_cast<std::int64_t>(renderer.screen.rows.size()) <= text::WindowRows + 1);
}

Shown shownInBlocks(std::string_view bytes, std::size_t blockBytes) {
    text::AnsiRenderer renderer;
    Shown shown;
    for (std::size_t start = 0; start < bytes.size(); start += blockBytes) {
        for (std::string_view rest = bytes.substr(start, blockBytes); !rest.empty();) {
            rest = text::feedAnsi(renderer, rest);
            showLeftRows(renderer, shown);
        }
    }
    text::finishAnsi(renderer);
    showLeftRows(renderer, shown);
    fuzzchecks::require(renderer.screen.problems.size() <= text::KeptProblems);
    shown.problemCount = renderer.screen.problemCount;
    return shown;
}

}  // namespace

// The last byte chooses the size of the smaller blocks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Shown whole = shownInBlocks(bytes, std::max<std::size_t>(size, 1));
    std::size_t blockBytes = size == 0 ? 1 : data[size - 1] % 16 + 1;
    fuzzchecks::require(shownInBlocks(bytes, blockBytes) == whole);
    return 0;
}
