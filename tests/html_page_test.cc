// --html: the bulletin's web page. Its cells are read back two ways, by a
// parser of the page's own markup and by headless Chromium as it renders
// the page, and each time compared with the screen that the ANSI bulletin
// draws; the page must also keep the rules of a page for any web site.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The page's <pre> read back as the markup says: spans of class "fN bM"
// (and "k" for blinking), their text with &lt; &gt; &amp; decoded, rows
// ended by line feeds.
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
        for (std::string name; classes >> name;) {
            if (name[0] == 'f') look.foreground = std::stoi(name.substr(1));
            else if (name[0] == 'b') look.background = std::stoi(name.substr(1));
            else if (name == "k") look.blinking = true;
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

// The page in `dir` as headless Chromium renders it, read back cell by cell
// by tests/page_cells.html; `title` is the title the browser gives it.
Rows browserRows(const TempDir& dir, const std::string& page, bool reducedMotion, std::string& title) {
    testsupport::writeFile(dir.file("page_cells.html"),
                           testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/tests/page_cells.html"));
    testsupport::RunOptions options;
    options.directory = dir.path;
    options.environment = {{"HOME", dir.path}, {"PATH", "/usr/bin:/bin"}};
    options.arguments = {"--headless",
                         "--no-sandbox",
                         "--disable-gpu",
                         "--allow-file-access-from-files",
                         "--virtual-time-budget=20000",
                         "--user-data-dir=" + dir.file("browser"),
                         "--dump-dom",
                         "file://" + dir.file("page_cells.html") + "?page=" + page};
    if (reducedMotion) options.arguments.insert(options.arguments.begin(), "--force-prefers-reduced-motion");
    testsupport::RunResult result = testsupport::run(*chromium(), options);
    const std::string& dom = result.standardOutput;
    std::size_t start = dom.find("<pre id=\"cells\">");
    std::size_t end = dom.find("</pre>", start);
    EXPECT_NE(start, std::string::npos) << result.standardError.substr(0, 2000);
    Rows rows;
    if (start == std::string::npos) return rows;
    std::istringstream lines(dom.substr(start + 16, end - start - 16));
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
        {"the page's name is the companion's", {"3", "TODAY", "--ascii", "--html=TODAY.asc"}, "", 5},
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

}  // namespace
