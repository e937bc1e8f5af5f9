// The 80-column display as the fuzzers of bulletin text look at it: the
// text played block by block, as bulletin-view plays a file.
#pragma once

#include <string_view>

#include "text/ansi_screen.h"

namespace fuzzdisplay {

// Whether the display understands every byte of the text: no unknown
// sequence, no lone ESC, nothing written where it cannot be.
inline bool showsWithoutProblems(std::string_view text) {
    text::AnsiRenderer renderer;
    text::AnsiRow row;
    for (std::string_view rest = text; !rest.empty();) {
        rest = text::feedAnsi(renderer, rest);
        while (text::takeFinishedRow(renderer, row)) continue;
    }
    text::finishAnsi(renderer);
    return renderer.screen.problems.empty();
}

}  // namespace fuzzdisplay
