/*
 * Plays a bulletin's bytes through the ANSI renderer and gathers the finished rows into one
 * screen, which the other functions read by cell or turn into terminal, plain or HTML text. The
 * renderer hands rows over as they leave its window, so they are collected during the play and
 * once more after it is finished.
 */
#include "tests/played_screen.h"

#include <limits>

#include "text/cp437.h"
#include "text/html_page.h"
#include "text/plain_text.h"

namespace screentest {
namespace {

void keepLeftRows(text::AnsiRenderer& renderer, text::AnsiRows& rows) {
    text::AnsiRow row;
    while (text::takeFinishedRow(renderer, row)) rows.push_back(row);
}

}  // namespace

text::AnsiScreen playedScreen(std::string_view bytes, Window window) {
    text::AnsiRenderer renderer;
    // With the window at its largest, no row leaves for being too far above the cursor.
    if (window == Window::WholeInput) renderer.windowRows = std::numeric_limits<std::int64_t>::max();
    text::AnsiRows rows;
    for (std::string_view rest = bytes; !rest.empty();) {
        // feedAnsi returns the input it has not yet used, so finished rows are taken out between
        // calls until nothing remains.
        rest = text::feedAnsi(renderer, rest);
        keepLeftRows(renderer, rows);
    }
    text::finishAnsi(renderer);
    keepLeftRows(renderer, rows);
    // The collected rows replace those in the renderer's screen; the other fields stay as the
    // input left them.
    text::AnsiScreen screen = std::move(renderer.screen);
    screen.rows = std::move(rows);
    return screen;
}

std::string cellsText(const text::AnsiScreen& screen, int row, int firstColumn, int lastColumn) {
    if (row < 1 || row > static_cast<int>(screen.rows.size())) return "";
    std::string cells;
    for (int column = firstColumn; column <= lastColumn && column <= text::ScreenColumns; ++column)
        cells += static_cast<char>(
            screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].glyph);
    return cells;
}

std::string rowText(const text::AnsiScreen& screen, int row) {
    std::string cells = cellsText(screen, row, 1, text::ScreenColumns);
    while (!cells.empty() && cells.back() == ' ') cells.pop_back();
    return cells;
}

// Only the row is checked; column must lie between 1 and text::ScreenColumns.
int cellColour(const text::AnsiScreen& screen, int row, int column) {
    if (row < 1 || row > static_cast<int>(screen.rows.size())) return -1;
    return screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].colour;
}

std::string terminalTextOf(const text::AnsiScreen& screen) {
    std::string shown;
    for (const text::AnsiRow& row : screen.rows) shown += text::rowAsTerminalText(row, false);
    return shown;
}

std::string plainTextOf(const text::AnsiScreen& screen) {
    std::string plain;
    // One state object serves the whole page, as appendPlainRow is handed it again with each row.
    text::PlainTextRows rows;
    for (const text::AnsiRow& row : screen.rows) text::appendPlainRow(plain, rows, row);
    return plain;
}

std::string htmlPageOf(const text::AnsiScreen& screen, std::string_view title) {
    std::string page = text::htmlPageStart(title);
    text::PageRows rows;
    for (const text::AnsiRow& row : screen.rows) text::appendPageRow(page, rows, row);
    return page + text::htmlPageEnd();
}

std::string cp437ToUtf8(std::string_view bytes) {
    std::string utf8;
    // The cast keeps bytes above 127 from turning negative where char is signed.
    for (char byte : bytes) text::appendUtf8(utf8, text::cp437Glyph(static_cast<std::uint8_t>(byte)));
    return utf8;
}

}  // namespace screentest
