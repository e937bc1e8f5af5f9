#include "toplist/bulletin_lines.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string_view>

#include "bbsdata/numbers.h"
#include "bbsdata/text.h"

namespace toplist {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t FrameInnerWidth = 76;
constexpr std::size_t RankWidth = 2;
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

// Keeps the first characters of a text, as many as `into` holds.
std::uint8_t keepText(std::string_view text, std::span<char> into) {
    std::string_view kept = text.substr(0, into.size());
    std::copy(kept.begin(), kept.end(), into.begin());
    return static_cast<std::uint8_t>(kept.size());
}

std::string megabytes(std::int64_t bytes) {
    return bbsdata::integerAtWidth(bytes / BytesPerMegabyte, MegabyteWidth);
}

}  // namespace

void appendByteCount(std::string& line, std::int32_t value) {
    // The decimal text right-aligned in ten characters, or its first ten.
    std::array<char, 11> text;  // as many as the most negative value has
    char* end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    auto length = static_cast<std::size_t>(end - text.data());
    std::array<char, 10> digits;
    digits.fill(' ');
    std::size_t shown = std::min(length, digits.size());
    std::copy_n(text.begin(), shown, digits.end() - static_cast<std::ptrdiff_t>(shown));
    auto separator = [value](std::int32_t above) { return value > above ? ',' : ' '; };
    const char field[] = {digits[0], separator(999999999), digits[1], digits[2], digits[3], separator(999999),
                          digits[4], digits[5],            digits[6], separator(999),     digits[7], digits[8],
                          digits[9]};
    line.append(field, sizeof field);
}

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
    ranked.nameLength = keepText(bbsdata::readTextView(user, bbsdata::user::Name), ranked.name);
    ranked.cityLength = keepText(bbsdata::readTextView(user, bbsdata::user::City), ranked.city);
    ranked.rankingBytes = bbsdata::readI32(user, variant.rankingField);
    ranked.otherBytes = bbsdata::readI32(user, variant.otherField);
    return ranked;
}

void appendRankLine(std::string& lines, std::uint32_t rank, const RankedUser& user) {
    using namespace std::string_view_literals;
    lines += " \x1b[37;47m\xB1\x1b[34m"sv;
    bbsdata::appendIntegerAtWidth(lines, rank, RankWidth);
    lines += "\x1b[0;30;47m. \x1b[31m"sv;
    // A text of a user record may hold bytes that would steer the caller's
    // terminal; they are shown as blanks.
    bbsdata::appendShownText(lines, std::string_view(user.name.data(), user.nameLength), NameWidth);
    lines += " \x1b[35m"sv;
    bbsdata::appendShownText(lines, std::string_view(user.city.data(), user.cityLength), CityWidth);
    lines += " \x1b[34m"sv;
    appendByteCount(lines, user.rankingBytes);
    lines += ' ';
    appendByteCount(lines, user.otherBytes);
    lines += "\x1b[37;40m\xDB\x1b[1;30m\xDB"sv;
    lines += LineEnd;
}

TransferTotals sumTransferTotals(bbsdata::RecordFile& users) {
    bbsdata::reopen(users);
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
    std::string today = " \x1b[47m\xB0 \x1b[37mM\xEEGz UpL\xED\x92" "d\xEE" "D T\xED" "D\x92Y \x1b[30m[\x1b[33m";
    today += megabytes(stats.uploadBytesToday);
    today += "\x1b[0;30;47m] \x1b[1;37mM\xEEGz D\xEDWnL\xED\x92" "d\xEE" "d T\xED" "D\x92Y \x1b[30m[\x1b[33m";
    today += megabytes(stats.downloadBytesToday);
    today += "\x1b[1;30m]     \x1b[37mQuillmar   \x1b[30;40m\xDB";
    return footer + line(today);
}

std::string footerFromTotals(const TransferTotals& totals) {
    std::string all = " \x1b[47m\xB1 \x1b[37mT\xEDT\x92L M\xEEGz UpL\xED\x92" "d\xEE" "D \x1b[0;30;47m[\x1b[1;33m";
    all += megabytes(totals.uploadBytes);
    all += "\x1b[0;30;47m] \x1b[1;37mT\xEDT\x92L M\xEEGz D\xEDWnL\xED\x92" "d\xEE" "d \x1b[30m[\x1b[33m";
    all += megabytes(totals.downloadBytes);
    all += "\x1b[1;30m]      \x1b[37mWarez!    \x1b[30;40m\xDB";
    std::string footer = line(all);
    footer += frameLine(" \x1b[47m\xB2", LowerHalfBlock, "\x1b[40m\xDB");
    footer += line("\x1b[0m");
    return footer;
}

void writeFooter(bbsdata::Bulletin& bulletin, bbsdata::RecordFile& bbsStats, bbsdata::RecordFile& users) {
    bbsdata::BbsStatsRecord stats;
    bbsdata::read(bbsStats, stats);
    bbsdata::writeBulletin(bulletin, footerBeforeTotals(stats));
    TransferTotals totals = sumTransferTotals(users);
    bbsdata::writeBulletin(bulletin, footerFromTotals(totals));
}

}  // namespace toplist
