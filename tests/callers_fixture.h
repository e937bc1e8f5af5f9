// A board's data files for the end-to-end tests of callers, and the pieces of
// its console and bulletin that many tests compare.
#pragma once

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace callerstest {

using recordwriter::BbsStats;
using recordwriter::LastCall;
using recordwriter::User;

struct Board {
    std::vector<LastCall> calls;
    std::vector<User> users;
    BbsStats stats;
};

// Writes LASTCALL.DAT, USERS.DAT, CONFIG.CF0 and BBS.DAT into the directory.
void writeBoard(const std::string& directory, const Board& board);
void writeBoard(const testsupport::TempDir& dir, const Board& board);

LastCall remoteCall(const std::string& alias, const std::string& baud = "2400");
LastCall localCall(const std::string& alias);
// A board with `count` remote callers named Caller1 (oldest) to CallerN.
Board boardOfRemoteCallers(int count);

testsupport::RunResult runCallers(const testsupport::TempDir& dir, const std::vector<std::string>& arguments,
                                  const std::vector<std::pair<std::string, std::string>>& environment = {});

// The dotted line of 80 CP437 glyphs that parts the header's logo, its
// titles, the caller lines and the footer.
inline const std::string Separator = "\xC4\xC4\xFA\xC4\xC4\xFA\xC4\xC4\xC4\xFA\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xFA\xC4\xFA"
                                     "\xC4\xC4\xC4\xFA\xFA\xC4\xC4\xC4\xC4\xFA\xFA\xFA\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xFA"
                                     "\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
                                     "\xC4\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4";

// The console log as it stands after the named steps.
constexpr const char* StartScreenLog = "CALLERS v0.15\u00DF\nCode by Velko/Quillmar\n";
std::string progressLog(int filesProcessed);
std::string completeRunLog(int linesWritten);

// A bulletin cut at the end of its header and the start of its footer.
struct BulletinParts {
    bool wellFormed = false;
    std::string header;
    std::vector<std::string> callerLines;  // each with its CR LF
    std::string footer;
};
BulletinParts splitBulletin(const std::string& bulletin);

// Temporary files a run may have left beside the bulletin.
std::vector<std::string> leftoverTemporaryFiles(const testsupport::TempDir& dir);

// The pieces of a callers bulletin as the tests expect them, byte for byte.
inline const std::string Esc = "\x1b";

// The remark slots as a caller line writes them: "." for a dot, or a letter.
std::string slots(const std::string& marks);

inline const std::string NewMark = Esc + "[0;37m\xFA\xFA" + Esc + "[1;33mNEW" + Esc + "[0;37m\xFA\xFA";

// One caller line from the texts as they show: every field already cut or
// filled to its width by hand.
std::string expectedLine(const std::string& node, const std::string& time, const std::string& speed,
                         const std::string& alias, const std::string& city, const std::string& remarks,
                         const std::string& up, const std::string& down);

// A text as a column shows it: cut to its width or filled with blanks.
std::string padded(const std::string& text, std::size_t width);

// The footer's rows of today and of all time, and the lines around them.
std::string todayRow(const std::string& calls, const std::string& up, const std::string& down);
std::string totalRow(const std::string& calls, const std::string& up, const std::string& down);
inline const std::string Legend =
    Separator + " " + Esc + "[0;1mD" + Esc + "[0mOWN" + Esc + "[0;1;30mLOAD  " + Esc + "[0;1mU" + Esc + "[0mPLO" + Esc +
    "[0;1;30mAD  " + Esc + "[0;1mW" + Esc + "[0mANT" + Esc + "[0;1;30mED " + Esc + "[0;1mC" + Esc + "[s\r\n" + Esc +
    "[u" + Esc + "[0mHA" + Esc + "[0;1;30mT  " + Esc + "[0;1mR" + Esc + "[0mEA" + Esc + "[0;1;30mD M" + Esc + "[0mS" +
    Esc + "[0;1;30mG  " + Esc + "[0;1mP" + Esc + "[0mOS" + Esc + "[0;1;30mT M" + Esc + "[0mS" + Esc + "[0;1;30mG  " +
    Esc + "[0;1mL" + Esc + "[0mOS" + Esc + "[0;1;30mT CA" + Esc + "[0mRR" + Esc + "[0;1;30mIER  " + Esc + "[0;1mH" +
    Esc + "[0mAC" + Esc + "[0;1;30mK PA" + Esc + "[0mSSWO" + Esc + "[0;1;30mRD\r\n";

inline const std::string Credits = Esc + "[0;1;30m" + Separator + Esc + "[12C" + Esc +
                                   "[0;1mCoD\xEE"
                                   "D BY VELKo/QUiLLMAR" +
                                   Esc + "[6CANSi BY -MoRVAH-/TESSiRo" + Esc + "[0m\r\n" + Esc + "[37m\x01";

// A run of callers on a board, with its bulletin cut into its parts.
struct RunOfOne {
    testsupport::RunResult result;
    callerstest::BulletinParts parts;
};
RunOfOne runBoard(const Board& board, int count, const std::vector<std::pair<std::string, std::string>>& env = {});

LastCall remote(const std::string& alias);
LastCall local(const std::string& alias);

}  // namespace callerstest
