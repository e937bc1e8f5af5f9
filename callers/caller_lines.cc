#include "callers/caller_lines.h"

#include <algorithm>
#include <array>

#include "bbsdata/stored_text.h"
#include "callers/console_lines.h"
#include "ending/program_end.h"
#include "ending/user_break.h"
#include "platform/process.h"
#include "text/colours.h"
#include "text/numbers.h"

namespace callers {
namespace {

constexpr std::size_t SpeedWidth = 5;
constexpr std::size_t AliasWidth = 15;
constexpr std::size_t CityWidth = 21;
constexpr std::size_t TimeWidth = 5;
constexpr std::size_t KilobyteWidth = 5;
constexpr std::string_view LocalBaud = "local";

struct SpeedRow {
    std::string_view baud;
    std::string_view speedText;
};

// clang-format off
constexpr std::array<SpeedRow, 15> SpeedTable = {{
    {"1200", " 1200"},   {"2400", " 2400"},   {"4800", " 4800"},   {"7200", " 7200"},
    {"9600", " 9600"},   {"12000", "12000"},  {"14400", "14400"},  {"16800", "16800"},
    {"19200", "19200"},  {"21600", "21600"},  {"24000", "24000"},  {"28800", "28800"},
    {"38400", "38400"},  {"unknow", "    -"}, {"local", "local"},
}};
// clang-format on

struct RemarkSlot {
    bool bbsdata::LastCallRecord::*flag;
    std::string_view letter;
};

constexpr std::array<RemarkSlot, 7> RemarkSlots = {{
    {&bbsdata::LastCallRecord::flagDownload, "\x1b[1;33mD"},
    {&bbsdata::LastCallRecord::flagUpload, "\x1b[1;33mU"},
    {&bbsdata::LastCallRecord::flagWanted, "\x1b[1;33mW"},
    {&bbsdata::LastCallRecord::flagReadMsg, "\x1b[1;33mR"},
    {&bbsdata::LastCallRecord::flagPostMsg, "\x1b[1;33mP"},
    {&bbsdata::LastCallRecord::flagLostCarrier, "\x1b[1;33mL"},
    {&bbsdata::LastCallRecord::flagHackPassword, "\x1b[1;33mH"},
}};

constexpr std::string_view UnsetRemark = "\x1b[0;37m\xFA";
constexpr std::string_view NewMark = "\x1b[0;37m\xFA\xFA\x1b[1;33mNEW\x1b[0;37m\xFA\xFA";

// A speed that matches no row shows as itself, so that no caller's line
// carries another caller's speed.
std::string speedColumn(std::string_view baud) {
    if (std::optional<std::string_view> matched = speedTextFor(baud)) return std::string(*matched);
    return text::padLeft(bbsdata::withControlBytesBlanked(baud.substr(0, SpeedWidth)), SpeedWidth);
}

std::string remarks(const bbsdata::LastCallRecord& record, int lineNumber) {
    if (record.newUser == 1 && lineNumber == 1) return std::string(NewMark);
    std::string text;
    for (const RemarkSlot& slot : RemarkSlots) text += record.*slot.flag ? slot.letter : UnsetRemark;
    return text;
}

void showLinesWritten(int linesWritten) {
    ending::consoleMoveCursor(19, 8);
    setColour(text::PcColour::LightGrey);
    std::string counter = "[";
    counter += text::integerToText(linesWritten);
    counter += "]";
    ending::consoleWrite(counter);
    ending::consoleEndLine();
}

// The count reads before it tests for the end: an empty LASTCALL.DAT stops
// the run like one that ends in a partial record.
std::int64_t countLastCalls(bbsdata::RecordFile& lastCalls) {
    bbsdata::reopen(lastCalls);
    return bbsdata::countRecords(lastCalls, bbsdata::EmptyFile::StopsTheRun);
}

// The users of USERS.DAT as the pass that the look-ups read found it.
std::size_t usersIn(const bbsdata::RecordFile& users) {
    return static_cast<std::size_t>(bbsdata::recordsInPass(users));
}

}  // namespace

bool readUsersUntil(std::string_view alias, bbsdata::RecordFile& users, UserLookup& lookup) {
    while (!bbsdata::atEnd(users)) {
        std::string_view name = bbsdata::readTextView(readUser(users, lookup.pass), bbsdata::user::Name);
        insert(lookup.namesSeen, name);
        if (name == alias) return true;
    }
    // At the end the record buffer decides. It holds the last name read,
    // which is among the names seen and so not the alias; only a file
    // without records leaves the zeroed buffer, whose name is empty.
    return lookup.pass.recordsRead == 0 && alias.empty();
}

std::optional<std::string_view> speedTextFor(std::string_view baud) {
    for (const SpeedRow& row : SpeedTable)
        if (row.baud == baud) return row.speedText;
    return std::nullopt;
}

std::string callerLine(const bbsdata::LastCallRecord& record, int lineNumber) {
    using bbsdata::withControlBytesBlanked;
    std::string line = " ";
    line += text::SgrYellow;
    line += text::integerToText(record.node);
    line += " ";
    line += text::SgrDarkGrey;
    line += withControlBytesBlanked(bbsdata::cutToCapacity(record.loginTime, TimeWidth));
    line += " ";
    line += text::SgrYellow;
    line += speedColumn(record.baud);
    line += " ";
    line += text::SgrBrightWhite;
    line += withControlBytesBlanked(bbsdata::fitText(record.alias, AliasWidth));
    line += " \x1b[1;33m";
    line += withControlBytesBlanked(bbsdata::fitText(record.city, CityWidth));
    line += "  ";
    line += text::SgrDarkGrey;
    line += remarks(record, lineNumber);
    line += " \x1b[5m";
    line += text::SgrBrightWhite;
    line += text::integerAtWidth(record.callUploadBytes / 1000, KilobyteWidth);
    line += " ";
    line += text::SgrDarkGrey;
    line += "Kb ";
    line += text::SgrBrightWhite;
    line += text::integerAtWidth(record.callDownloadBytes / 1000, KilobyteWidth);
    line += " ";
    line += text::SgrDarkGrey;
    line += "Kb\r\n";
    return line;
}

void writeCallerLine(bulletin::Bulletin& bulletin, const bbsdata::LastCallRecord& record, int lineNumber) {
    bulletin::writeBulletin(bulletin, callerLine(record, lineNumber));
}

namespace {

// How many calls ahead of the walk the look-ups are asked of memory: enough
// for the waits to overlap, few enough for the slots to stay in the cache.
// The look-ahead serves the bench's goal for the callers worst case
// (docs/developing.md) alone: without it every look-up is the same, only
// slower.
constexpr std::int64_t LookAhead = 16;

// The hash of a call's alias taken ahead, and the block it was taken from.
struct AliasAhead {
    std::int64_t recordNumber = 0;
    std::int64_t block = -1;
    NameHash hash = 0;
};
using LookAheads = std::array<AliasAhead, LookAhead>;

std::size_t aheadSlot(std::int64_t recordNumber) {
    return static_cast<std::size_t>(recordNumber) % static_cast<std::size_t>(LookAhead);
}

// Once the table is made, the slot of a call LookAhead records on is asked
// for now, if that call lies in the block already read.
void lookAhead(const bbsdata::RecordFile& lastCalls, std::int64_t recordNumber, const UserLookup& lookup,
               LookAheads& ahead) {
    if (lookup.namesSeen.slots.empty()) return;
    std::optional<bbsdata::RecordBytes> call = bbsdata::bufferedRecord(lastCalls, recordNumber);
    if (!call) return;
    NameHash hash = hashOfName(bbsdata::readTextView(*call, bbsdata::lastcall::Alias));
    prepareLookup(lookup.namesSeen, hash);
    ahead[aheadSlot(recordNumber)] = {recordNumber, bbsdata::blockInHand(lastCalls), hash};
}

// The alias's hash as taken ahead, when it was taken from the very bytes
// read now.
NameHash aliasHash(std::string_view alias, std::int64_t recordNumber, const bbsdata::RecordFile& lastCalls,
                   const LookAheads& ahead) {
    const AliasAhead& taken = ahead[aheadSlot(recordNumber)];
    if (taken.recordNumber == recordNumber && taken.block == bbsdata::blockInHand(lastCalls)) return taken.hash;
    return hashOfName(alias);
}

// A call that is passed over: a local logon of a user of USERS.DAT, or a
// call of a user the sysop leaves out. Only the alias and the speed decide.
// Every call is looked up, as the DOS program looked up each call it came
// to, so that a partial record at the end of USERS.DAT stops a run at the
// same call with a list as without; the list is asked only about a call the
// look-up has not passed over already.
bool isPassedOver(bbsdata::RecordBytes call, std::int64_t recordNumber, const options::ExclusionList& excluded,
                  bbsdata::RecordFile& lastCalls, bbsdata::RecordFile& users, UserLookup& lookup,
                  const LookAheads& ahead) {
    std::string_view alias = bbsdata::readTextView(call, bbsdata::lastcall::Alias);
    bool known = isKnownAlias(alias, aliasHash(alias, recordNumber, lastCalls, ahead), users, lookup);
    if (known && bbsdata::readTextView(call, bbsdata::lastcall::Baud) == LocalBaud) return true;
    return options::isExcluded(excluded, alias);
}

}  // namespace

UsersPass writeCallerLines(int callerCount, const options::ExclusionList& excluded, bbsdata::RecordFile& lastCalls,
                           bbsdata::RecordFile& users, bulletin::Bulletin& bulletin) {
    progressLine("] Scanning User: ");
    std::int64_t recordNumber = countLastCalls(lastCalls);
    // The walk opens LASTCALL.DAT once and lists it as it stands now, whatever
    // the BBS does to the file meanwhile; an opening that fails is reported.
    if (platform::FileResult opened = bbsdata::reset(lastCalls); !opened) {
        errorLine(ErrorKind::Other, "] Error opening file " + lastCalls.path);
        ending::endProgram(platform::ExitFailure, {},
                           "cannot open " + lastCalls.path + " again for the walk: " + opened.reason +
                               "; the BBS may have changed it meanwhile: run again");
    }
    UserLookup lookup;
    lookup.pass = usersPassOf(users);
    expectNames(lookup.namesSeen, usersIn(users));
    LookAheads ahead;
    int lineNumber = 1;
    int counterShown = -1;
    do {
        // Only a listed call is decoded whole.
        bbsdata::RecordBytes call = bbsdata::readRecordNumber(lastCalls, recordNumber);
        bool passedOver = isPassedOver(call, recordNumber, excluded, lastCalls, users, lookup, ahead);
        // After the call's own hash is taken from the ring: the call
        // LookAhead records on takes its place there.
        lookAhead(lastCalls, recordNumber - LookAhead, lookup, ahead);
        if (!passedOver) {
            writeCallerLine(bulletin, bbsdata::decodeLastCallRecord(call), lineNumber);
            ++lineNumber;
        }
        if (lineNumber - 1 != counterShown) {
            counterShown = lineNumber - 1;
            showLinesWritten(counterShown);
        }
        --recordNumber;
    } while (lineNumber - 1 < callerCount && recordNumber > 0);
    return lookup.pass;
}

}  // namespace callers
