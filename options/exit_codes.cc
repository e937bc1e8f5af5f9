/*
 * Lays out a table of exit codes as usage text: a heading, then for each row its codes and, beside
 * them, the meaning wrapped at blanks.
 */
#include "options/exit_codes.h"

namespace options {
namespace {

constexpr std::size_t MeaningColumn = 7;
constexpr std::size_t LineWidth = 79;

// The codes of a row, and the meaning beside them in its own column, its
// words wrapped to the line's width.
std::string rowText(const ExitCodeRow& row) {
    std::string text = " ";
    for (int code : row.codes) {
        if (code < 0) continue;
        text += ' ';
        text += std::to_string(code);
    }
    // At least two blanks follow the codes: one single-digit code makes 3 characters and gets 4,
    // three make 7 and get 2, so that meaning starts at 9 while its wrapped lines start at 7.
    text += text.size() < MeaningColumn - 1 ? std::string(MeaningColumn - text.size(), ' ') : "  ";
    std::size_t lineStart = 0;
    std::string_view words = row.meaning;
    while (!words.empty()) {
        std::size_t space = words.find(' ');
        std::string_view word = words.substr(0, space);
        // A line may be exactly LineWidth long; a word too long for a line is not split.
        if (text.size() - lineStart + word.size() > LineWidth) {
            while (text.back() == ' ') text.pop_back();
            text += "\n";
            lineStart = text.size();
            text.append(MeaningColumn, ' ');
        }
        text += word;
        if (space == std::string_view::npos) break;
        text += ' ';
        words.remove_prefix(space + 1);
    }
    return text + "\n";
}

}  // namespace

std::string exitCodesText(std::span<const ExitCodeRow> rows) {
    std::string text = "Exit codes:\n";
    for (const ExitCodeRow& row : rows) text += rowText(row);
    return text;
}

}  // namespace options
