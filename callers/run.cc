/*
 * Makes the last-callers bulletin from four data files, from reading the command line to the exit.
 * runCallers settles the bulletin's names first, then fills one CallersRun that the later steps
 * share. openDataFile ends the program itself when a file is missing or cannot be opened, so the
 * steps after it can count on open files. Header, caller lines and footer are then written in that
 * order, and the pass over the users that the caller lines began is handed on to the footer.
 */
#include "callers/run.h"

#include <array>
#include <string_view>

#include "bbsdata/record_file.h"
#include "bbsdata/stored_text.h"
#include "bulletin/bulletin.h"
#include "callers/bulletin_footer.h"
#include "callers/bulletin_header.h"
#include "callers/caller_lines.h"
#include "callers/console_lines.h"
#include "callers/data_file_lookup.h"
#include "ending/program_end.h"
#include "ending/user_break.h"
#include "options/command_line.h"
#include "options/exclusions.h"
#include "platform/process.h"
#include "program/run_steps.h"
#include "text/numbers.h"
#include "watch/watch.h"

namespace callers {
namespace {

constexpr std::string_view VersionText = "v0.15\xE1";
constexpr std::string_view DefaultOutputName = "Vovazer.Ans";
constexpr std::string_view PageTitle = "Last callers";
// The extension counts towards the 12: a NAME of eight characters keeps all of .ans, while
// NIGHTCALL makes NIGHTCALL.an.
constexpr std::size_t OutputNameCapacity = 12;
// The help, the usage screen and the refusal in runCallers spell out 1 and 15 in their own words,
// so a changed bound has to be changed there too.
constexpr int MinCallerCount = 1;
constexpr int MaxCallerCount = 15;

constexpr options::ProgramHelp Help = {
    ProgramName,
    options::Programs::Bulletins,
    "COUNT [NAME]",
    "Writes the last-callers bulletin of an EVL 0.80+ BBS from its LASTCALL.DAT,\n"
    "USERS.DAT, CONFIG.CF0 and BBS.DAT, found in the current directory, then in\n"
    "the directories of PATH, then in those of EVL.",
    "  COUNT   how many callers to list, 1 to 15: decimal, or hexadecimal after $\n"
    "  NAME    the bulletin's name without extension: .ans is appended and the\n"
    "          name cut to 12 characters (without it: Vovazer.Ans)\n",
};

// One data file of the chain: how it is looked up and opened, and what the console says of it.
struct DataFileRow {
    std::string_view name;
    std::string_view shownName;  // in the words of a failure
    std::size_t recordSize;
    std::string_view notFoundText;
    std::string_view foundText;
};

// The opening chain, in the order the files are looked up and opened.
constexpr std::array<DataFileRow, 4> OpeningChain = {{
    {"LASTCALL.DAT", "LASTCALL.DAT", bbsdata::LastCallRecordSize, "] Can't Find Lastcall.dat ",
     "] Processing Lastcaller data!"},
    {"users.dat", "USERS.DAT", bbsdata::UserRecordSize, "] Can't Find USERS.DAT! ", "] Processing Users.dat!"},
    {"CONFIG.CF0", "CONFIG.CF0", bbsdata::ConfigRecordSize, "] Can't Find Config.Cf0", "] Processing Config.Cf0!"},
    {"BBS.DAT", "BBS.DAT", bbsdata::BbsStatsRecordSize, "] Can't Find Bbs.dat ", "] Processing BBS data!"},
}};

// What the steps of one run share, filled in order: names, exclusions and access mode before the
// opening chain, which needs them, then the files and the bulletin, and stats last.
struct CallersRun {
    int callerCount = 0;
    bulletin::BulletinNames bulletinNames;
    platform::DataFileAccess dataFileAccess = platform::DataFileAccess::ReadWrite;
    options::ExclusionList excluded;
    bbsdata::RecordFile lastCalls;
    bbsdata::RecordFile users;
    bbsdata::RecordFile config;
    bbsdata::RecordFile bbsStats;
    bulletin::Bulletin bulletin;
    bbsdata::BbsStatsRecord stats;
};

using program::writeLine;

// Reached only when no argument is given; this counts as a success, and no data file has been
// opened by then.
[[noreturn]] void showUsageScreen() {
    constexpr std::string_view Rule = "---------------------------------------------------";
    setColour(text::PcColour::Blue);
    writeLine("");
    writeLine(Rule);
    writeLine("");
    setColour(text::PcColour::Cyan);
    writeLine(std::string("CALLERS ") + std::string(VersionText) + " for EVL 0.80+ ");
    writeLine("");
    writeLine("Usage:");
    writeLine("Vovazer.exe <Users> <output>");
    writeLine("");
    writeLine("<Users>  Must be specified!  between 1-15!");
    writeLine("");
    writeLine("<Output>  Optional. Filename WITHOUT extension!");
    writeLine("");
    setColour(text::PcColour::Blue);
    writeLine(Rule);
    writeLine("Rebuilt for Linux and Windows, no DOS box needed.");
    ending::endProgram(platform::ExitSuccess);
}

void showStartScreen() {
    ending::consoleClear();
    writeLine(std::string("CALLERS ") + std::string(VersionText));
    writeLine("Code by Velko/Quillmar ");
    writeLine("");
}

// Needs at least one argument, which runCallers makes sure of by showing the usage screen
// otherwise. $F gives 15 and passes, $10 gives 16 and is refused; on refusal callerCount keeps its
// old value.
bool acceptCallerCount(const std::vector<std::string>& arguments, int& callerCount) {
    text::ConvertedInteger count = text::textToInteger(arguments[0]);
    if (!count.valid || count.value < MinCallerCount || count.value > MaxCallerCount) return false;
    callerCount = count.value;
    return true;
}

std::string outputNameOf(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return std::string(DefaultOutputName);
    return bbsdata::cutToCapacity(arguments[1] + ".ans", OutputNameCapacity);
}

// Must add up the same length as outputNameOf: 4 is the length of .ans, so a NAME of 8 characters
// makes 12 and stays whole, one of 9 makes 13 and is cut.
bool nameIsCut(const std::vector<std::string>& arguments) {
    return arguments.size() >= 2 && arguments[1].size() + 4 > OutputNameCapacity;
}

// Finds and opens one data file of the chain; a file not found or not opened
// ends the run with its console line.
void openDataFile(const DataFileRow& row, bbsdata::RecordFile& records, platform::DataFileAccess access) {
    FoundDataFile found = findDataFile(row.name);
    if (!found.found) {
        errorLine(ErrorKind::FileNotFound, row.notFoundText);
        ending::endProgram(platform::ExitFailure, {},
                           std::string(row.shownName) + " not found in . (" + platform::currentDirectory() +
                               "), PATH or EVL; run callers in the board's directory, or set EVL to it" +
                               program::whatIsThereInsteadWords(placesLookedAt(row.name)));
    }
    // Said before the open, so a file that is found but cannot be opened shows this line and then
    // the error.
    progressLine(row.foundText);
    if (platform::FileResult opened = bbsdata::open(records, found.path, row.recordSize, access); !opened) {
        errorLine(ErrorKind::Other, std::string("] Error opening file ") + found.path);
        ending::endProgram(platform::ExitFailure, {}, program::cannotOpenWords(found.path, opened, access));
    }
}

// What a watch looks at: each data file where a run would find it.
std::vector<std::string_view> dataFileNames() {
    std::vector<std::string_view> names;
    for (const DataFileRow& row : OpeningChain) names.push_back(row.name);
    return names;
}

// Gives the watch a lookup it can call by name; the search is made anew at each call, and the path
// is empty when nothing is found.
std::string foundPath(std::string_view name) { return findDataFile(name).path; }

// The index ties each row of OpeningChain to its record file, so the table cannot be reordered
// alone. The bulletin is created between the first and second file: without LASTCALL.DAT none is
// begun, while a failure at a later file leaves an unfinished one for endProgram to remove.
void runOpeningChain(CallersRun& run) {
    openDataFile(OpeningChain[0], run.lastCalls, run.dataFileAccess);
    bulletin::createBulletin(run.bulletin, run.bulletinNames, {&run.lastCalls}, run.excluded);
    openDataFile(OpeningChain[1], run.users, run.dataFileAccess);
    openDataFile(OpeningChain[2], run.config, run.dataFileAccess);
    openDataFile(OpeningChain[3], run.bbsStats, run.dataFileAccess);
}

// The bulletin's names as the command line gives them; a line that names
// no bulletin, or names it twice, is a usage error before anything runs.
bulletin::BulletinNames namesFromCommandLine(const options::CommandLine& line) {
    const std::vector<std::string>& arguments = line.arguments;
    if (line.options.output && arguments.size() >= 2)
        options::endWithUsageError(Help.name, "--output and a bulletin name as argument 2 contradict each other");
    // An empty name (an unset variable in a script) would write a hidden ".ans".
    if (arguments.size() >= 2 && arguments[1].empty())
        options::endWithUsageError(
            Help.name, "NAME, argument 2, is empty: give the bulletin's name, or leave it out for Vovazer.Ans");
    bulletin::BulletinNames names =
        bulletin::bulletinNames(line.options.output.value_or(outputNameOf(arguments)), line.options, PageTitle);
    // A path from --output is taken without the cut to 12 characters, so only NAME can set this.
    names.nameCut = !line.options.output && nameIsCut(arguments);
    bulletin::refuseNamesOfOneFile(Help.name, names);
    return names;
}

// The console's last lines of a run that wrote its bulletin. A name the cut
// changed leaves the bulletin where the BBS may not look: said even with
// --quiet, so that cron mails it.
[[noreturn]] void endWithTheBulletinWritten(const CallersRun& run) {
    // Column first, then row: the closing lines start at a fixed place, however many progress
    // lines came before.
    ending::consoleMoveCursor(1, 9);
    progressLine("] Closing output files");
    ending::consoleEndLine();
    ending::consoleEndLine();
    ending::consoleEndLine();
    if (run.bulletinNames.nameCut)
        ending::endProgram(platform::ExitSuccess, {},
                           "the name was cut to 12 characters as DOS cuts it: wrote " + run.bulletinNames.bulletin +
                               "; give --output=PATH for a longer name");
    ending::endProgram(platform::ExitSuccess);
}

}  // namespace

// Usage errors in the names end the run before a watch starts; the count is checked only later,
// after the exclusion lists are read.
void runCallers(const std::vector<std::string>& words) {
    options::CommandLine line = options::takeCommandLine(Help, words);
    const std::vector<std::string>& arguments = line.arguments;
    bulletin::BulletinNames bulletinNames = namesFromCommandLine(line);
    if (line.options.watchMilliseconds)
        watch::watchAndRefresh({*line.options.watchMilliseconds, line.wordsWithoutWatch, line.options.exclusionFiles,
                                dataFileNames(), foundPath});

    CallersRun run;
    run.bulletinNames = std::move(bulletinNames);
    program::readExclusionLists(line.options.exclusionFiles, run.excluded);
    // Has to be set before runOpeningChain, which opens all four files with it.
    run.dataFileAccess = line.options.dataFileAccess;
    setColour(text::PcColour::LightGrey);
    // Comes before the count, which reads arguments[0] without a check of its own.
    if (arguments.empty()) showUsageScreen();
    showStartScreen();
    if (!acceptCallerCount(arguments, run.callerCount))
        ending::endProgram(platform::ExitFailure, {}, "COUNT must be 1 to 15, not " + arguments[0]);

    runOpeningChain(run);
    bbsdata::read(run.bbsStats, run.stats);
    // Nothing of CONFIG.CF0 shows; its record is read all the same, so that
    // a file too short for it stops the run.
    bbsdata::readRecord(run.config);

    writeBulletinHeader(run.bulletin);
    // walked holds how many users the caller lines have read and their megabytes so far, so that
    // the footer can go on after them; the footer must therefore come second.
    UsersPass walked = writeCallerLines(run.callerCount, run.excluded, run.lastCalls, run.users, run.bulletin);
    writeBulletinFooter(run.stats, run.users, walked, run.bulletin);

    program::closeEverything(run.bulletin, {&run.lastCalls, &run.users, &run.config, &run.bbsStats}, run.excluded);
    endWithTheBulletinWritten(run);
}

}  // namespace callers
