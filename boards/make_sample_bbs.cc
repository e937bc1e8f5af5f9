// Writes the sample BBS of the repository: LASTCALL.DAT, USERS.DAT,
// CONFIG.CF0 and BBS.DAT of a small board whose callers and users show
// everything the bulletins can show.
//
//   make_sample_bbs DIRECTORY
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "boards/record_writer.h"

namespace {

using recordwriter::LastCall;
using recordwriter::User;

// Each row is name, city, bytes uploaded and bytes downloaded, in the order of User's fields. The
// rows cover edge cases: Dark Angel and Phreak Master tie at 2000000000 uploaded, Night Owl has
// equal totals, Newbie Nick has none, and ZeroCool stays one byte short of a round million. Totals
// must not exceed 2147483647, the most a 32-bit signed field holds. Every alias in sampleCalls
// except Guest has a row here with the same spelling, so renaming one side alone would make a
// known caller unknown.
std::vector<User> sampleUsers() {
    return {
        {"Sysop", "Ljubljana, Slovenia", 1500000000, 900000000},
        {"Dark Angel", "Maribor", 2000000000, 150000000},
        {"Phreak Master", "Celje", 2000000000, 1200000000},
        {"Blue Monday", "Koper", 48000000, 2100000000},
        {"ZeroCool", "Kranj", 999999, 1999999},
        {"Lady Ada", "Novo Mesto", 73500000, 64000000},
        {"The Archivist of Endless Night", "Nova Gorica, Primorska", 650000000, 12000000},
        {"Modem Mike", "Ptuj", 0, 350000000},
        {"Velvet", "Murska Sobota", 12345678, 87654321},
        {"Night Owl", "Velenje", 5000000, 5000000},
        {"Quillmar", "Trbovlje", 310000000, 420000000},
        {"Newbie Nick", "Idrija", 0, 0},
    };
}

// Oldest first, as the BBS appends them; the newest call is the last record.
std::vector<LastCall> sampleCalls() {
    // clang-format off
    return {
        {.node = 1, .alias = "Velvet", .city = "Murska Sobota", .loginTime = "08:02:11", .baud = "1200",
         .flagReadMsg = 1},
        {.node = 2, .alias = "Night Owl", .city = "Velenje", .loginTime = "08:40:55", .baud = "4800",
         .flagLostCarrier = 1, .callDownloadBytes = 40960},
        {.node = 1, .alias = "Modem Mike", .city = "Ptuj", .loginTime = "09:15:03", .baud = "7200",
         .flagDownload = 1, .callDownloadBytes = 1250000},
        {.node = 3, .alias = "Lady Ada", .city = "Novo Mesto", .loginTime = "10:01:47", .baud = "12000",
         .flagPostMsg = 1, .flagReadMsg = 1},
        {.node = 2, .alias = "Blue Monday", .city = "Koper", .loginTime = "10:33:20", .baud = "16800",
         .flagDownload = 1, .callDownloadBytes = 3400000},
        {.node = 1, .alias = "Sysop", .city = "Ljubljana, Slovenia", .loginTime = "11:00:00", .baud = "local"},
        {.node = 3, .alias = "ZeroCool", .city = "Kranj", .loginTime = "11:20:09", .baud = "19200",
         .flagLostCarrier = 1, .flagHackPassword = 1},
        {.node = 12, .alias = "Guest", .city = "Test Terminal", .loginTime = "11:45:30", .baud = "local",
         .flagReadMsg = 1},
        {.node = 2, .alias = "The Archivist of Endless Night", .city = "Nova Gorica, Primorska",
         .loginTime = "12:05:44", .baud = "21600", .flagUpload = 1, .callUploadBytes = 104857600},
        {.node = 1, .alias = "Quillmar", .city = "Trbovlje", .loginTime = "12:30:12", .baud = "24000",
         .flagReadMsg = 1, .flagWanted = 1},
        {.node = 3, .alias = "Velvet", .city = "Murska Sobota", .loginTime = "13:10:00", .baud = "unknow",
         .flagPostMsg = 1},
        {.node = 2, .alias = "Phreak Master", .city = "Celje", .loginTime = "13:42:18", .baud = "2400",
         .flagDownload = 1, .flagUpload = 1, .callDownloadBytes = 730000, .callUploadBytes = 2500000},
        {.node = 1, .alias = "Sysop", .city = "Ljubljana, Slovenia", .loginTime = "14:00:00", .baud = "local"},
        {.node = 3, .alias = "Dark Angel", .city = "Maribor", .loginTime = "14:20:31", .baud = "9600",
         .flagUpload = 1, .callUploadBytes = 8800000},
        {.node = 2, .alias = "Blue Monday", .city = "Koper", .loginTime = "15:02:40", .baud = "28800",
         .flagDownload = 1, .flagWanted = 1, .callDownloadBytes = 15700000},
        {.node = 1, .alias = "Lady Ada", .city = "Novo Mesto", .loginTime = "15:40:02", .baud = "14400",
         .flagReadMsg = 1},
        {.node = 3, .alias = "Newbie Nick", .city = "Idrija", .loginTime = "16:12:09", .baud = "38400",
         .newUser = 1, .flagReadMsg = 1},
        {.node = 1, .alias = "Sysop", .city = "Ljubljana, Slovenia", .loginTime = "16:30:00", .baud = "local"},
    };
    // clang-format on
}

// These totals agree with sampleCalls, and nothing checks that, so a change to a call must be
// carried over here. There are 18 calls. Their downloads are 40960 + 1250000 + 3400000 + 730000 +
// 15700000 = 21120960, and their uploads 104857600 + 2500000 + 8800000 = 116157600. totalCalls
// stands apart from the list.
constexpr recordwriter::BbsStats SampleStats = {
    .callsToday = 18, .downloadBytesToday = 21120960, .uploadBytesToday = 116157600, .totalCalls = 123456};

// Encodes all four files in memory first and then writes them, so the disk is touched only once
// every record is ready.
bool writeSample(const std::string& directory) {
    std::string lastCalls;
    // Records are joined with no header or separator, so a record's place in the file is its place
    // in the list. Keeping the list's order is what leaves the newest call last.
    for (const LastCall& c : sampleCalls()) lastCalls += recordwriter::encodeLastCall(c);
    std::string users;
    for (const User& u : sampleUsers()) users += recordwriter::encodeUser(u);
    // The pairs hold copies of the strings. CONFIG.CF0 is a single record of zero bytes, the
    // default filler, as no field of it is set.
    const std::pair<const char*, std::string> files[] = {
        {"LASTCALL.DAT", lastCalls},
        {"USERS.DAT", users},
        {"CONFIG.CF0", recordwriter::encodeConfig()},
        {"BBS.DAT", recordwriter::encodeBbsStats(SampleStats)},
    };
    // The first failure ends the loop, and files already written stay in the directory. Files of
    // the same names are overwritten, so the program can be run again on the same place. The
    // directory must exist, since opening a file for writing does not create one.
    for (const auto& [name, bytes] : files)
        if (!recordwriter::writeFile(directory + "/" + name, bytes)) return false;
    return true;
}

}  // namespace

// Exit code 2 means a wrong number of arguments, 1 that a data file could not be written, and 0
// that all four are in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_bbs DIRECTORY\n");
        return 2;
    }
    if (!writeSample(argv[1])) {
        std::fprintf(stderr, "make_sample_bbs: cannot write the data files in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
