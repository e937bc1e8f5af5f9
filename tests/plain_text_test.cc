// The plain-text companion of --ascii, tried from the command line: the
// screen that the bulletin draws in seven bits, named after the bulletin,
// and replaced with it or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bbsdata/stored_text.h"
#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"
#include "tests/played_screen.h"

namespace {

using optionstest::Callers;
using optionstest::OldBulletin;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::with;
using optionstest::writeSampleBoard;
using optionstest::Zirbek;
using optionstest::Zirmal;
using testsupport::TempDir;

// Accepts rows of at most 80 bytes from 32 to 126, each closed by CR LF, and tells the first
// breach in problem, which stays untouched on success. An empty text passes, since no row is left
// open.
bool isPlainAsciiText(const std::string& text, std::string& problem) {
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\r') {
            // The bound is tested first so that a CR as the very last byte does not look past the
            // text. A bare LF never gets here: as byte 10 it is refused in the branch below.
            if (at + 1 >= text.size() || text[at + 1] != '\n') {
                problem = "a CR without LF at " + std::to_string(at);
                return false;
            }
            // The CR's own position gives the width: in a row starting at 82, a CR at 162 means 80
            // columns and passes, and one at 163 means 81 and fails.
            if (at - lineStart > 80) {
                problem = "a row of " + std::to_string(at - lineStart) + " columns";
                return false;
            }
            // The next row starts behind the LF, and the extra step skips that LF, which would
            // otherwise be refused as a control byte.
            lineStart = at + 2;
            ++at;
        } else if (byte < 32 || byte > 126) {
            problem = "byte " + std::to_string(byte) + " at " + std::to_string(at);
            return false;
        }
    }
    // Text after the last CR LF leaves lineStart short of the end: "abc" alone gives 0 against a
    // size of 3.
    if (lineStart != text.size()) problem = "the last row has no CR LF";
    return lineStart == text.size();
}

// Expects text in the form isPlainAsciiText accepts, with CR LF after the last row too, so that
// the search finds an end for each start. For "ab\r\ncd\r\n" the rows start at 0 and 4, and the
// next start, 8, is the size and ends the loop.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        rows.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}

// Row and columns are 1-based and both ends are included: 16 to 30 becomes 15 characters from
// offset 15. A short row is padded to 80 first, so missing cells read as blanks, and a row outside
// the text gives an empty string.
std::string columns(const std::vector<std::string>& rows, std::size_t row, std::size_t first, std::size_t last) {
    if (row < 1 || row > rows.size()) return "";
    std::string text = rows[row - 1];
    text.resize(80, ' ');
    return text.substr(first - 1, last - first + 1);
}

TEST(AsciiCompanion, IsTheScreenInSevenBitsWithEveryNameAndFigureInItsPlace) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--ascii"}));
        EXPECT_EQ(result.exitCode, 0);
        // Swaps the last three letters of the bulletin's name for the companion's in matching
        // case, so ZIRMAL.ANS becomes ZIRMAL.ASC.
        std::string companionName = std::string(program.bulletin).substr(0, std::strlen(program.bulletin) - 3) +
                                    (std::string(program.name) == "callers" ? "Asc" : "ASC");
        std::string text = testsupport::readFile(dir.file(companionName));
        std::string problem;
        EXPECT_TRUE(isPlainAsciiText(text, problem)) << problem;
        std::vector<std::string> rows = rowsOf(text);
        // Where the 80-column screen shows the bulletin's text, the companion
        // holds the same characters wherever they are ASCII already.
        text::AnsiScreen screen = screentest::playedScreen(testsupport::readFile(dir.file(program.bulletin)));
        // Must stop the test on a mismatch: the sweep at the end counts by the companion's rows
        // but also indexes the screen's.
        ASSERT_EQ(rows.size(), screen.rows.size());
        if (std::string(program.name) == "callers") {
            // Newest first, the sysop's local logons passed over: rows 8 to 10.
            const char* const aliases[] = {"Lady Ada", "ZeroCool", "Modem Mike"};
            const char* const uploads[] = {"12345", "    0", "    0"};
            const char* const downloads[] = {"    0", " 3400", " 1250"};
            for (std::size_t i = 0; i < 3; ++i) {
                // The field is 15 columns wide, 16 to 30, so the alias is fitted to the same width
                // before comparing; the byte figures are right-aligned in fields of five.
                EXPECT_EQ(columns(rows, 8 + i, 16, 30), bbsdata::fitText(aliases[i], 15));
                EXPECT_EQ(columns(rows, 8 + i, 63, 67), uploads[i]);
                EXPECT_EQ(columns(rows, 8 + i, 72, 76), downloads[i]);
            }
            EXPECT_EQ(columns(rows, 11, 1, 5), "--.--");
            EXPECT_EQ(columns(rows, 14, 1, 24), "   ToDaY:  CaLLS: [    5");
        } else {
            // Ranks 1 to 3 on rows 6 to 8, the name in columns 7 to 25 and the
            // first byte column in 51 to 63.
            bool uploads = std::string(program.name) == "zirmal";
            const std::vector<std::string> names = uploads
                                                       ? std::vector<std::string>{"Sysop", "Lady Ada", "Modem Mike"}
                                                       : std::vector<std::string>{"ZeroCool", "Sysop", "Modem Mike"};
            const std::vector<std::string> figures =
                uploads ? std::vector<std::string>{"  900,000,000", "   45,000,000", "    7,000,000"}
                        : std::vector<std::string>{"   88,000,000", "   12,000,000", "    7,000,000"};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(columns(rows, 6 + i, 3, 4), " " + std::to_string(i + 1));
                EXPECT_EQ(columns(rows, 6 + i, 7, 25), bbsdata::fitText(names[i], 19));
                EXPECT_EQ(columns(rows, 6 + i, 51, 63), figures[i]);
            }
            EXPECT_EQ(columns(rows, 4, 1, 16), " # #  HANDLe    ");
        }
        for (std::size_t row = 1; row <= rows.size(); ++row)
            for (std::size_t column = 1; column <= 80; ++column) {
                // Screen indexes start at 0 while columns() counts from 1. Glyphs outside 32 to
                // 126 are passed over, because the companion has to put some other character in
                // their place.
                std::uint8_t glyph = screen.rows[row - 1][column - 1].glyph;
                if (glyph >= 32 && glyph < 127) {
                    EXPECT_EQ(columns(rows, row, column, column), std::string(1, static_cast<char>(glyph)))
                        << "row " << row << ", column " << column;
                }
            }
    }
}

TEST(AsciiCompanion, TakesItsNameFromTheBulletinInTheSameCase) {
    struct NameCase {
        const Program* program;
        std::vector<std::string> arguments;
        std::string bulletin;
        std::string companion;
    };
    // The extension follows the case of the bulletin's own: ans gives asc, Ans gives Asc, ANS
    // gives ASC. A name ending in a dot gets asc, and one without a dot gets .asc. A name given to
    // --ascii is taken as it is, from the run's directory and not the bulletin's. The last case
    // puts --output after --ascii to show that their order does not matter.
    const NameCase cases[] = {
        {&Callers, {"3", "TODAY", "--ascii"}, "TODAY.ans", "TODAY.asc"},
        {&Callers, {"3", "--ascii"}, "Vovazer.Ans", "Vovazer.Asc"},
        {&Callers, {"3", "LASTCALLERS", "--ascii"}, "LASTCALLERS.", "LASTCALLERS.asc"},
        {&Callers, {"3", "--output=SHOWN", "--ascii"}, "SHOWN", "SHOWN.asc"},
        {&Callers, {"3", "--output=shown.v2/TODAY.ANS", "--ascii=plain.txt"}, "shown.v2/TODAY.ANS", "plain.txt"},
        {&Zirmal, {"3", "--ascii"}, "ZIRMAL.ANS", "ZIRMAL.ASC"},
        {&Zirbek, {"3", "--ascii", "--output=top.Ans"}, "top.Ans", "top.Asc"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.companion);
        TempDir dir;
        writeSampleBoard(dir);
        // The dot in the directory's name must not be taken for the start of the bulletin's
        // extension.
        mkdir(dir.file("shown.v2").c_str(), 0755);
        testsupport::RunResult result = runProgram(*c.program, dir, c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        std::string bulletin = testsupport::readFile(dir.file(c.bulletin));
        EXPECT_EQ(testsupport::readFile(dir.file(c.companion)),
                  screentest::plainTextOf(screentest::playedScreen(bulletin)));
        // Guards the comparison above, which would prove little if the bulletin had come out
        // empty.
        EXPECT_FALSE(bulletin.empty());
    }
}

// The companion is a bulletin of its own: a link to it is followed and
// stays a link, and its permissions carry over.
TEST(AsciiCompanion, FollowsLinksAndKeepsItsPermissions) {
    TempDir dir;
    writeSampleBoard(dir);
    mkdir(dir.file("shown").c_str(), 0755);
    testsupport::writeFile(dir.file("shown/today.asc"), "old plain text\r\n");
    // Set with chmod so that the umask has no say in the mode the run must carry over.
    ASSERT_EQ(chmod(dir.file("shown/today.asc").c_str(), 0640), 0);
    ASSERT_EQ(symlink("shown/today.asc", dir.file("TODAY.asc").c_str()), 0);
    testsupport::RunResult result = runProgram(Callers, dir, {"3", "TODAY", "--ascii"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("shown/today.asc")),
              screentest::plainTextOf(screentest::playedScreen(testsupport::readFile(dir.file("TODAY.ans")))));
    struct stat status;
    // lstat looks at the link itself and stat, further down, at the file behind it; stat on
    // TODAY.asc would follow the link and could not show that it is still one.
    ASSERT_EQ(lstat(dir.file("TODAY.asc").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat(dir.file("shown/today.asc").c_str(), &status), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits to compare.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Temporary files have names that start with a dot, such as .bulletin. and a suffix, so one
    // left beside the link or beside its target shows up here.
    for (const std::string& place : {dir.path, dir.file("shown")})
        for (const std::string& name : testsupport::directoryEntries(place)) EXPECT_NE(name[0], '.') << name;
}

TEST(AsciiCompanion, IsReplacedWithTheBulletinOrNotAtAll) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        // A run that fails keeps both old files and leaves no temporary one.
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
        testsupport::writeFile(dir.file("plain.txt"), "old plain text\r\n");
        // Ten bytes are too few for BBS.DAT, so the run ends with 100 after both old files are in
        // place.
        testsupport::writeFile(dir.file("BBS.DAT"), std::string(10, 0));
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--ascii=plain.txt"}));
        EXPECT_EQ(result.exitCode, 100);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);

        // A break just before the renames keeps both as well.
        writeSampleBoard(dir);
        // The board is whole again, so the earlier snapshot with its short BBS.DAT no longer fits.
        before = testsupport::snapshotDirectory(dir.path);
        // Signal 2, SIGINT, is sent at the second fsync. With two files to write, a break there
        // must not leave one new and the other old, and Ctrl-C ends the run with 255.
        result = runProgram(program, dir, with(program.count, {"--ascii=plain.txt"}),
                            [](testsupport::RunOptions& options) { options.faults = "fsync:*:2:signal:2"; });
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);

        // A companion that would replace a data file, or the bulletin itself
        // through a link, is refused like a read-only file.
        ASSERT_EQ(symlink("same", dir.file("link-to-same").c_str()), 0);
        testsupport::writeFile(dir.file("same"), OldBulletin);
        before = testsupport::snapshotDirectory(dir.path);
        // The first two names hit data files, one of them in another case. The last two give one
        // file under two names, with the link on either side, and the last does it with --html. A
        // refusal changes nothing, so one snapshot serves the whole loop.
        for (const std::vector<std::string>& refused :
             std::vector<std::vector<std::string>>{{"--ascii=USERS.DAT"},
                                                   {"--ascii=bbs.dat"},
                                                   {"--output=same", "--ascii=link-to-same"},
                                                   {"--output=link-to-same", "--html=same"}}) {
            SCOPED_TRACE(refused.back());
            result = runProgram(program, dir, with(program.count, refused));
            EXPECT_EQ(result.exitCode, 5);
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

}  // namespace
