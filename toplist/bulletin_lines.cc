#include "toplist/bulletin_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "bbsdata/stored_text.h"
#include "text/numbers.h"

namespace toplist {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t FrameInnerWidth = 76;
constexpr std::size_t RankWidth = 2;
constexpr std::size_t ByteCountWidth = 13;
constexpr std::size_t MegabyteWidth = 6;
constexpr std::int64_t BytesPerMegabyte = 1000000;

// CP437 cells of the frame.
constexpr char UpperHalfBlock = '\xDF';
constexpr char LowerHalfBlock = '\xDC';
constexpr char HorizontalRule = '\xC4';

std::string line(std::string_view text) { return std::string(text).append(LineEnd); }

// A frame line: its left edge, 76 equal cells, its right edge.
std::string frameLine(std::string_view left, char cell, std::string_view right) {
    std::string text(left);
    text.append(FrameInnerWidth, cell);
    text.append(right);
    return line(text);
}

std::string megabytes(std::int64_t bytes) { return text::integerAtWidth(bytes / BytesPerMegabyte, MegabyteWidth); }

}  // namespace

namespace {

// The places of the ten digit characters in the thirteen of a byte count,
// from the last; the three between them are the separators.
constexpr std::array<std::size_t, 10> DigitPlaces = {12, 11, 10, 8, 7, 6, 4, 3, 2, 0};

// The decimal text of a negative value, right-aligned in ten characters or
// cut to its first ten, in the digit places.
void writeNegativeDigits(char* field, std::int32_t value) {
    std::array<char, 11> text;  // as many as the most negative value has
    char* end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    auto length = static_cast<std::size_t>(end - text.data());
    std::size_t shown = std::min<std::size_t>(length, DigitPlaces.size());
    for (std::size_t place = 0; place < shown; ++place) field[DigitPlaces[shown - 1 - place]] = text[place];
}

// Thirteen characters at `field`; the rank lines of a big board make
// millions of them.
void writeByteCount(char* field, std::int32_t value) {
    std::memset(field, ' ', ByteCountWidth);
    field[9] = value > 999 ? ',' : ' ';
    field[5] = value > 999999 ? ',' : ' ';
    field[1] = value > 999999999 ? ',' : ' ';
    if (value < 0) {
        writeNegativeDigits(field, value);
        return;
    }
    auto rest = static_cast<std::uint32_t>(value);
    std::size_t place = 0;
    do {
        field[DigitPlaces[place++]] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
}

// A whole rank line for ranks of one width, with blanks where the rank, the
// name, the city and the byte counts go: a line is one copy and a few
// fields written into it.
struct RankLineTemplate {
    static constexpr std::string_view BeforeRank = " \x1b[37;47m\xB1\x1b[34m";
    static constexpr std::string_view BeforeName = "\x1b[0;30;47m. \x1b[31m";
    static constexpr std::string_view BeforeCity = " \x1b[35m";
    static constexpr std::string_view BeforeCounts = " \x1b[34m";
    static constexpr std::string_view End = "\x1b[37;40m\xDB\x1b[1;30m\xDB\r\n";

    std::size_t rankWidth = 0;
    std::size_t name = 0, city = 0, firstCount = 0, secondCount = 0;
    std::string bytes;

    explicit RankLineTemplate(std::size_t width) : rankWidth(width) {
        bytes.append(BeforeRank).append(width, ' ').append(BeforeName);
        name = bytes.size();
        bytes.append(NameWidth, ' ').append(BeforeCity);
        city = bytes.size();
        bytes.append(CityWidth, ' ').append(BeforeCounts);
        firstCount = bytes.size();
        bytes.append(ByteCountWidth, ' ').append(" ");
        secondCount = bytes.size();
        bytes.append(ByteCountWidth, ' ').append(End);
    }
};

// As many digits as a 32-bit rank can have, and never fewer than two: a rank
// is right-aligned in two columns and never cut.
constexpr std::size_t MostRankDigits = 10;

std::size_t digitCount(std::uint32_t value) {
    std::size_t count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

const RankLineTemplate& rankLineTemplate(std::uint32_t rank) {
    static const std::vector<RankLineTemplate> templates = [] {
        std::vector<RankLineTemplate> all;
        for (std::size_t digits = 1; digits <= MostRankDigits; ++digits) all.emplace_back(std::max(digits, RankWidth));
        return all;
    }();
    return templates[digitCount(rank) - 1];
}

// The rank's digits, from the last, ending at `end`.
void writeRankDigits(char* end, std::uint32_t rank) {
    do {
        *--end = static_cast<char>('0' + rank % 10);
        rank /= 10;
    } while (rank != 0);
}

}  // namespace

std::string bulletinOpening(const TopListVariant& variant) {
    std::string opening = line("\x1b[40m\x1b[2J\x1b[1;30;40m");
    opening += line("");
    opening += frameLine(" \x1b[37m\xDB\x1b[47m", UpperHalfBlock, "\x1b[30;40m\xDB");
    opening += line(variant.columnTitleRow);
    opening += frameLine(" \x1b[37m\xDB\x1b[0;30;47m", HorizontalRule, "\x1b[1;40m\xDB");
    return opening;
}

RankedUser rankedUserOf(const TopListVariant& variant, bbsdata::RecordBytes user) {
    RankedUser ranked;
    bbsdata::writeShownText(ranked.name, bbsdata::readTextView(user, bbsdata::user::Name));
    bbsdata::writeShownText(ranked.city, bbsdata::readTextView(user, bbsdata::user::City));
    ranked.rankingBytes = bbsdata::readI32(user, variant.rankingField);
    ranked.otherBytes = bbsdata::readI32(user, variant.otherField);
    return ranked;
}

void appendRankLine(std::string& lines, std::uint32_t rank, const RankedUser& user) {
    const RankLineTemplate& line = rankLineTemplate(rank);
    std::size_t at = lines.size();
    lines += line.bytes;
    char* written = lines.data() + at;
    writeRankDigits(written + RankLineTemplate::BeforeRank.size() + line.rankWidth, rank);
    std::memcpy(written + line.name, user.name.data(), NameWidth);
    std::memcpy(written + line.city, user.city.data(), CityWidth);
    writeByteCount(written + line.firstCount, user.rankingBytes);
    writeByteCount(written + line.secondCount, user.otherBytes);
}

TransferTotals sumTransferTotals(bbsdata::RecordFile& users) {
    TransferTotals totals;
    while (!bbsdata::atEnd(users)) {
        bbsdata::RecordBytes user = bbsdata::readRecord(users);
        totals.uploadBytes += bbsdata::readI32(user, bbsdata::user::UploadBytes);
        totals.downloadBytes += bbsdata::readI32(user, bbsdata::user::DownloadBytes);
    }
    return totals;
}

std::string footerBeforeTotals(const bbsdata::BbsStatsRecord& stats) {
    std::string footer = frameLine(" \x1b[37;47m\xB0\x1b[0;30;47m", HorizontalRule, "\x1b[1;40m\xDB");
    std::string today = " \x1b[47m\xB0 \x1b[37mM\xEEGz UpL\xED\x92"
                        "d\xEE"
                        "D T\xED"
                        "D\x92Y \x1b[30m[\x1b[33m";
    today += megabytes(stats.uploadBytesToday);
    today += "\x1b[0;30;47m] \x1b[1;37mM\xEEGz D\xEDWnL\xED\x92"
             "d\xEE"
             "d T\xED"
             "D\x92Y \x1b[30m[\x1b[33m";
    today += megabytes(stats.downloadBytesToday);
    today += "\x1b[1;30m]     \x1b[37mQuillmar   \x1b[30;40m\xDB";
    return footer + line(today);
}

std::string footerFromTotals(const TransferTotals& totals) {
    std::string all = " \x1b[47m\xB1 \x1b[37mT\xEDT\x92L M\xEEGz UpL\xED\x92"
                      "d\xEE"
                      "D \x1b[0;30;47m[\x1b[1;33m";
    all += megabytes(totals.uploadBytes);
    all += "\x1b[0;30;47m] \x1b[1;37mT\xEDT\x92L M\xEEGz D\xEDWnL\xED\x92"
           "d\xEE"
           "d \x1b[30m[\x1b[33m";
    all += megabytes(totals.downloadBytes);
    all += "\x1b[1;30m]      \x1b[37mWarez!    \x1b[30;40m\xDB";
    std::string footer = line(all);
    footer += frameLine(" \x1b[47m\xB2", LowerHalfBlock, "\x1b[40m\xDB");
    footer += line("\x1b[0m");
    return footer;
}

}  // namespace toplist
