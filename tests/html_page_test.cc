// --html: the bulletin's web page. Its cells are read back two ways, by a
// parser of the page's own markup and by headless Chromium as it renders
// the page, and each time compared with the screen that the ANSI bulletin
// draws; screenshots of rows of block glyphs at four device scale factors
// must show no seam between rows or cells; the page must also keep the
// rules of a page for any web site.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"
#include "tests/toplist_expected.h"
#include "text/ansi_screen.h"
#include "text/colours.h"
#include "text/cp437.h"

namespace {

using testsupport::TempDir;

struct Cell {
    char32_t glyph = U' ';
    int foreground = 7;
    int background = 0;
    bool blinking = false;
    bool operator==(const Cell&) const = default;
};
using Rows = std::vector<std::vector<Cell>>;

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << std::hex << static_cast<std::uint32_t>(cell.glyph) << std::dec << "/" << cell.foreground << "/"
         << cell.background << (cell.blinking ? "/blink" : "");
}

// What can be seen: a blank shows no foreground and cannot blink; every row
// is 80 cells, and rows of nothing at the end are no rows.
void settle(Rows& rows) {
    for (std::vector<Cell>& row : rows) {
        row.resize(text::ScreenColumns);
        for (Cell& cell : row)
            if (cell.glyph == U' ') cell.foreground = 7, cell.blinking = false;
    }
    while (!rows.empty() && rows.back() == std::vector<Cell>(text::ScreenColumns)) rows.pop_back();
}

Rows modelRows(const text::AnsiScreen& screen, bool reducedMotion = false) {
    Rows rows;
    for (const text::AnsiRow& row : screen.rows) {
        std::vector<Cell>& cells = rows.emplace_back();
        for (const text::AnsiCell& cell : row) {
            if (!cell.written) {
                cells.emplace_back();
                continue;
            }
            cells.push_back({cell.glyph == 0 ? U' ' : text::cp437Glyph(cell.glyph), cell.colour, cell.background,
                             cell.blinking && !reducedMotion});
        }
    }
    settle(rows);
    return rows;
}

int colourOfCss(const std::string& css) {
    for (std::size_t colour = 0; colour < text::VgaColourOfPcColour.size(); ++colour)
        if (css == text::VgaColourOfPcColour[colour]) return static_cast<int>(colour);
    return -1;
}

// The code points of UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
    std::u32string text;
    for (std::size_t at = 0; at < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[at]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || at + static_cast<std::size_t>(length) > bytes.size()) return std::nullopt;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int next = 1; next < length; ++next) {
            auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(next)]);
            if ((byte >> 6) != 2) return std::nullopt;
            point = (point << 6) | (byte & 0x3F);
        }
        text += point;
        at += static_cast<std::size_t>(length);
    }
    return text;
}

// The class that paints a block glyph, and no class for any other glyph.
std::string_view blockClassOf(char32_t glyph) {
    const std::pair<char32_t, const char*> classes[] = {
        {U'\u2588', "solid"}, {U'\u2584', "lower"}, {U'\u258C', "left"}, {U'\u2590', "right"}, {U'\u2580', "upper"}};
    for (const auto& [block, name] : classes)
        if (glyph == block) return name;
    return "";
}

// The page's <pre> read back as the markup says: spans of class "fN bM"
// (and "k" for blinking, and a block glyph's class), their text with &lt;
// &gt; &amp; decoded, rows ended by line feeds.
Rows pageRows(const std::string& page) {
    std::size_t start = page.find("<pre>");
    std::size_t end = page.find("</pre>");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    std::string body = page.substr(start + 5, end - start - 5);
    // As a browser reads it, a line feed right after <pre> is no row.
    if (!body.empty() && body[0] == '\n') body.erase(0, 1);
    Rows rows(1);
    std::size_t at = 0;
    while (at < body.size()) {
        if (body[at] == '\n') {
            rows.emplace_back();
            ++at;
            continue;
        }
        EXPECT_EQ(body.compare(at, 13, "<span class=\""), 0) << body.substr(at, 40);
        std::size_t classesEnd = body.find("\">", at);
        std::istringstream classes(body.substr(at + 13, classesEnd - at - 13));
        Cell look;
        std::string block;
        for (std::string name; classes >> name;) {
            bool numbered = name.size() > 1 && name.find_first_not_of("0123456789", 1) == std::string::npos;
            if (numbered && name[0] == 'f') look.foreground = std::stoi(name.substr(1));
            else if (numbered && name[0] == 'b') look.background = std::stoi(name.substr(1));
            else if (name == "k") look.blinking = true;
            else block = name;
        }
        std::size_t textEnd = body.find("</span>", classesEnd);
        std::string text = body.substr(classesEnd + 2, textEnd - classesEnd - 2);
        for (const auto& [entity, byte] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (std::size_t found = text.find(entity); found != std::string::npos;
                 found = text.find(entity, found + 1))
                text.replace(found, std::string(entity).size(), byte);
        std::optional<std::u32string> glyphs = decodeUtf8(text);
        EXPECT_TRUE(glyphs.has_value());
        for (char32_t glyph : glyphs.value_or(U"")) {
            if (block != blockClassOf(glyph))
                ADD_FAILURE() << "row " << rows.size() << ": glyph " << std::hex << static_cast<std::uint32_t>(glyph)
                              << " with class \"" << block << "\"";
            Cell cell = look;
            cell.glyph = glyph;
            rows.back().push_back(cell);
        }
        at = textEnd + 7;
    }
    settle(rows);
    return rows;
}

std::optional<std::string> chromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0) return path;
    return std::nullopt;
}

// Headless Chromium in `dir`, with a profile of its own there, given
// `arguments` after those every run takes.
testsupport::RunResult runChromium(const TempDir& dir, const std::vector<std::string>& arguments) {
    testsupport::RunOptions options;
    options.directory = dir.path;
    options.environment = {{"HOME", dir.path}, {"PATH", "/usr/bin:/bin"}};
    options.arguments = {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + dir.file("browser")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return testsupport::run(*chromium(), options);
}

// What one of the tests' pages (tests/NAME.html) writes into its element
// `element` when headless Chromium opens it in `dir` with `query`, after
// `arguments`.
std::string helperPageOutput(const TempDir& dir, const std::string& name, const std::string& query,
                             const std::string& element, std::vector<std::string> arguments) {
    testsupport::writeFile(dir.file(name + ".html"),
                           testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/tests/" + name + ".html"));
    arguments.insert(arguments.end(), {"--allow-file-access-from-files", "--virtual-time-budget=20000", "--dump-dom",
                                       "file://" + dir.file(name + ".html") + "?" + query});
    testsupport::RunResult result = runChromium(dir, arguments);
    const std::string& dom = result.standardOutput;
    std::string opening = "<pre id=\"" + element + "\">";
    std::size_t start = dom.find(opening);
    EXPECT_NE(start, std::string::npos) << result.standardError.substr(0, 2000);
    if (start == std::string::npos) return "";
    start += opening.size();
    return dom.substr(start, dom.find("</pre>", start) - start);
}

// The page in `dir` as headless Chromium renders it, read back cell by cell
// by tests/page_cells.html; `title` is the title the browser gives it.
Rows browserRows(const TempDir& dir, const std::string& page, bool reducedMotion, std::string& title) {
    std::vector<std::string> arguments;
    if (reducedMotion) arguments.push_back("--force-prefers-reduced-motion");
    Rows rows;
    std::istringstream lines(helperPageOutput(dir, "page_cells", "page=" + page, "cells", arguments));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("title ", 0) == 0) {
            title = line.substr(6);
            continue;
        }
        std::istringstream fields(line);
        std::size_t row = 0, column = 0;
        std::string glyph, foreground, background, animation;
        fields >> row >> column >> glyph >> foreground >> background >> animation;
        EXPECT_NE(glyph, "loose") << "text outside a span in row " << row;
        if (rows.size() < row) rows.resize(row);
        EXPECT_EQ(rows[row - 1].size() + 1, column);
        rows[row - 1].push_back({static_cast<char32_t>(std::stoul(glyph, nullptr, 16)), colourOfCss(foreground),
                                 colourOfCss(background), animation == "blink"});
        EXPECT_TRUE(animation == "blink" || animation == "none") << animation;
    }
    settle(rows);
    return rows;
}

// The first cell where two screens differ, for a message that shows it.
testing::AssertionResult sameRows(const Rows& actual, const Rows& expected) {
    for (std::size_t row = 0; row < std::max(actual.size(), expected.size()); ++row) {
        if (row >= actual.size() || row >= expected.size())
            return testing::AssertionFailure() << "rows " << actual.size() << " and " << expected.size();
        for (std::size_t column = 0; column < text::ScreenColumns; ++column) {
            if (actual[row][column] == expected[row][column]) continue;
            return testing::AssertionFailure() << "row " << row + 1 << " column " << column + 1 << ": "
                                               << testing::PrintToString(actual[row][column]) << " against "
                                               << testing::PrintToString(expected[row][column]);
        }
    }
    return testing::AssertionSuccess();
}

struct Written {
    std::string bulletin;
    std::string page;
};

Written runWithPage(const TempDir& dir, const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& bulletin, const std::string& page) {
    testsupport::RunResult result = testsupport::runIn(dir.path, program, arguments);
    EXPECT_EQ(result.exitCode, 0) << program << ": " << result.standardError;
    return {testsupport::readFile(dir.file(bulletin)), testsupport::readFile(dir.file(page))};
}

void copySampleBoard(const TempDir& dir) {
    for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
        testsupport::writeFile(dir.file(name),
                               testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/examples/bbs/" + name));
}

// Callers whose names hold markup, entities, quotes and control bytes, and
// the longest names the records hold.
callerstest::Board boardOfAwkwardNames() {
    callerstest::Board board;
    auto call = [](const std::string& alias, const std::string& city) {
        callerstest::LastCall c = callerstest::remoteCall(alias, "28800");
        c.city = city;
        return c;
    };
    board.calls = {call("<script>alert(1)</script>", "<b>&amp;</b>"), call("Tom & \"Jerry\" <3", "a<b>c"),
                   call("Bell\x07Tab\tNul", std::string("Ctrl\x01\x02", 6)),
                   call(std::string(36, 'W'), std::string(36, 'M')), call("\xB0\xB1\xB2\xDB\xC9\xCD\xBB", "\xE1\x9B")};
    board.users.push_back({"Sysop", "Home", 0, 0});
    return board;
}

// Every foreground on every background, bright and blinking ones too, and a
// row that reaches column 80, as no bulletin has them all.
std::string screenOfEveryColour() {
    std::string bytes = "\x1b[2J";
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            bytes += "\x1b[0;" + std::to_string(30 + text::AnsiColourOfPcColour[foreground & 7]) + ";" +
                     std::to_string(40 + text::AnsiColourOfPcColour[background]) + "m";
            if (foreground >= 8) bytes += "\x1b[1m";
            if (foreground % 3 == 0) bytes += "\x1b[5m";
            bytes += "A<&";
        }
        bytes += "\x1b[0m\r\n";
    }
    bytes += std::string(80, '\xDB') + "\r\n\x1b[5;44mafter an 80-column row\x1b[0m\r\n";
    return bytes;
}

// The page's rules for any web site: HTML5, UTF-8, a title, one <pre>, and
// nothing that runs or is fetched.
void expectAPageForAnySite(const std::string& page, const std::string& title) {
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_NE(page.find("<title>" + title + "</title>"), std::string::npos);
    EXPECT_TRUE(decodeUtf8(page).has_value());
    for (const char* banned : {"<script", "src=", "href=", "url(", "@import", "http:", "https:", "<link", "<img"})
        EXPECT_EQ(page.find(banned), std::string::npos) << banned;
    EXPECT_EQ(page.find("<pre>"), page.rfind("<pre>"));
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

TEST(WebPage, EachProgramWritesThePageOfItsOwnBulletinAndTheBulletinAsWithout) {
    struct PageCase {
        const char* program;
        std::vector<std::string> arguments;
        const char* bulletin;
        const char* page;
        const char* title;
    };
    const PageCase cases[] = {
        {"callers", {"15", "TODAY", "--html"}, "TODAY.ans", "TODAY.htm", "Last callers"},
        {"callers", {"15", "--html", "--ascii"}, "Vovazer.Ans", "Vovazer.Htm", "Last callers"},
        {"callers", {"15", "-o", "SHOWN.ANS", "--html=web/last.html"}, "SHOWN.ANS", "web/last.html", "Last callers"},
        {"zirmal", {"10", "--html"}, "ZIRMAL.ANS", "ZIRMAL.HTM", "Top uploaders"},
        {"zirbek", {"--html", "10", "--quiet"}, "ZIRBEK.ANS", "ZIRBEK.HTM", "Top downloaders"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.page);
        TempDir plain;
        copySampleBoard(plain);
        std::vector<std::string> without;
        for (const std::string& word : c.arguments)
            if (word.rfind("--html", 0) != 0 && word != "--ascii") without.push_back(word);
        ASSERT_EQ(testsupport::runIn(plain.path, c.program, without).exitCode, 0);

        TempDir dir;
        copySampleBoard(dir);
        mkdir(dir.file("web").c_str(), 0755);
        Written written = runWithPage(dir, c.program, c.arguments, c.bulletin, c.page);
        EXPECT_EQ(written.bulletin, testsupport::readFile(plain.file(c.bulletin)));
        text::AnsiScreen screen = screentest::playedScreen(written.bulletin);
        EXPECT_EQ(written.page, screentest::htmlPageOf(screen, c.title));
        expectAPageForAnySite(written.page, c.title);
        EXPECT_TRUE(sameRows(pageRows(written.page), modelRows(screen)));
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    }
}

TEST(WebPage, ShowsEveryCellOfAwkwardNamesEveryColourAndAHundredThousandRanks) {
    TempDir names;
    callerstest::writeBoard(names, boardOfAwkwardNames());
    Written awkward = runWithPage(names, "callers", {"5", "--html"}, "Vovazer.Ans", "Vovazer.Htm");
    EXPECT_TRUE(sameRows(pageRows(awkward.page), modelRows(screentest::playedScreen(awkward.bulletin))));
    EXPECT_NE(awkward.page.find("&lt;script&gt;alert(1"), std::string::npos);
    EXPECT_EQ(awkward.page.find("<script"), std::string::npos);
    expectAPageForAnySite(awkward.page, "Last callers");

    text::AnsiScreen colours = screentest::playedScreen(screenOfEveryColour());
    std::string page = screentest::htmlPageOf(colours, "Every colour");
    EXPECT_TRUE(sameRows(pageRows(page), modelRows(colours)));
    EXPECT_NE(page.find(" k\">"), std::string::npos);

    TempDir large;
    testsupport::writeFile(large.file("USERS.DAT"), toplisttest::numberedUsers(100000));
    testsupport::writeFile(large.file("BBS.DAT"), recordwriter::encodeBbsStats({}));
    // Both companions are made a window of rows at a time as the bulletin
    // is written; they are what the whole screen drawn at once shows.
    Written ranks = runWithPage(large, "zirmal", {"100000", "--html", "--ascii"}, "ZIRMAL.ANS", "ZIRMAL.HTM");
    text::AnsiScreen screen = screentest::playedScreen(ranks.bulletin, screentest::Window::WholeInput);
    Rows rows = pageRows(ranks.page);
    EXPECT_GT(rows.size(), 100000u);
    EXPECT_TRUE(sameRows(rows, modelRows(screen)));
    EXPECT_EQ(ranks.page, screentest::htmlPageOf(screen, "Top uploaders"));
    EXPECT_EQ(testsupport::readFile(large.file("ZIRMAL.ASC")), screentest::plainTextOf(screen));
}

// A page that cannot be made or written stops the run before anything
// takes its place: the old bulletin and the old page stay.
TEST(WebPage, AFailedPageKeepsTheOldBulletinAndTheOldPage) {
    const std::string oldBulletin = "the bulletin of yesterday\r\n";
    const std::string oldPage = "<!DOCTYPE html><title>yesterday</title>\n";
    struct FailureCase {
        const char* title;
        std::vector<std::string> arguments;
        std::string faults;
        int exitCode;
    };
    const FailureCase cases[] = {
        {"the page's name is a directory", {"3", "TODAY", "--html=web"}, "", 5},
        {"the page's name is a data file", {"3", "TODAY", "--html=users.dat"}, "", 5},
        {"the page's name is the companion's", {"3", "TODAY", "--ascii", "--html=TODAY.asc"}, "", 64},
        {"the page cannot be made durable", {"3", "TODAY", "--html"}, "fsync:[#.]*:2:fail:5", 101},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        mkdir(dir.file("web").c_str(), 0755);
        testsupport::writeFile(dir.file("TODAY.ans"), oldBulletin);
        testsupport::writeFile(dir.file("TODAY.htm"), oldPage);
        testsupport::RunResult result =
            testsupport::runIn(dir.path, "callers", c.arguments, [&](auto& options) { options.faults = c.faults; });
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
        EXPECT_EQ(testsupport::readFile(dir.file("TODAY.ans")), oldBulletin);
        EXPECT_EQ(testsupport::readFile(dir.file("TODAY.htm")), oldPage);
        EXPECT_FALSE(testsupport::fileExists(dir.file("TODAY.asc")));
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    }
}

TEST(WebPageInBrowser, ChromiumShowsEveryCellAsTheBulletinDrawsIt) {
    if (!chromium()) GTEST_SKIP() << "needs Debian's chromium to render the pages";
    struct PageRun {
        const char* program;
        std::vector<std::string> arguments;
        const char* bulletin;
        const char* page;
        const char* title;
        bool awkwardNames;
    };
    const PageRun runs[] = {
        {"callers", {"15", "--html"}, "Vovazer.Ans", "Vovazer.Htm", "Last callers", false},
        {"zirmal", {"10", "--html"}, "ZIRMAL.ANS", "ZIRMAL.HTM", "Top uploaders", false},
        {"zirbek", {"10", "--html"}, "ZIRBEK.ANS", "ZIRBEK.HTM", "Top downloaders", false},
        {"callers", {"5", "--html"}, "Vovazer.Ans", "Vovazer.Htm", "Last callers", true},
    };
    for (const PageRun& c : runs) {
        SCOPED_TRACE(std::string(c.program) + (c.awkwardNames ? " with awkward names" : " on the sample board"));
        TempDir dir;
        if (c.awkwardNames) callerstest::writeBoard(dir, boardOfAwkwardNames());
        else copySampleBoard(dir);
        Written written = runWithPage(dir, c.program, c.arguments, c.bulletin, c.page);
        std::string title;
        Rows rows = browserRows(dir, c.page, false, title);
        EXPECT_EQ(title, c.title);
        EXPECT_GT(rows.size(), 10u);
        EXPECT_TRUE(sameRows(rows, modelRows(screentest::playedScreen(written.bulletin))));
    }
}

// The bulletins switch their blink off at once: a screen made for the test
// blinks.
TEST(WebPageInBrowser, BlinkingCellsBlinkUnlessTheReaderAsksForLessMotion) {
    if (!chromium()) GTEST_SKIP() << "needs Debian's chromium to render the pages";
    TempDir dir;
    text::AnsiScreen screen = screentest::playedScreen(screenOfEveryColour());
    testsupport::writeFile(dir.file("colours.htm"), screentest::htmlPageOf(screen, "Every colour"));
    Rows blinking = modelRows(screen);
    Rows steady = modelRows(screen, true);
    ASSERT_NE(blinking, steady);
    for (bool reducedMotion : {false, true}) {
        SCOPED_TRACE(reducedMotion ? "reduced motion" : "motion");
        std::string title;
        EXPECT_TRUE(sameRows(browserRows(dir, "colours.htm", reducedMotion, title), reducedMotion ? steady : blinking));
        EXPECT_EQ(title, "Every colour");
    }
}

// Rows of block glyphs, red on blue: solid rows, lower halves under upper
// halves, so that red runs across the rows' edges, and left and right halves.
std::vector<std::string> rowsOfBlocks() {
    const std::string solid(80, '\xDB'), lower(80, '\xDC'), upper(80, '\xDF');
    const std::string sides = std::string(40, '\xDD') + std::string(40, '\xDE');
    return {solid, solid, solid, lower, upper, lower, upper, sides, sides};
}

// Each row fills its 80 columns, and the next follows it on the next line.
std::string bulletinOfRows(const std::vector<std::string>& rows) {
    std::string bytes = "\x1b[2J\x1b[0;31;44m";
    for (const std::string& row : rows) bytes += row;
    return bytes + "\x1b[0m";
}

// A row's box in device pixels, and the pixel rows and columns it covers
// whole.
struct RowBox {
    double top = 0, bottom = 0, left = 0, right = 0;
    int firstPixelRow() const { return static_cast<int>(std::lround(top)); }
    int endPixelRow() const { return static_cast<int>(std::lround(bottom)); }
    int firstPixelColumn() const { return static_cast<int>(std::ceil(left)); }
    int endPixelColumn() const { return static_cast<int>(std::floor(right)); }
};

// A page as Chromium laid it out and drew it at one device scale factor,
// read back by tests/page_rows.html.
struct Rendering {
    std::vector<RowBox> rows;
    std::vector<std::string> copied;
    int firstPixelColumn = 0;
    std::map<int, std::vector<std::uint32_t>> pixels;  // each 0xRRGGBB, by pixel row

    std::uint32_t pixel(int column, int row) const {
        const std::vector<std::uint32_t>& line = pixels.at(row);
        return line.at(static_cast<std::size_t>(column - firstPixelColumn));
    }
};

Rendering renderAtScale(const TempDir& dir, const std::string& page, const std::string& scale) {
    const std::vector<std::string> window = {"--force-device-scale-factor=" + scale, "--window-size=1000,400",
                                             "--hide-scrollbars"};
    std::vector<std::string> shot = window;
    shot.insert(shot.end(), {"--screenshot=" + dir.file("shot.png"), "file://" + dir.file(page)});
    runChromium(dir, shot);
    std::istringstream lines(helperPageOutput(dir, "page_rows", "page=" + page + "&shot=shot.png", "rows", window));
    Rendering rendering;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        std::size_t number = 0;
        fields >> kind >> number;
        if (kind == "row") {
            RowBox& box = rendering.rows.emplace_back();
            fields >> box.top >> box.bottom >> box.left >> box.right;
            EXPECT_EQ(rendering.rows.size(), number);
        } else if (kind == "copied") {
            std::string text;
            std::getline(fields >> std::ws, text);
            rendering.copied.push_back(text);
        } else if (kind == "pixels") {
            fields >> rendering.firstPixelColumn;
            std::vector<std::uint32_t>& row = rendering.pixels[static_cast<int>(number)];
            for (std::string run; fields >> run;)
                row.insert(row.end(), std::stoul(run.substr(run.find('*') + 1)),
                           static_cast<std::uint32_t>(std::stoul(run.substr(0, 6), nullptr, 16)));
        } else {
            ADD_FAILURE() << line;
        }
    }
    return rendering;
}

// In the layout's own unit, a 64th of a device pixel.
long layoutUnits(double devicePixels) { return std::lround(devicePixels * 64); }

// Each row as high as the first, its top the bottom of the row above,
// exactly, and its sides those of the first.
testing::AssertionResult rowsMeet(const std::vector<RowBox>& rows) {
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const RowBox& above = rows[row - 1];
        const RowBox& box = rows[row];
        if (layoutUnits(box.top) != layoutUnits(above.bottom))
            return testing::AssertionFailure()
                   << "row " << row + 1 << " starts at " << box.top << ", row " << row << " ends at " << above.bottom;
        if (layoutUnits(box.bottom - box.top) != layoutUnits(rows[0].bottom - rows[0].top) ||
            layoutUnits(box.left) != layoutUnits(rows[0].left) || layoutUnits(box.right) != layoutUnits(rows[0].right))
            return testing::AssertionFailure() << "row " << row + 1 << " is not the first row's size";
    }
    return testing::AssertionSuccess();
}

std::string hexColour(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", colour);
    return text;
}

// Every pixel that a row covers whole shows what its cells draw: a solid
// row its foreground, a half block its foreground and its background on
// either side of the middle (a pixel that the middle cuts may mix them),
// left and right halves the same pixels in every pixel row of those rows.
testing::AssertionResult drawnWithoutSeams(const Rendering& rendering, const std::vector<std::string>& blocks) {
    const std::uint32_t foreground = 0xaa0000, background = 0x0000aa;
    const std::vector<std::uint32_t>* sidesPixelRow = nullptr;
    for (std::size_t row = 0; row < rendering.rows.size(); ++row) {
        const RowBox& box = rendering.rows[row];
        auto glyph = static_cast<std::uint8_t>(blocks[row][0]);
        double middle = (box.top + box.bottom) / 2;
        for (int y = box.firstPixelRow(); y < box.endPixelRow(); ++y) {
            if (glyph == 0xDD) {
                const std::vector<std::uint32_t>& pixels = rendering.pixels.at(y);
                if (sidesPixelRow == nullptr) sidesPixelRow = &pixels;
                else if (pixels != *sidesPixelRow)
                    return testing::AssertionFailure() << "row " << row + 1 << ": pixel row " << y
                                                       << " differs from the first pixel row of the halves";
                continue;
            }
            double centre = y + 0.5;
            if (glyph != 0xDB && std::abs(centre - middle) < 1) continue;
            bool upperHalf = centre < middle;
            std::uint32_t expected = glyph == 0xDB || (glyph == 0xDF) == upperHalf ? foreground : background;
            for (int x = box.firstPixelColumn(); x < box.endPixelColumn(); ++x)
                if (rendering.pixel(x, y) != expected)
                    return testing::AssertionFailure()
                           << "row " << row + 1 << ", pixel row " << y << ", pixel column " << x << ": "
                           << hexColour(rendering.pixel(x, y)) << " where " << hexColour(expected);
        }
    }
    return testing::AssertionSuccess();
}

TEST(WebPageInBrowser, BlockGlyphsMeetAcrossRowsAndCellsAtEveryScale) {
    if (!chromium()) GTEST_SKIP() << "needs Debian's chromium to render the pages";
    TempDir dir;
    const std::vector<std::string> blocks = rowsOfBlocks();
    text::AnsiScreen screen = screentest::playedScreen(bulletinOfRows(blocks));
    testsupport::writeFile(dir.file("blocks.htm"), screentest::htmlPageOf(screen, "Blocks"));
    for (const char* scale : {"1", "1.25", "1.5", "2"}) {
        SCOPED_TRACE(std::string("device scale factor ") + scale);
        Rendering rendering = renderAtScale(dir, "blocks.htm", scale);
        ASSERT_EQ(rendering.rows.size(), blocks.size());
        EXPECT_TRUE(rowsMeet(rendering.rows));
        EXPECT_TRUE(drawnWithoutSeams(rendering, blocks));
        ASSERT_GE(rendering.copied.size(), blocks.size());
        for (std::size_t row = 0; row < blocks.size(); ++row)
            EXPECT_EQ(rendering.copied[row], screentest::cp437ToUtf8(blocks[row])) << "row " << row + 1;
    }
}

}  // namespace
