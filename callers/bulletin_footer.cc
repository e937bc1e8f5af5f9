/*
 * Builds the end of the bulletin as two strings of ANSI text and writes them on either side of a
 * pass over the user records. The text that needs only the stats record goes out first; the totals
 * are then summed from that record and the users, and the second string is made from them. The
 * walk's pass is handed in so that reading can go on from it.
 */
#include "callers/bulletin_footer.h"

#include "callers/bulletin_header.h"
#include "text/numbers.h"

namespace callers {
namespace {

// Today's row and the total row share this width and the same label lengths, so their brackets
// line up as long as the values fit.
constexpr std::size_t FigureWidth = 5;

std::string figure(std::int64_t value) { return text::integerAtWidth(value, FigureWidth); }

}  // namespace

std::string footerBeforeTotals(const bbsdata::BbsStatsRecord& stats) {
    std::string footer(Separator);
    footer += " \x1b[0;1mD\x1b[0mOWN\x1b[0;1;30mLOAD  \x1b[0;1mU\x1b[0mPLO\x1b[0;1;30mAD  \x1b[0;1mW\x1b[0mANT"
              "\x1b[0;1;30mED \x1b[0;1mC\x1b[s";
    footer += "\r\n";
    // The cursor saved before the line break is restored here, so the break splits the bytes while
    // the legend goes on in the same screen row.
    footer += "\x1b[u\x1b[0mHA\x1b[0;1;30mT  \x1b[0;1mR\x1b[0mEA\x1b[0;1;30mD M\x1b[0mS\x1b[0;1;30mG  \x1b[0;1mP"
              "\x1b[0mOS";
    footer += "\x1b[0;1;30mT M\x1b[0mS\x1b[0;1;30mG  \x1b[0;1mL\x1b[0mOS\x1b[0;1;30mT CA\x1b[0mRR\x1b[0;1;30mIER  "
              "\x1b[0;1mH\x1b[0mAC\x1b[0;1;30mK P";
    footer += "A\x1b[0mSSWO\x1b[0;1;30mRD";
    footer += "\r\n";
    footer += Separator;
    footer += "   \x1b[0;1mToDaY:  CaLLS: \x1b[0;1;33m[\x1b[0;1m";
    footer += figure(stats.callsToday);
    footer += "\x1b[0;1;33m]  \x1b[0;1mUPLoaDS: \x1b[0;1;33m[\x1b[0;1m";
    // Whole thousands, the rest dropped: 1,999 bytes show as 1.
    footer += figure(stats.uploadBytesToday / 1000);
    footer += "\x1b[0;1;33m] \x1b[0;1;30mKB  \x1b[0;1mDoWNLoaDS\x1b[s";
    footer += "\r\n";
    footer += "\x1b[u: \x1b[0;1;33m[\x1b[0;1m";
    footer += figure(stats.downloadBytesToday / 1000);
    footer += "\x1b[0;1;33m] \x1b[0;1;30mKB  \x1b[0;1m:ToDaY";
    footer += "\r\n";
    return footer;
}

AllTimeTotals sumAllTimeTotals(const bbsdata::BbsStatsRecord& stats, bbsdata::RecordFile& users,
                               const UsersPass& walked) {
    UsersPass pass = reopenGoingOnAfter(users, walked);
    while (!bbsdata::atEnd(users)) readUser(users, pass);
    // Summed in 64 bits: a busy board's totals must not wrap to negative.
    AllTimeTotals totals;
    // Today's bytes are cut to whole megabytes before the users' sum is added: 2,900,000 gives
    // 2900, then 2, and the remaining 900,000 bytes count nowhere.
    totals.uploadMegabytes = stats.uploadBytesToday / 1000 / 1000 + pass.megabytes.uploaded;
    totals.downloadMegabytes = stats.downloadBytesToday / 1000 / 1000 + pass.megabytes.downloaded;
    return totals;
}

std::string footerFromTotals(const bbsdata::BbsStatsRecord& stats, const AllTimeTotals& totals) {
    std::string footer = "   ToTaL:  CaLLS: \x1b[0;1;33m[\x1b[0;1m";
    footer += figure(stats.totalCalls);
    footer += "\x1b[0;1;33m]  \x1b[0;1mUPLoaDS: \x1b[0;1;33m[\x1b[0;1m";
    footer += figure(totals.uploadMegabytes);
    footer += "\x1b[0;1;33m] \x1b[0;1;30mMB  \x1b[0;1mDoWNLoaDS";
    footer += ": \x1b[0;1;33m[\x1b[0;1m";
    footer += figure(totals.downloadMegabytes);
    footer += "\x1b[0;1;33m] \x1b[0;1;30mMB  \x1b[0;1m:ToTal";
    footer += "\r\n";
    footer += "\x1b[0;1;30m";
    footer += Separator;
    // The literal is broken after \xEE because a hex escape takes in every hex digit that follows,
    // and D is one.
    footer += "\x1b[12C\x1b[0;1mCoD\xEE"
              "D BY VELKo/QUiLLMAR\x1b[6CANSi BY -MoRVAH-/TESSiRo\x1b[0m";
    footer += "\r\n";
    footer += "\x1b[37m\x01";
    return footer;
}

void writeBulletinFooter(const bbsdata::BbsStatsRecord& stats, bbsdata::RecordFile& users, const UsersPass& walked,
                         bulletin::Bulletin& bulletin) {
    bulletin::writeBulletin(bulletin, footerBeforeTotals(stats));
    AllTimeTotals totals = sumAllTimeTotals(stats, users, walked);
    bulletin::writeBulletin(bulletin, footerFromTotals(stats, totals));
}

}  // namespace callers
