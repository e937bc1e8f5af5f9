// Writes the sample BBS of the repository: LASTCALL.DAT, USERS.DAT,
// CONFIG.CF0 and BBS.DAT of a small board whose callers and users show
// everything the bulletins can show.
//
//   make_sample_bbs DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "boards/record_writer.h"

namespace {

using recordwriter::LastCall;
using recordwriter::User;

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

LastCall call(std::uint8_t node, std::string alias, std::string city, std::string time, std::string baud) {
    LastCall record;
    record.node = node;
    record.alias = std::move(alias);
    record.city = std::move(city);
    record.loginTime = std::move(time);
    record.baud = std::move(baud);
    return record;
}

// Oldest first, as the BBS appends them; the newest call is the last record.
std::vector<LastCall> sampleCalls() {
    std::vector<LastCall> calls;
    LastCall c = call(1, "Velvet", "Murska Sobota", "08:02:11", "1200");
    c.flagReadMsg = 1;
    calls.push_back(c);
    c = call(2, "Night Owl", "Velenje", "08:40:55", "4800");
    c.flagLostCarrier = 1;
    c.callDownloadBytes = 40960;
    calls.push_back(c);
    c = call(1, "Modem Mike", "Ptuj", "09:15:03", "7200");
    c.flagDownload = 1;
    c.callDownloadBytes = 1250000;
    calls.push_back(c);
    c = call(3, "Lady Ada", "Novo Mesto", "10:01:47", "12000");
    c.flagPostMsg = 1;
    c.flagReadMsg = 1;
    calls.push_back(c);
    c = call(2, "Blue Monday", "Koper", "10:33:20", "16800");
    c.flagDownload = 1;
    c.callDownloadBytes = 3400000;
    calls.push_back(c);
    c = call(1, "Sysop", "Ljubljana, Slovenia", "11:00:00", "local");
    calls.push_back(c);
    c = call(3, "ZeroCool", "Kranj", "11:20:09", "19200");
    c.flagHackPassword = 1;
    c.flagLostCarrier = 1;
    calls.push_back(c);
    c = call(12, "Guest", "Test Terminal", "11:45:30", "local");
    c.flagReadMsg = 1;
    calls.push_back(c);
    c = call(2, "The Archivist of Endless Night", "Nova Gorica, Primorska", "12:05:44", "21600");
    c.flagUpload = 1;
    c.callUploadBytes = 104857600;
    calls.push_back(c);
    c = call(1, "Quillmar", "Trbovlje", "12:30:12", "24000");
    c.flagWanted = 1;
    c.flagReadMsg = 1;
    calls.push_back(c);
    c = call(3, "Velvet", "Murska Sobota", "13:10:00", "unknow");
    c.flagPostMsg = 1;
    calls.push_back(c);
    c = call(2, "Phreak Master", "Celje", "13:42:18", "2400");
    c.flagUpload = 1;
    c.flagDownload = 1;
    c.callUploadBytes = 2500000;
    c.callDownloadBytes = 730000;
    calls.push_back(c);
    c = call(1, "Sysop", "Ljubljana, Slovenia", "14:00:00", "local");
    calls.push_back(c);
    c = call(3, "Dark Angel", "Maribor", "14:20:31", "9600");
    c.flagUpload = 1;
    c.callUploadBytes = 8800000;
    calls.push_back(c);
    c = call(2, "Blue Monday", "Koper", "15:02:40", "28800");
    c.flagDownload = 1;
    c.flagWanted = 1;
    c.callDownloadBytes = 15700000;
    calls.push_back(c);
    c = call(1, "Lady Ada", "Novo Mesto", "15:40:02", "14400");
    c.flagReadMsg = 1;
    calls.push_back(c);
    c = call(3, "Newbie Nick", "Idrija", "16:12:09", "38400");
    c.newUser = 1;
    c.flagReadMsg = 1;
    calls.push_back(c);
    c = call(1, "Sysop", "Ljubljana, Slovenia", "16:30:00", "local");
    calls.push_back(c);
    return calls;
}

bool writeSample(const std::string& directory) {
    std::string lastCalls;
    for (const LastCall& c : sampleCalls()) lastCalls += recordwriter::encodeLastCall(c);
    std::string users;
    for (const User& u : sampleUsers()) users += recordwriter::encodeUser(u);
    recordwriter::BbsStats stats;
    stats.callsToday = 18;
    stats.downloadBytesToday = 21120960;
    stats.uploadBytesToday = 116157600;
    stats.totalCalls = 123456;
    return recordwriter::writeFile(directory + "/LASTCALL.DAT", lastCalls) &&
           recordwriter::writeFile(directory + "/USERS.DAT", users) &&
           recordwriter::writeFile(directory + "/CONFIG.CF0", recordwriter::encodeConfig()) &&
           recordwriter::writeFile(directory + "/BBS.DAT", recordwriter::encodeBbsStats(stats));
}

}  // namespace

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
