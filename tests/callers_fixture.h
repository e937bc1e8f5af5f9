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

}  // namespace callerstest
