#include "toplist/run.h"

#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/record_file.h"
#include "bulletin/bulletin.h"
#include "ending/program_end.h"
#include "ending/user_break.h"
#include "platform/files.h"
#include "platform/process.h"
#include "program/run_steps.h"
#include "text/numbers.h"
#include "toplist/bulletin_lines.h"
#include "toplist/ranking.h"
#include "watch/watch.h"

namespace toplist {
namespace {

constexpr std::string_view VersionText = "0.01\xE1";
constexpr std::string_view ReleaseText = " for PC Express v1.0+   [Release: 94-04-16]";
// The credits fill the 77 columns of the rule beneath them.
constexpr std::string_view CreditsLine =
    "Coded by Velko/Quillmar.   Rebuilt for Linux and Windows - no DOS box needed.";
static_assert(CreditsLine.size() == 77);
constexpr std::size_t StartRuleWidth = 77;

constexpr std::size_t RankLinesWrittenAtOnce = 256 * 1024;

constexpr std::string_view UsersFileName = "Users.dat";
constexpr std::string_view BbsStatsFileName = "BBS.dat";

struct TopListRun {
    bbsdata::RecordFile users;
    bbsdata::RecordFile bbsStats;
    bulletin::Bulletin bulletin;
    KeysPass keys;
    options::ExclusionList excluded;
};

using program::writeLine;

// The same in both programs: it names the uploads program only.
[[noreturn]] void showUsageScreen() {
    ending::consoleClear();
    writeLine("");
    writeLine("Top Uploaders for Pc Express v1.0+");
    writeLine("");
    writeLine(std::string(34, '-'));
    writeLine("Usage: ");
    writeLine("ZIRMAL.EXE <Uploaders> <Header text>");
    writeLine("");
    writeLine("Example:");
    writeLine("ZIRMAL.EXE 10 BEST_UPLOADERS!");
    writeLine("");
    writeLine("Both Parameters are OPTIONAL.");
    writeLine(std::string(35, '-'));
    ending::endProgram(platform::ExitSuccess);
}

void showStartScreen(const TopListVariant& variant) {
    ending::consoleClear();
    writeLine(std::string(variant.title) + std::string(VersionText) + std::string(ReleaseText));
    writeLine(CreditsLine);
    writeLine(std::string(StartRuleWidth, '-'));
}

// The data files are found whatever the case of their names; a name that
// finds nothing is opened as it is, so that the open fails.
void openDataFile(bbsdata::RecordFile& records, std::string_view name, std::string_view shownName,
                  std::size_t recordSize, platform::DataFileAccess access, std::string_view errorLine) {
    std::string path = platform::findExistingFile(std::string(name));
    bool found = !path.empty();
    if (!found) path = name;
    if (platform::FileResult opened = bbsdata::open(records, path, recordSize, access); !opened) {
        writeLine(errorLine);
        if (!found)
            ending::endProgram(platform::ExitFailure, {},
                               std::string(shownName) + " not found in " + platform::currentDirectory() +
                                   ", where the program looks for it: cd to the board's directory first" +
                                   program::whatIsThereInsteadWords({std::string(name)}));
        ending::endProgram(platform::ExitFailure, {}, program::cannotOpenWords(path, opened, access));
    }
}

// How a run finds a data file, for a watch to look at it there.
std::string foundPath(std::string_view name) { return platform::findExistingFile(std::string(name)); }

// How many ranks the count asks for: none for an invalid count, which the
// run answers only once the users are sorted, as the DOS program converted
// it only then.
std::uint32_t ranksAskedFor(const text::ConvertedInteger& count) {
    if (!count.valid || count.value <= 0) return 0;
    return static_cast<std::uint32_t>(count.value);
}

// An invalid count ends the run with no console line, before the bulletin is
// complete.
void refuseInvalidCount(const text::ConvertedInteger& count, const std::string& argument) {
    if (count.outOfRange)
        ending::endProgram(platform::ExitFailure, {},
                           "COUNT must be -2147483648 to 2147483647 ($0 to $FFFFFFFF in hexadecimal), not " + argument);
    if (!count.valid)
        ending::endProgram(platform::ExitFailure, {},
                           "COUNT must be a number, decimal or hexadecimal after $, not " + argument);
}

// A line for each user ranked, never more than the count asked for; users
// left out take no rank.
void writeRankLines(TopListRun& run, const TopListVariant& variant) {
    RankedLines ranked = fetchRankedUsers(run.users, run.keys, variant);
    // The lines go to the bulletin many at a time, with no text of their own.
    std::string lines;
    ending::forEachTurn(run.keys.ranking.size(), [&](std::size_t at) {
        appendRankLine(lines, static_cast<std::uint32_t>(at + 1), lineOfRank(ranked, run.keys.ranking, at));
        if (lines.size() >= RankLinesWrittenAtOnce) {
            bulletin::writeBulletin(run.bulletin, lines);
            lines.clear();
        }
    });
    bulletin::writeBulletin(run.bulletin, lines);
}

// Reads the first record of BBS.DAT, then writes the whole footer, the
// totals summed over USERS.DAT as it stands after the today line.
void writeFooter(TopListRun& run) {
    bbsdata::BbsStatsRecord stats;
    bbsdata::read(run.bbsStats, stats);
    bulletin::writeBulletin(run.bulletin, footerBeforeTotals(stats));
    bulletin::writeBulletin(run.bulletin, footerFromTotals(allUsersTotals(run.users, run.keys)));
}

}  // namespace

void runTopList(const TopListVariant& variant, const std::vector<std::string>& words) {
    options::CommandLine line = options::takeCommandLine(variant.help, words);
    const std::vector<std::string>& arguments = line.arguments;
    // A second argument, the header text, is accepted: the bulletin has no
    // place for it.
    bulletin::BulletinNames bulletinNames = bulletin::bulletinNames(
        line.options.output.value_or(std::string(variant.bulletinName)), line.options, variant.pageTitle);
    bulletin::refuseNamesOfOneFile(variant.help.name, bulletinNames);
    if (line.options.watchMilliseconds)
        watch::watchAndRefresh({*line.options.watchMilliseconds,
                                line.wordsWithoutWatch,
                                line.options.exclusionFiles,
                                {UsersFileName, BbsStatsFileName},
                                foundPath});
    TopListRun run;
    program::readExclusionLists(line.options.exclusionFiles, run.excluded);
    if (arguments.empty()) showUsageScreen();
    showStartScreen(variant);
    writeLine("\xFE Reading files");

    platform::DataFileAccess access = line.options.dataFileAccess;
    openDataFile(run.users, UsersFileName, "USERS.DAT", bbsdata::UserRecordSize, access, "! Error scanning users.dat");
    openDataFile(run.bbsStats, BbsStatsFileName, "BBS.DAT", bbsdata::BbsStatsRecordSize, access,
                 "! Error scanning bbs.dat");
    bulletin::createBulletin(run.bulletin, bulletinNames, {&run.users, &run.bbsStats}, run.excluded);
    bulletin::writeBulletin(run.bulletin, bulletinOpening(variant));

    std::uint32_t userCount = countUsers(run.users);
    text::ConvertedInteger count = text::textToInteger(arguments[0]);
    run.keys = readRankKeys(run.users, userCount, variant, ranksAskedFor(count), run.excluded);
    writeLine("\xFE Sorting users");
    sortRanking(run.keys.ranking);
    writeLine("\xFE Creating ansi output");
    refuseInvalidCount(count, arguments[0]);

    writeRankLines(run, variant);
    writeFooter(run);

    writeLine("\xFE Closing Files");
    program::closeEverything(run.bulletin, {&run.users, &run.bbsStats}, run.excluded);
    ending::consoleEndLine();
    ending::consoleEndLine();
    ending::endProgram(platform::ExitSuccess);
}

}  // namespace toplist
