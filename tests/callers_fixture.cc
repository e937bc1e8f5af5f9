/*
 * Builds a small BBS directory, runs callers in it and supplies the texts its outcome is compared
 * with. A Board goes through writeBoard into four data files; runCallers starts the program there
 * and compares those files before and after; splitBulletin cuts the bulletin into header, caller
 * lines and footer. The remaining functions put together expected bytes for the console log,
 * caller lines and footer rows, from fields the test has already cut or padded. runBoard joins the
 * steps in their needed order: fill the directory, run, then read the bulletin.
 */
#include "tests/callers_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace callerstest {

void writeBoard(const std::string& directory, const Board& board) {
    testsupport::writeFile(directory + "/LASTCALL.DAT", testsupport::lastCalls(board.calls));
    testsupport::writeFile(directory + "/USERS.DAT", testsupport::users(board.users));
    testsupport::writeFile(directory + "/CONFIG.CF0", recordwriter::encodeConfig());
    testsupport::writeFile(directory + "/BBS.DAT", recordwriter::encodeBbsStats(board.stats));
}

void writeBoard(const testsupport::TempDir& dir, const Board& board) { writeBoard(dir.path, board); }

// Node, city and time are fixed, so calls made here differ only in alias and baud.
LastCall remoteCall(const std::string& alias, const std::string& baud) {
    LastCall call;
    call.node = 1;
    call.alias = alias;
    call.city = "Somewhere";
    call.loginTime = "12:00:00";
    call.baud = baud;
    return call;
}

LastCall localCall(const std::string& alias) { return remoteCall(alias, "local"); }

// The only user is Sysop, so a search of USERS.DAT for Caller1 or a later alias finds no match.
Board boardOfRemoteCallers(int count) {
    Board board;
    for (int i = 1; i <= count; ++i) board.calls.push_back(remoteCall("Caller" + std::to_string(i)));
    board.users.push_back({"Sysop", "Home", 0, 0});
    return board;
}

namespace {

bool isDataFileName(std::string name) {
    // toupper is undefined for a negative value other than EOF, which a signed char holds for
    // bytes above 0x7F; hence the cast.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "LASTCALL.DAT" || name == "USERS.DAT" || name == "CONFIG.CF0" || name == "BBS.DAT";
}

std::map<std::string, testsupport::FileSnapshot> dataFiles(const testsupport::TempDir& dir) {
    std::map<std::string, testsupport::FileSnapshot> files;
    for (const auto& [name, shot] : testsupport::snapshotDirectory(dir.path))
        if (isDataFileName(name)) files[name] = shot;
    return files;
}

}  // namespace

// The maps are compared whole, so a file the test removed beforehand must still be absent
// afterwards. A mismatch fails the test but still hands back the result.
testsupport::RunResult runCallers(const testsupport::TempDir& dir, const std::vector<std::string>& arguments,
                                  const std::vector<std::pair<std::string, std::string>>& environment) {
    auto before = dataFiles(dir);
    testsupport::RunResult result =
        testsupport::runIn(dir.path, "callers", arguments, [&](auto& options) { options.environment = environment; });
    // No run, whatever its ending, changes a data file.
    EXPECT_EQ(dataFiles(dir), before) << "a data file changed";
    return result;
}

// filesProcessed must lie in 0 to 4, as it counts off the four texts. With 2 the log is the start
// screen, an empty line, and the Lastcaller and Users.dat lines.
std::string progressLog(int filesProcessed) {
    static const char* const lines[] = {
        "[\u25A0] Processing Lastcaller data!\n",
        "[\u25A0] Processing Users.dat!\n",
        "[\u25A0] Processing Config.Cf0!\n",
        "[\u25A0] Processing BBS data!\n",
    };
    std::string log = std::string(StartScreenLog) + "\n";
    for (int i = 0; i < filesProcessed; ++i) log += lines[i];
    return log;
}

std::string completeRunLog(int linesWritten) {
    return progressLog(4) + "[\u25A0] Scanning User:[" + std::to_string(linesWritten) + "]\n" +
           "[\u25A0] Closing output files\n";
}

// wellFormed turns true only when everything between header and footer is made of lines ending in
// CR LF. Without the header's end all parts stay empty; without a footer the lines run to the end
// of the text.
BulletinParts splitBulletin(const std::string& bulletin) {
    BulletinParts parts;
    const std::string headerEnd = std::string("WN\x1b[7;1H\x1b[0;1;30m") + Separator + "\x1b[s\r\n\x1b[u";
    // The header holds the same separator, so the first letters of the legend are needed to tell
    // the footer's.
    const std::string footerStart = Separator + " \x1b[0;1mD\x1b[0mOWN";
    std::size_t header = bulletin.find(headerEnd);
    if (header == std::string::npos) return parts;
    header += headerEnd.size();
    std::size_t footer = bulletin.find(footerStart, header);
    if (footer == std::string::npos) footer = bulletin.size();
    parts.header = bulletin.substr(0, header);
    parts.footer = bulletin.substr(footer);
    std::string lines = bulletin.substr(header, footer - header);
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find("\r\n", start);
        // A tail without CR LF ends the cut: header, footer and the earlier lines are already
        // filled in, but wellFormed stays false.
        if (end == std::string::npos) return parts;
        parts.callerLines.push_back(lines.substr(start, end + 2 - start));
        start = end + 2;
    }
    parts.wellFormed = true;
    return parts;
}

std::vector<std::string> leftoverTemporaryFiles(const testsupport::TempDir& dir) {
    // The bulletin is written to a hidden file beside it; the tests make none.
    return testsupport::hiddenEntries(dir.path);
}

std::string slots(const std::string& marks) {
    std::string text;
    for (char mark : marks) text += mark == '.' ? Esc + "[0;37m\xFA" : Esc + "[1;33m" + mark;
    return text;
}

std::string expectedLine(const std::string& node, const std::string& time, const std::string& speed,
                         const std::string& alias, const std::string& city, const std::string& remarks,
                         const std::string& up, const std::string& down) {
    return " " + Esc + "[0;1;33m" + node + " " + Esc + "[0;1;30m" + time + " " + Esc + "[0;1;33m" + speed + " " + Esc +
           "[0;1m" + alias + " " + Esc + "[1;33m" + city + "  " + Esc + "[0;1;30m" + remarks + " " + Esc + "[5m" + Esc +
           "[0;1m" + up + " " + Esc + "[0;1;30mKb " + Esc + "[0;1m" + down + " " + Esc + "[0;1;30mKb\r\n";
}

std::string padded(const std::string& text, std::size_t width) {
    // Cutting first keeps the unsigned subtraction from wrapping: "Guest" at width 15 gets 10
    // blanks, a 30-byte text is cut to 15 and gets none.
    std::string shown = text.substr(0, width);
    return shown + std::string(width - shown.size(), ' ');
}

std::string todayRow(const std::string& calls, const std::string& up, const std::string& down) {
    // The row holds two CR LF: the first stands between a cursor save and restore, so it does not
    // end the row on the display.
    return Separator + "   " + Esc + "[0;1mToDaY:  CaLLS: " + Esc + "[0;1;33m[" + Esc + "[0;1m" + calls + Esc +
           "[0;1;33m]  " + Esc + "[0;1mUPLoaDS: " + Esc + "[0;1;33m[" + Esc + "[0;1m" + up + Esc + "[0;1;33m] " + Esc +
           "[0;1;30mKB  " + Esc + "[0;1mDoWNLoaDS" + Esc + "[s\r\n" + Esc + "[u: " + Esc + "[0;1;33m[" + Esc + "[0;1m" +
           down + Esc + "[0;1;33m] " + Esc + "[0;1;30mKB  " + Esc + "[0;1m:ToDaY\r\n";
}

std::string totalRow(const std::string& calls, const std::string& up, const std::string& down) {
    return "   ToTaL:  CaLLS: " + Esc + "[0;1;33m[" + Esc + "[0;1m" + calls + Esc + "[0;1;33m]  " + Esc +
           "[0;1mUPLoaDS: " + Esc + "[0;1;33m[" + Esc + "[0;1m" + up + Esc + "[0;1;33m] " + Esc + "[0;1;30mMB  " + Esc +
           "[0;1mDoWNLoaDS: " + Esc + "[0;1;33m[" + Esc + "[0;1m" + down + Esc + "[0;1;33m] " + Esc + "[0;1;30mMB  " +
           Esc + "[0;1m:ToTal\r\n";
}

RunOfOne runBoard(const Board& board, int count, const std::vector<std::pair<std::string, std::string>>& env) {
    testsupport::TempDir dir;
    writeBoard(dir, board);
    RunOfOne run;
    // With no second argument the bulletin has its default name, the one read below. The exit code
    // is not checked here; the test judges it through run.result.
    run.result = runCallers(dir, {std::to_string(count)}, env);
    run.parts = splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans")));
    EXPECT_TRUE(leftoverTemporaryFiles(dir).empty());
    return run;
}

LastCall remote(const std::string& alias) { return remoteCall(alias); }
LastCall local(const std::string& alias) { return localCall(alias); }

}  // namespace callerstest
