// The programs against a plain model of their loops as the DOS programs ran
// them: the caller walk that reads records 1 to k and scans USERS.DAT from
// its first record at every step, the exchange sort that starts again after
// every exchange, the fetch that reads from the first record. Random boards,
// seeded, must give the model's bulletin, console and exit code.
//
// BULLETINS_SEED=n [BULLETINS_CASES=m] runs m more cases from seed n, and
// says every five seconds how many seeds are done and how many failed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>

#include "bbsdata/records.h"
#include "callers/bulletin_footer.h"
#include "callers/bulletin_header.h"
#include "callers/caller_lines.h"
#include "tests/callers_fixture.h"
#include "tests/toplist_expected.h"
#include "text/numbers.h"
#include "toplist/bulletin_lines.h"
#include "toplist/variant.h"

namespace {

using testsupport::TempDir;

// What a run leaves for the sysop to see.
struct Outcome {
    int exitCode = 0;
    bool stopped = false;  // "Runtime error 100 ..." on standard output
    // Compared with what the program wrote to standard error, which is where observe takes it
    // from.
    std::string console;
    std::optional<std::string> bulletin;  // the new bulletin, or the old one kept
};

// A data file as the DOS program's reader sees it: whole records read one
// after the other; a read that finds less than a record is the stop.
struct ModelFile {
    // Not owned: the string must outlive the ModelFile and stay unchanged while it is read.
    const std::string* bytes;
    std::size_t recordSize;
    // Moves only when a whole record was read, so after a short read the position stays put and
    // the next read fails again.
    std::size_t position = 0;

    // A piece of a record at the end keeps this false, so a loop on atEnd goes on to a read that
    // fails. With records of 10 bytes and a file of 25, two reads bring the position to 20; atEnd
    // is false, and the third read finds 5 bytes and returns false.
    bool atEnd() const { return position >= bytes->size(); }
    bool read(std::string& record) {
        // The min keeps the unsigned subtraction from wrapping round if the position were past the
        // end. A failed read leaves the caller's record as it was.
        if (bytes->size() - std::min(position, bytes->size()) < recordSize) return false;
        record = bytes->substr(position, recordSize);
        position += recordSize;
        return true;
    }
};

// Hands on only a pointer and a size, so the string has to live until the result has been used. A
// temporary will do within one statement, as in the decoding of the stats record.
bbsdata::RecordBytes asBytes(const std::string& record) {
    return {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()};
}

// The bytes of each data file as they are written to disk; an empty string is an empty file. The
// top list boards leave lastCalls and config empty, and runTopListCase writes neither of them.
struct BoardFiles {
    std::string lastCalls;
    std::string users;
    std::string config;
    std::string stats;
};

// ---- callers ------------------------------------------------------------

std::string scanningRow(std::optional<int> counter) {
    // The row has no bracket when the stop comes before the first caller has been dealt with. A
    // counter of 3 ends the row in "[3]".
    std::string row = "[\u25A0] Scanning User:";
    if (counter) row += "[" + std::to_string(*counter) + "]";
    return row + "\n";
}

// Starts out as a stop with exit code 100 and no bulletin, so that every early return reports a
// stop; only the last lines turn it into a finished run. What has been added to the local bulletin
// by then is dropped, and the earlier bulletin is expected to stay.
Outcome modelCallers(const BoardFiles& files, int callerCount) {
    Outcome outcome;
    outcome.exitCode = 100;
    outcome.stopped = true;
    outcome.console = callerstest::progressLog(4);
    if (files.stats.size() < bbsdata::BbsStatsRecordSize || files.config.size() < bbsdata::ConfigRecordSize)
        return outcome;
    bbsdata::BbsStatsRecord stats =
        bbsdata::decodeBbsStatsRecord(asBytes(files.stats.substr(0, bbsdata::BbsStatsRecordSize)));
    std::string bulletin = callers::bulletinHeader();

    std::string record;
    // Reads before it asks for the end, so an empty LASTCALL.DAT is a stop, as is one that ends in
    // a piece of a record. After this loop the file is known to hold whole records, and at least
    // one.
    ModelFile counting{&files.lastCalls, bbsdata::LastCallRecordSize};
    int recordCount = 0;
    do {
        if (!counting.read(record)) {
            outcome.console += scanningRow(std::nullopt);
            return outcome;
        }
        ++recordCount;
    } while (!counting.atEnd());

    // Lives across all callers because it is looked at even when a scan reads nothing: with an
    // empty USERS.DAT the alias is compared with the buffer's initial name. With any user in the
    // file the comparison at the end is false, as the last user has just been compared and did not
    // match.
    testsupport::DecodedUser userBuffer;
    std::optional<int> counter;
    int lineNumber = 1;
    // Goes from the last record in the file back to the first, until enough lines are written or
    // no record is left. The body runs at least once, which is what gives counter its value.
    int k = recordCount;
    do {
        ModelFile walk{&files.lastCalls, bbsdata::LastCallRecordSize};
        // The results of the reads are not looked at: the counting loop has shown that records 1
        // to k are whole. The last read leaves record k in the buffer.
        for (int i = 1; i <= k; ++i) walk.read(record);
        bbsdata::LastCallRecord call = bbsdata::decodeLastCallRecord(asBytes(record));
        ModelFile users{&files.users, bbsdata::UserRecordSize};
        bool known = false;
        // Ends at the first user with the caller's name, at the end of the file, or at a short
        // read. A piece of a record at the end of USERS.DAT therefore stops the run here only when
        // some caller is not found before it; otherwise the totals loop meets it.
        while (true) {
            if (users.atEnd()) {
                known = userBuffer.name == call.alias;
                break;
            }
            std::string userBytes;
            if (!users.read(userBytes)) {
                // Still the counter of the caller before this one, or none if this is the first.
                outcome.console += scanningRow(counter);
                return outcome;
            }
            userBuffer = testsupport::decodeUser(userBytes);
            if (userBuffer.name == call.alias) {
                known = true;
                break;
            }
        }
        // Leaves out a local call by a known user, and gives it no line number. The comparison is
        // exact: a baud of "Local" is listed, and so is a "local" call by a name not in USERS.DAT.
        if (!(call.baud == "local" && known)) {
            bulletin += callers::callerLine(call, lineNumber);
            ++lineNumber;
        }
        // Set for a caller that was left out as well, so it counts the lines written and not the
        // records visited. After three records of which one was skipped it is 2.
        counter = lineNumber - 1;
        --k;
    } while (lineNumber - 1 < callerCount && k > 0);

    bulletin += callers::footerBeforeTotals(stats);
    // Starts from today's bytes and then adds every user's. Each amount is cut to whole megabytes
    // before it is added, so the order of dividing and adding matters: two users of 999999 bytes
    // add 0, not 1.
    callers::AllTimeTotals totals;
    totals.uploadMegabytes = stats.uploadBytesToday / 1000 / 1000;
    totals.downloadMegabytes = stats.downloadBytesToday / 1000 / 1000;
    ModelFile users{&files.users, bbsdata::UserRecordSize};
    std::string userBytes;
    while (!users.atEnd()) {
        if (!users.read(userBytes)) {
            outcome.console += scanningRow(counter);
            return outcome;
        }
        testsupport::DecodedUser user = testsupport::decodeUser(userBytes);
        totals.uploadMegabytes += user.uploadBytes / 1000000;
        totals.downloadMegabytes += user.downloadBytes / 1000000;
    }
    bulletin += callers::footerFromTotals(stats, totals);
    outcome.exitCode = 0;
    outcome.stopped = false;
    // Replaces the log begun above instead of adding to it.
    outcome.console = callerstest::completeRunLog(*counter);
    outcome.bulletin = bulletin;
    return outcome;
}

// ---- zirmal and zirbek --------------------------------------------------

Outcome modelTopList(const toplisttest::Program& program, const BoardFiles& files, const std::string& argument) {
    const toplist::TopListVariant& variant = program.ranksUploads ? toplist::UploadsVariant : toplist::DownloadsVariant;
    std::vector<std::string> console = toplisttest::startScreen(program);
    console.push_back("\u25A0 Reading files");
    Outcome outcome;
    // Captures by reference, so the console log holds the lines pushed up to the moment of the
    // stop. The bulletin is left unset.
    auto stop = [&] {
        outcome.exitCode = 100;
        outcome.stopped = true;
        outcome.console = toplisttest::consoleLog(console);
        return outcome;
    };

    // Unlike the callers model, this asks for the end first: an empty USERS.DAT gives a count of 0
    // and no stop. A piece of a record at the end is a stop before anything is sorted. The later
    // passes over the users rely on this check and ignore what read returns.
    ModelFile users{&files.users, bbsdata::UserRecordSize};
    std::string record;
    int userCount = 0;
    while (!users.atEnd()) {
        ++userCount;
        if (!users.read(record)) return stop();
    }
    // Element 0 is unused, so that the indexes are the ranks and record numbers themselves, both
    // counted from 1.
    std::vector<std::int32_t> keys(static_cast<std::size_t>(userCount) + 1);
    std::vector<int> recordNumbers(static_cast<std::size_t>(userCount) + 1);
    ModelFile keyPass{&files.users, bbsdata::UserRecordSize};
    for (int i = 1; i <= userCount; ++i) {
        keyPass.read(record);
        recordNumbers[static_cast<std::size_t>(i)] = i;
        keys[static_cast<std::size_t>(i)] = bbsdata::readI32(asBytes(record), variant.rankingField);
    }
    console.push_back("\u25A0 Sorting users");
    // Sorts from the highest key down, moving the record numbers along with the keys. Only a
    // strictly greater key moves up, so equal keys stay in file order. Keys 5, 7, 7 become 7, 5,
    // 7, then 7, 7, 5, with record numbers 2, 3, 1. The loop ends once a walk from 1 meets no
    // exchange; with fewer than two users it does not run.
    int i = 1;
    while (i < userCount) {
        auto at = static_cast<std::size_t>(i);
        if (keys[at + 1] > keys[at]) {
            std::swap(keys[at], keys[at + 1]);
            std::swap(recordNumbers[at], recordNumbers[at + 1]);
            i = 1;
        } else {
            ++i;
        }
    }
    console.push_back("\u25A0 Creating ansi output");
    // The argument is converted only here, so a bad one still shows the reading and sorting lines,
    // and a broken USERS.DAT stops the run before the argument matters. A bad argument is exit
    // code 1 and not a stop.
    text::ConvertedInteger count = text::textToInteger(argument);
    if (!count.valid) {
        outcome.exitCode = 1;
        outcome.console = toplisttest::consoleLog(console);
        return outcome;
    }
    // A count beyond the users is cut to their number: 70000 with 40 users gives 40 ranks. Zero or
    // a negative count gives no rank lines, but still a bulletin.
    std::int64_t rankCount = std::min<std::int64_t>(count.value, userCount);

    std::string bulletin = toplist::bulletinOpening(variant);
    for (std::int64_t rank = 1; rank <= rankCount; ++rank) {
        ModelFile fetch{&files.users, bbsdata::UserRecordSize};
        // Record numbers start at 1, so at least one read happens, and the last one leaves the
        // wanted user in the buffer.
        for (int n = 0; n < recordNumbers[static_cast<std::size_t>(rank)]; ++n) fetch.read(record);
        toplist::appendRankLine(bulletin, static_cast<std::uint32_t>(rank),
                                toplist::rankedUserOf(variant, asBytes(record)));
    }
    // Checked only after the ranks, so the stop shows the line about creating the output but not
    // the one about closing files. Bytes beyond one record are ignored.
    if (files.stats.size() < bbsdata::BbsStatsRecordSize) return stop();
    bbsdata::BbsStatsRecord stats =
        bbsdata::decodeBbsStatsRecord(asBytes(files.stats.substr(0, bbsdata::BbsStatsRecordSize)));
    bulletin += toplist::footerBeforeTotals(stats);
    toplist::TransferTotals totals;
    ModelFile sums{&files.users, bbsdata::UserRecordSize};
    // Ends only because the first pass found whole records: a failed read would not move the
    // position, and atEnd would stay false.
    while (!sums.atEnd()) {
        sums.read(record);
        testsupport::DecodedUser user = testsupport::decodeUser(record);
        // Whole bytes are summed here, where the callers model cuts each amount to megabytes
        // first.
        totals.uploadBytes += user.uploadBytes;
        totals.downloadBytes += user.downloadBytes;
    }
    bulletin += toplist::footerFromTotals(totals);
    console.push_back("\u25A0 Closing Files");
    outcome.console = toplisttest::consoleLog(console);
    outcome.bulletin = bulletin;
    return outcome;
}

// ---- random boards ------------------------------------------------------

using Random = std::mt19937;

// Both ends are included. The standard does not fix how the distribution uses the generator, so a
// seed may give another board with another standard library.
int between(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
// Each call draws from the generator whatever the answer. Adding, removing or reordering draws
// changes the boards behind the seeds.
bool chance(Random& random, int percent) { return between(random, 1, 100) <= percent; }

// The list must not be empty. The result refers into the list, so a caller that passes a temporary
// has to copy the value in the same statement, as the assignments below do.
template <typename T>
const T& pick(Random& random, const std::vector<T>& values) {
    return values[static_cast<std::size_t>(between(random, 0, static_cast<int>(values.size()) - 1))];
}

// Names that collide and nearly collide: case, a trailing blank, a prefix.
const std::vector<std::string> Names = {"Bob",
                                        "bob",
                                        "Bob ",
                                        "Bo",
                                        "Bobby",
                                        "",
                                        "Sysop",
                                        "SYSOP",
                                        "Ann",
                                        "Ann\x1b[2J",
                                        "Zed",
                                        "Velvet",
                                        "The Archivist of Endless Night!!"};
// "local" stands three times among the 15 so that calls which may be left out come up often;
// "Local" and "local " are near misses.
const std::vector<std::string> Bauds = {"2400", "local", "local",  "local", "Local", "unknow", "14400",   "300",
                                        "",     "38400", "local ", "9600",  "1200",  "12000",  "\x1b[31m"};

// The edges lie on both sides of a thousand and a million, where the division to megabytes changes
// its result, and at the limits of 32 bits. The other 40 in 100 are any 32-bit pattern, negative
// ones included.
std::int32_t randomAmount(Random& random) {
    const std::vector<std::int32_t> edges = {0,          999,       1000,      999999, 1000000, 1999999,
                                             2000000000, INT32_MAX, INT32_MIN, -1,     -1500,   123456789};
    if (chance(random, 60)) return pick(random, edges);
    return static_cast<std::int32_t>(random());
}

std::string randomBytes(Random& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string randomLastCall(Random& random) {
    // Bytes without any structure, so length bytes and flags take values the record writer would
    // not give them.
    if (chance(random, 5)) return randomBytes(random, bbsdata::LastCallRecordSize);
    recordwriter::LastCall call;
    call.node = static_cast<std::uint8_t>(pick(random, std::vector<int>{1, 2, 12, 200, 255, 0}));
    call.alias = pick(random, Names);
    call.city = pick(random, std::vector<std::string>{"", "Maribor", "Nova Gorica, Primorska, Slovenia", "\x07"});
    call.loginTime = pick(random, std::vector<std::string>{"14:20:31", "9:05", "", "12:00"});
    call.baud = pick(random, Bauds);
    // 257 is 0x0101: its low byte alone is 1, so reading one byte of the field gives another
    // answer than reading both.
    call.newUser = static_cast<std::int16_t>(pick(random, std::vector<int>{0, 0, 1, 1, 2, 257, -1}));
    const std::vector<int> flagBytes = {0, 0, 1, 1, 2, 255};
    call.flagDownload = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.flagUpload = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.flagPostMsg = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.flagReadMsg = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.flagWanted = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.flagLostCarrier = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.flagHackPassword = static_cast<std::uint8_t>(pick(random, flagBytes));
    call.callDownloadBytes = randomAmount(random);
    call.callUploadBytes = randomAmount(random);
    std::string record = recordwriter::encodeLastCall(call, static_cast<char>(random() & 0xFF));
    // Now and then a length byte that runs on past its field.
    if (chance(random, 5)) recordwriter::setByte(record, bbsdata::lastcall::Alias, static_cast<std::uint8_t>(random()));
    return record;
}

// Half of the amounts come from the caller's pool, which is kept small so that users tie on the
// ranking key; the others come from randomAmount.
std::string randomUser(Random& random, const std::vector<std::int32_t>& keyPool) {
    if (chance(random, 3)) return randomBytes(random, bbsdata::UserRecordSize);
    recordwriter::User user;
    user.name = pick(random, Names);
    user.city = pick(random, std::vector<std::string>{"", "Koper", "A city with a name far longer than a column"});
    user.uploadBytes = chance(random, 50) ? pick(random, keyPool) : randomAmount(random);
    user.downloadBytes = chance(random, 50) ? pick(random, keyPool) : randomAmount(random);
    return recordwriter::encodeUser(user, static_cast<char>(random() & 0xFF));
}

std::string randomStats(Random& random) {
    // The length is drawn too, from 0 bytes up. Whenever it falls short of a stats record, both
    // models stop.
    if (chance(random, 4)) return randomBytes(random, static_cast<std::size_t>(between(random, 0, 240)));
    recordwriter::BbsStats stats;
    stats.callsToday = static_cast<std::int16_t>(random());
    stats.downloadBytesToday = randomAmount(random);
    stats.uploadBytesToday = randomAmount(random);
    stats.totalCalls = randomAmount(random);
    return recordwriter::encodeBbsStats(stats, static_cast<char>(random() & 0xFF));
}

// Now and then a file ends in a piece of a record, as one the BBS is writing.
std::string withPartialEnd(Random& random, std::string bytes, std::size_t recordSize, int percent) {
    // Between 1 byte and one less than a record, so the piece never makes a whole record.
    if (chance(random, percent))
        bytes += randomBytes(random, static_cast<std::size_t>(between(random, 1, static_cast<int>(recordSize) - 1)));
    return bytes;
}

BoardFiles randomCallersBoard(Random& random) {
    BoardFiles files;
    // Now and then no calls at all, for the stop at the first read.
    int calls = chance(random, 4) ? 0 : between(random, 1, 30);
    for (int i = 0; i < calls; ++i) files.lastCalls += randomLastCall(random);
    files.lastCalls = withPartialEnd(random, files.lastCalls, bbsdata::LastCallRecordSize, 6);
    std::vector<std::int32_t> keys = {0, 5};
    int users = chance(random, 10) ? 0 : between(random, 1, 20);
    for (int i = 0; i < users; ++i) files.users += randomUser(random, keys);
    files.users = withPartialEnd(random, files.users, bbsdata::UserRecordSize, 8);
    // Sometimes one byte short of a record, which is a stop, and sometimes 100 bytes too long,
    // which must change nothing.
    files.config = chance(random, 3) ? std::string(bbsdata::ConfigRecordSize - 1, '\0')
                                     : randomBytes(random, bbsdata::ConfigRecordSize + (chance(random, 20) ? 100 : 0));
    files.stats = randomStats(random);
    return files;
}

BoardFiles randomTopListBoard(Random& random) {
    BoardFiles files;
    // Repeated values make ties, and the 32-bit limits show up a comparison that overflows or
    // drops the sign.
    std::vector<std::int32_t> keys = {0, 0, 1, -1, 5, 7, 7, 3, -7, INT32_MAX, INT32_MIN, 2000000000};
    int users = chance(random, 6) ? 0 : between(random, 1, 40);
    for (int i = 0; i < users; ++i) files.users += randomUser(random, keys);
    files.users = withPartialEnd(random, files.users, bbsdata::UserRecordSize, 6);
    files.stats = randomStats(random);
    return files;
}

// Every count from 1 to one past the users, as often as counts of every
// other form: the programs keep only the users of the ranks asked for, and
// the ranks meet the users at each of those counts.
std::string randomRankArgument(Random& random, int userCount) {
    const std::vector<std::string> forms = {"0",     "-3",    "1", "5",  "10", "$0A",
                                            "70000", "12abc", "+", " 7", "40", "$FFFFFFFF"};
    // With no users this is always "1". The other half of the draws splits 70 to 30 between the
    // listed forms and plain numbers from -5 to 45, so some counts are negative and some exceed
    // the users.
    if (chance(random, 50)) return std::to_string(between(random, 1, userCount + 1));
    return chance(random, 70) ? pick(random, forms) : std::to_string(between(random, -5, 45));
}

// ---- running and comparing ---------------------------------------------

const std::string EarlierBulletin = "the bulletin before this run\r\n";

Outcome observe(const TempDir& dir, const std::string& program, const std::string& bulletinName,
                const std::vector<std::string>& arguments) {
    // Must be written before the run: finding this text unchanged afterwards is how a run that put
    // no new bulletin in place is told.
    testsupport::writeFile(dir.file(bulletinName), EarlierBulletin);
    testsupport::RunResult result = testsupport::runIn(dir.path, program, arguments);
    Outcome outcome;
    outcome.exitCode = result.exitCode;
    // rfind with position 0 tests for a prefix; the rest of the line is not compared.
    outcome.stopped = result.standardOutput.rfind("Runtime error 100 at ", 0) == 0;
    outcome.console = result.standardError;
    std::string bulletin = testsupport::readFile(dir.file(bulletinName));
    if (bulletin != EarlierBulletin) outcome.bulletin = bulletin;
    EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    return outcome;
}

// Uses EXPECT throughout, so one case reports all its differences. The texts are compared only
// when both sides have a bulletin, as neither optional may be read when empty.
void expectSameOutcome(const Outcome& program, const Outcome& model, const std::string& what) {
    EXPECT_EQ(program.exitCode, model.exitCode) << what;
    EXPECT_EQ(program.stopped, model.stopped) << what;
    EXPECT_EQ(program.console, model.console) << what;
    EXPECT_EQ(program.bulletin.has_value(), model.bulletin.has_value()) << what;
    if (program.bulletin && model.bulletin) {
        EXPECT_EQ(*program.bulletin, *model.bulletin) << what;
    }
}

void runCallersCase(std::uint32_t seed) {
    Random random(seed);
    BoardFiles files = randomCallersBoard(random);
    int count = between(random, 1, 15);
    TempDir dir;
    testsupport::writeFile(dir.file("LASTCALL.DAT"), files.lastCalls);
    testsupport::writeFile(dir.file("USERS.DAT"), files.users);
    testsupport::writeFile(dir.file("CONFIG.CF0"), files.config);
    testsupport::writeFile(dir.file("BBS.DAT"), files.stats);
    // Taken before observe writes the earlier bulletin. Apart from the bulletin, the run must
    // leave the directory as it was: no data file changed and no file added.
    auto before = testsupport::snapshotDirectory(dir.path);
    Outcome program = observe(dir, "callers", "Vovazer.Ans", {std::to_string(count)});
    expectSameOutcome(program, modelCallers(files, count), "callers, seed " + std::to_string(seed));
    auto after = testsupport::snapshotDirectory(dir.path);
    after.erase("Vovazer.Ans");
    before.erase("Vovazer.Ans");
    EXPECT_EQ(after, before) << "seed " << seed;
}

void runTopListCase(std::uint32_t seed) {
    Random random(seed);
    const toplisttest::Program& program = chance(random, 50) ? toplisttest::Zirmal : toplisttest::Zirbek;
    BoardFiles files = randomTopListBoard(random);
    // The division drops a piece of a record at the end, so the count is of whole users.
    std::string argument = randomRankArgument(random, static_cast<int>(files.users.size() / bbsdata::UserRecordSize));
    TempDir dir;
    testsupport::writeFile(dir.file("USERS.DAT"), files.users);
    testsupport::writeFile(dir.file("BBS.DAT"), files.stats);
    auto before = testsupport::snapshotDirectory(dir.path);
    Outcome observed = observe(dir, program.name, program.bulletinName, {argument});
    expectSameOutcome(observed, modelTopList(program, files, argument),
                      std::string(program.name) + " " + argument + ", seed " + std::to_string(seed));
    auto after = testsupport::snapshotDirectory(dir.path);
    after.erase(program.bulletinName);
    before.erase(program.bulletinName);
    EXPECT_EQ(after, before) << "seed " << seed;
}

// Each shard is a test of its own with 200 consecutive seeds: shard 3 runs callers seeds 600 to
// 799, and top list seeds 1000600 to 1000799. The offset keeps the two ranges apart.
constexpr int Shards = 8;
constexpr int CasesPerShard = 200;

class DifferentialShard : public testing::TestWithParam<int> {};

TEST_P(DifferentialShard, CallersMatchesTheModel) {
    for (int n = 0; n < CasesPerShard; ++n) runCallersCase(static_cast<std::uint32_t>(GetParam() * CasesPerShard + n));
}

TEST_P(DifferentialShard, TopListsMatchTheModel) {
    for (int n = 0; n < CasesPerShard; ++n)
        runTopListCase(static_cast<std::uint32_t>(1000000 + GetParam() * CasesPerShard + n));
}

INSTANTIATE_TEST_SUITE_P(Seeds, DifferentialShard, testing::Range(0, Shards));

// Whether the running test has recorded a failure in its results from
// `parts` on; `parts` moves past them.
bool failedSince(int& parts) {
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    bool failed = false;
    // Goes through all the new parts even after a failure, so that the next call starts behind
    // them and does not count the same failure for another seed.
    for (; parts < result.total_part_count(); ++parts) failed = failed || result.GetTestPartResult(parts).failed();
    return failed;
}

// A long run says how far it has come every few seconds and when it ends,
// on standard output beside GoogleTest's own lines.
struct Progress {
    // Must stay the first member, as the test below fills it by position. The members after it
    // keep their defaults, and shown copies started, so it has to be declared later.
    int total = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown = started;
};

void showProgress(Progress& progress, int done, int failed) {
    auto now = std::chrono::steady_clock::now();
    // The last seed is reported however little time has passed, so a run of at least one case ends
    // with its totals.
    if (done < progress.total && now - progress.shown < std::chrono::seconds(5)) return;
    progress.shown = now;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - progress.started).count();
    std::cout << "Differential: " << done << " of " << progress.total << " seeds, " << failed << " failed, " << seconds
              << " s" << std::endl;
}

TEST(Differential, SeedFromTheEnvironment) {
    const char* seed = std::getenv("BULLETINS_SEED");
    if (seed == nullptr) GTEST_SKIP() << "set BULLETINS_SEED (and BULLETINS_CASES) for a longer run";
    const char* cases = std::getenv("BULLETINS_CASES");
    // Text that is not a number reads as seed 0.
    auto first = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
    // A count of zero or less runs no case at all.
    Progress progress{cases != nullptr ? std::atoi(cases) : 1000};
    int parts = 0, failed = 0;
    for (int n = 0; n < progress.total; ++n) {
        runCallersCase(first + static_cast<std::uint32_t>(n));
        // Both programs get the same seed here, without the shards' offset. To repeat one failure,
        // set BULLETINS_SEED to the seed in its message, such as 1000205 for a top list, and
        // BULLETINS_CASES to 1.
        runTopListCase(first + static_cast<std::uint32_t>(n));
        // A seed counts once, even if both of its cases fail.
        if (failedSince(parts)) ++failed;
        showProgress(progress, n + 1, failed);
    }
}

}  // namespace
