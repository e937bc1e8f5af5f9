/*
 * Builds the exact bytes a bulletin must hold, and the lines of the console screens, for tests to
 * compare with real output. expectedBulletin joins the opening, one line for each rank given and
 * the footer; these translate their literal pieces through cp437 and pad names and numbers to
 * their columns. Text that does not fit, or a glyph without a known byte, throws, so a mistake in
 * an expectation is not taken for a program's error. The numbered users and ranks are made as a
 * matching pair: one is the input file, the other the lines it must lead to.
 */
#include "tests/toplist_expected.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "tests/test_support.h"

namespace toplisttest {
namespace {

// The glyphs of the tables and their CP437 bytes.
constexpr std::pair<std::string_view, char> Glyphs[] = {
    {"␛", '\x1b'}, {"■", '\xFE'}, {"ß", '\xE1'}, {"█", '\xDB'}, {"▀", '\xDF'}, {"▄", '\xDC'}, {"░", '\xB0'},
    {"▒", '\xB1'}, {"▓", '\xB2'}, {"─", '\xC4'}, {"Æ", '\x92'}, {"ε", '\xEE'}, {"φ", '\xED'}, {"σ", '\xE5'},
};

std::string times(int count, std::string_view notation) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += cp437(notation);
    return bytes;
}

// The width counts bytes, so the text must already have one byte per character. Without the throw
// the unsigned subtraction would wrap; callers cut long names themselves.
std::string filled(const std::string& text, std::size_t width) {
    if (text.size() > width) throw std::invalid_argument("shown text wider than its column: " + text);
    return text + std::string(width - text.size(), ' ');
}

// The width is a minimum: in a width of 2, rank 7 gives " 7" and rank 100 gives "100", which makes
// its line one character longer.
std::string rightAligned(std::int64_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(value));
    return text;
}

// Set up during program start, so functions that use it must not be called while globals of
// another source file are being initialised.
const std::string CrLf = "\r\n";

}  // namespace

std::string cp437(std::string_view notation) {
    std::string bytes;
    std::size_t at = 0;
    while (at < notation.size()) {
        // Plain char may be signed, and UTF-8 lead bytes would then be negative and pass for ASCII
        // without the cast.
        if (static_cast<unsigned char>(notation[at]) < 0x80) {
            bytes += notation[at++];
            continue;
        }
        bool known = false;
        // No UTF-8 character is the beginning of another, so the order of the table does not
        // matter. The position moves by the glyph's length in the notation, three bytes for ␛,
        // while one byte is added.
        for (const auto& [glyph, byte] : Glyphs) {
            if (notation.substr(at, glyph.size()) == glyph) {
                bytes += byte;
                at += glyph.size();
                known = true;
                break;
            }
        }
        if (!known) throw std::invalid_argument("no CP437 byte for the glyph at " + std::string(notation.substr(at)));
    }
    return bytes;
}

std::string expectedOpening(const Program& program) {
    // The titles are not the same words swapped: "DφWn" has φ in one and σ in the other, and the
    // gaps differ, so both are written out.
    std::string titles =
        program.ranksUploads
            ? " ␛[37m█␛[47m ␛[30m#  HÆNDLε              LOcÆTiOn                      ßYtEsUP     ßYtEsDφWn ␛[40m█"
            : " ␛[37m█␛[47m ␛[30m#  HÆNDLε              LOcÆTiOn                    ßYtEsDσWn       ßYtEsUp ␛[40m█";
    return cp437("␛[40m␛[2J␛[1;30;40m") + CrLf + CrLf + cp437(" ␛[37m█␛[47m") + times(76, "▀") + cp437("␛[30;40m█") +
           CrLf + cp437(titles) + CrLf + cp437(" ␛[37m█␛[0;30;47m") + times(76, "─") + cp437("␛[1;40m█") + CrLf;
}

std::string expectedRankLine(int rank, const ShownRank& shown) {
    // After the leading blank a rank below 100 makes 78 characters, as wide as the bars of 76
    // between two frame blocks. The byte columns are added unchecked and must come as full
    // 13-character fields.
    return cp437(" ␛[37;47m▒␛[34m") + rightAligned(rank, 2) + cp437("␛[0;30;47m. ␛[31m") + filled(shown.name, 19) +
           cp437(" ␛[35m") + filled(shown.city, 23) + cp437(" ␛[34m") + shown.firstColumn + " " + shown.secondColumn +
           cp437("␛[37;40m█␛[1;30m█") + CrLf;
}

std::string expectedFooter(const ShownFooter& footer) {
    // Megabytes take at least six characters. The closing words have eight and six, so the blanks
    // around them are 5 and 3 in one line, 6 and 4 in the next, to bring both to 78.
    return cp437(" ␛[37;47m░␛[0;30;47m") + times(76, "─") + cp437("␛[1;40m█") + CrLf +
           cp437(" ␛[47m░ ␛[37mMεGz UpLφÆdεD TφDÆY ␛[30m[␛[33m") + rightAligned(footer.uploadMegabytesToday, 6) +
           cp437("␛[0;30;47m] ␛[1;37mMεGz DφWnLφÆdεd TφDÆY ␛[30m[␛[33m") +
           rightAligned(footer.downloadMegabytesToday, 6) + cp437("␛[1;30m]     ␛[37m") + "Quillmar" +
           cp437("   ␛[30;40m█") + CrLf + cp437(" ␛[47m▒ ␛[37mTφTÆL MεGz UpLφÆdεD ␛[0;30;47m[␛[1;33m") +
           rightAligned(footer.uploadMegabytesTotal, 6) +
           cp437("␛[0;30;47m] ␛[1;37mTφTÆL MεGz DφWnLφÆdεd ␛[30m[␛[33m") +
           rightAligned(footer.downloadMegabytesTotal, 6) + cp437("␛[1;30m]      ␛[37m") + "Warez!" +
           cp437("    ␛[30;40m█") + CrLf + cp437(" ␛[47m▓") + times(76, "▄") + cp437("␛[40m█") + CrLf + cp437("␛[0m") +
           CrLf;
}

std::string expectedBulletin(const Program& program, const std::vector<ShownRank>& ranks, const ShownFooter& footer) {
    std::string bulletin = expectedOpening(program);
    // The rank is the position in the list plus one, so the ranks must come in their final order.
    for (std::size_t i = 0; i < ranks.size(); ++i) bulletin += expectedRankLine(static_cast<int>(i + 1), ranks[i]);
    return bulletin + expectedFooter(footer);
}

std::string smallByteField(std::int32_t value) {
    if (value < 0 || value > 999) throw std::invalid_argument("not a small byte count");
    return rightAligned(value, 13);
}

namespace {

std::string numbered(const char* word, int number) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %03d", word, number);
    return text;
}

}  // namespace

std::string numberedUsers(int count) {
    std::vector<recordwriter::User> users;
    for (int number = 1; number <= count; ++number)
        users.push_back({numbered("User", number), numbered("Town", number), number, number});
    return testsupport::users(users);
}

std::vector<ShownRank> numberedRanks(int userCount, int rankCount) {
    std::vector<ShownRank> ranks;
    // Counts down from the last user: 101 users and 3 ranks give 101, 100, 99. rankCount must not
    // exceed userCount, or the list would go on to a user 0 that the file does not have.
    for (int number = userCount; number > userCount - rankCount; --number)
        ranks.push_back(
            {numbered("User", number), numbered("Town", number), smallByteField(number), smallByteField(number)});
    return ranks;
}

std::string consoleLog(const std::vector<std::string>& lines) {
    std::string log;
    for (const std::string& line : lines) log += line + "\n";
    return log;
}

std::vector<std::string> startScreen(const Program& program) {
    std::string title = program.ranksUploads ? "Top Uploaders " : "Top Downloaders ";
    // The ß stays UTF-8 here and does not go through cp437, which is for the bulletin's bytes.
    return {
        title + "0.01ß for PC Express v1.0+   [Release: 94-04-16]",
        "Coded by Velko/Quillmar.   Rebuilt for Linux and Windows - no DOS box needed.",
        std::string(77, '-'),
    };
}

std::vector<std::string> usageScreen() {
    // The log drops the blank that ends "Usage: ".
    return {
        "",
        "Top Uploaders for Pc Express v1.0+",
        "",
        std::string(34, '-'),
        "Usage:",
        "ZIRMAL.EXE <Uploaders> <Header text>",
        "",
        "Example:",
        "ZIRMAL.EXE 10 BEST_UPLOADERS!",
        "",
        "Both Parameters are OPTIONAL.",
        std::string(35, '-'),
    };
}

}  // namespace toplisttest
