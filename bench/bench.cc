// make bench: the programs on large generated boards, each timed in the same
// run against the cost of reading its input files once (cat of the same
// files to /dev/null) and against its floor: reading them once and writing
// as many bytes as the bulletin and each of its companions hold, each a
// file made durable as a bulletin is.
//
//   bench BIN_DIR [RUNS [SHRINK]]
//
// Every case runs the program, cat and its floor one after the other with
// the page cache warm, RUNS times a round (15), in rounds until the median
// of program / floor moves by no more than 2% in a round: the machine's
// other work moves any single pair, and the fastest run of each alone pairs
// a lucky floor with an ordinary program. The floor writes the bulletin's
// bytes as a bulletin is written: to a file, made durable with fsync, which
// on a disk costs milliseconds however few the bytes. Peak memory is the
// program's own (ru_maxrss). With strace installed, each case also counts
// the program's read calls. The worst cases of callers are run once more
// with an exclusion list, each run paired the same way with the run
// without it, so that the ratio is what the list adds. The boards lie in a directory of their own
// under TMPDIR (or /tmp), taken away at the end; SHRINK divides every
// board's records (1), for a quick look at the bench itself.
//
// Exit code 0 when every goal is met, 1 when one is missed (or its ratio
// never settled), 2 when the bench could not measure.
//
//   bench --measure DIR PROGRAM [ARGUMENT...]   one timed run, from a fresh process
//   bench --floor PATH BYTES INPUT...           the floor: INPUTs read once, a file of each of
//                                               BYTES (sizes, separated by commas) written durably
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bbsdata/records.h"
#include "boards/record_writer.h"

namespace {

constexpr int DefaultRuns = 15;

struct Measure {
    double seconds = 0;
    long peakKibibytes = 0;
    int exitCode = -1;
};

// ---- boards -----------------------------------------------------------

struct Board {
    std::string directory;
    std::vector<std::string> inputs;   // the files the program reads
    std::vector<std::string> outputs;  // the files it writes: the bulletin and its companions
};

// The boards' directory, taken away however the run ends.
std::string benchDirectory;

void removeBenchDirectory() {
    if (benchDirectory.empty()) return;
    if (DIR* directory = opendir(benchDirectory.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((benchDirectory + "/" + name).c_str());
        }
        closedir(directory);
    }
    rmdir(benchDirectory.c_str());
}

// The bench could not measure: exit code 2, apart from 1 for a missed goal.
[[noreturn]] __attribute__((format(printf, 1, 2))) void stop(const char* format, ...) {
    std::fprintf(stderr, "bench: ");
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\n");
    removeBenchDirectory();
    std::exit(2);
}

void writeOrExit(const std::string& path, const std::string& bytes) {
    if (!recordwriter::writeFile(path, bytes)) stop("cannot write %s", path.c_str());
}

std::string userName(int number) { return "User " + std::to_string(number); }

std::string numberedUsers(int count) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count) * bbsdata::UserRecordSize);
    for (int number = 0; number < count; ++number)
        bytes += recordwriter::encodeUser(
            {userName(number), "City " + std::to_string(number % 977), number * 1000, number * 2000});
    return bytes;
}

void writeCallersFiles(const Board& board, const std::string& calls, int users) {
    writeOrExit(board.directory + "/LASTCALL.DAT", calls);
    writeOrExit(board.directory + "/USERS.DAT", numberedUsers(users));
    writeOrExit(board.directory + "/CONFIG.CF0", recordwriter::encodeConfig());
    writeOrExit(board.directory + "/BBS.DAT", recordwriter::encodeBbsStats({}));
}

Board callersBoard(const std::string& directory) {
    return {directory, {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"}, {"Vovazer.Ans"}};
}

// Calls of known users at random, one in ten a local logon (passed over),
// the others at the speeds of the speed table.
Board writeTypicalCallersBoard(const std::string& directory, int records, int users) {
    static const char* const speeds[] = {"2400", "9600", "14400", "28800", "38400", "unknow"};
    std::mt19937 random(11);
    std::string calls;
    calls.reserve(static_cast<std::size_t>(records) * bbsdata::LastCallRecordSize);
    for (int i = 0; i < records; ++i) {
        recordwriter::LastCall call;
        call.alias = userName(static_cast<int>(random() % static_cast<unsigned>(users)));
        call.city = "City";
        call.loginTime = "12:00:00";
        call.baud = random() % 10 == 0 ? "local" : speeds[random() % 6];
        call.flagDownload = static_cast<std::uint8_t>(random() % 2);
        call.callDownloadBytes = static_cast<std::int32_t>(random() % 5000000);
        calls += recordwriter::encodeLastCall(call);
    }
    Board board = callersBoard(directory);
    writeCallersFiles(board, calls, users);
    return board;
}

// Every call a local logon of a known user: the walk visits every record and
// lists no one. The newest call names the last user, so the first lookup
// reads all of USERS.DAT.
Board writeWorstCallersBoard(const std::string& directory, int records, int users) {
    std::string calls;
    calls.reserve(static_cast<std::size_t>(records) * bbsdata::LastCallRecordSize);
    for (int i = 0; i < records; ++i) {
        recordwriter::LastCall call;
        call.alias = userName(users - 1 - (records - 1 - i) % users);
        call.city = "City";
        call.loginTime = "12:00:00";
        call.baud = "local";
        calls += recordwriter::encodeLastCall(call);
    }
    Board board = callersBoard(directory);
    writeCallersFiles(board, calls, users);
    return board;
}

// Users stored in ascending order of the ranked total (the order that made
// the exchange sort slowest); the other total descends.
Board writeTopListBoard(const std::string& directory, int users, bool ranksUploads,
                        const std::vector<std::string>& outputs) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(users) * bbsdata::UserRecordSize);
    for (int number = 1; number <= users; ++number) {
        recordwriter::User user{userName(number), "Town " + std::to_string(number % 977), number, users - number};
        if (!ranksUploads) std::swap(user.uploadBytes, user.downloadBytes);
        bytes += recordwriter::encodeUser(user);
    }
    recordwriter::BbsStats stats;
    stats.uploadBytesToday = 12000000;
    stats.downloadBytesToday = 34000000;
    writeOrExit(directory + "/Users.dat", bytes);
    writeOrExit(directory + "/BBS.dat", recordwriter::encodeBbsStats(stats));
    return {directory, {"Users.dat", "BBS.dat"}, outputs};
}

// ---- runs -------------------------------------------------------------

// This program, as its measurer and its floor run it again.
std::string benchPath;

std::string selfPath() { return benchPath; }

std::vector<char*> argv(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The measurer: runs the program once from this fresh process, so that the
// peak memory is the program's and not what the board generator held.
int measureOnce(const std::string& directory, std::vector<std::string> command) {
    auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        std::vector<char*> words = argv(command);
        execvp(words[0], words.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

// The floor: the input files read once, as cat reads them, and for each
// file the program writes (the bulletin, each companion) as many bytes
// written to a file beside them and made durable, as the programs write a
// bulletin, so that a power cut cannot leave it empty. The files are PATH,
// PATH.2, PATH.3 ...; BYTES lists their sizes, separated by commas.
int readOnceAndWrite(const std::string& path, const std::string& sizes, const std::vector<std::string>& inputs) {
    static char block[128 * 1024];
    for (const std::string& input : inputs) {
        int file = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return 1;
        while (read(file, block, sizeof block) > 0) {}
        close(file);
    }
    std::memset(block, 0, sizeof block);
    int number = 1;
    for (std::size_t start = 0; start <= sizes.size(); ++number) {
        std::size_t end = std::min(sizes.find(',', start), sizes.size());
        long long count = std::atoll(sizes.substr(start, end - start).c_str());
        start = end + 1;
        std::string name = number == 1 ? path : path + "." + std::to_string(number);
        int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0) return 1;
        while (count > 0) {
            auto chunk = static_cast<std::size_t>(std::min<long long>(count, sizeof block));
            if (write(file, block, chunk) != static_cast<ssize_t>(chunk)) return 1;
            count -= static_cast<long long>(chunk);
        }
        if (fsync(file) != 0 || close(file) != 0) return 1;
    }
    return 0;
}

// Every run starts with the disk idle: what the run before it left to write
// out is no part of its cost.
Measure measure(const std::string& directory, const std::vector<std::string>& command) {
    sync();
    std::vector<std::string> words = {selfPath(), "--measure", directory};
    words.insert(words.end(), command.begin(), command.end());
    int report[2];
    if (pipe(report) != 0) stop("cannot make a pipe");
    pid_t measurer = fork();
    if (measurer == 0) {
        dup2(report[1], STDOUT_FILENO);
        close(report[0]);
        std::vector<char*> pointers = argv(words);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(report[1]);
    char text[128] = {};
    ssize_t got = read(report[0], text, sizeof text - 1);
    close(report[0]);
    waitpid(measurer, nullptr, 0);
    Measure result;
    if (got > 0) std::sscanf(text, "%lf %ld %d", &result.seconds, &result.peakKibibytes, &result.exitCode);
    return result;
}

long long fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// read and pread calls of one run under strace -c, or -1 without strace.
long readCalls(const std::string& directory, const std::vector<std::string>& command) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
    std::string counts = directory + "/strace.out";
    std::string line = "cd '" + directory + "' && strace -c -o '" + counts + "'";
    for (const std::string& word : command) line += " '" + word + "'";
    line += " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) return -1;
    // Rows of "% time, seconds, usecs/call, calls, [errors,] syscall".
    long calls = 0;
    if (FILE* summary = std::fopen(counts.c_str(), "r")) {
        char row[256];
        while (std::fgets(row, sizeof row, summary)) {
            std::vector<std::string> fields;
            for (char* field = std::strtok(row, " \t\n"); field != nullptr; field = std::strtok(nullptr, " \t\n"))
                fields.emplace_back(field);
            if (fields.size() >= 5 && (fields.back() == "read" || fields.back() == "pread64"))
                calls += std::atol(fields[3].c_str());
        }
        std::fclose(summary);
    }
    unlink(counts.c_str());
    return calls;
}

// ---- cases ------------------------------------------------------------

// Runs come in rounds until the median ratio of the case settles: a round
// that moves it by no more than Settled of itself ends the case.
constexpr int MaxRounds = 20;
constexpr double Settled = 0.02;

struct Timing {
    double programSeconds = 0;   // the median run
    double readOnceSeconds = 0;  // cat of the input files
    double floorSeconds = 0;     // the input files read once and the bulletin written durably
    double ratio = 0;            // the median of program / floor, each pair run back to back
    bool settled = false;
    int runs = 0;
    long peakKibibytes = 0;  // of the largest run
    long reads = -1;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// `command` and, right after each of its runs, `pairedWith` (and cat of the
// board's files, when `readOnce` is given), in rounds until the median of
// command / pairedWith settles.
Timing timePaired(const Board& board, const std::vector<std::string>& command,
                  const std::vector<std::string>& pairedWith, const std::vector<std::string>& readOnce, int roundRuns) {
    Timing timing;
    std::vector<double> programSeconds, readOnceSeconds, pairedSeconds, ratios;
    double previousRatio = 0;
    for (int round = 1; round <= MaxRounds && !timing.settled; ++round) {
        for (int run = 0; run < roundRuns; ++run) {
            Measure program = measure(board.directory, command);
            if (program.exitCode != 0) stop("%s ended with %d", command[0].c_str(), program.exitCode);
            timing.peakKibibytes = std::max(timing.peakKibibytes, program.peakKibibytes);
            programSeconds.push_back(program.seconds);
            if (!readOnce.empty()) readOnceSeconds.push_back(measure(board.directory, readOnce).seconds);
            Measure paired = measure(board.directory, pairedWith);
            if (paired.exitCode != 0) stop("%s ended with %d", pairedWith[0].c_str(), paired.exitCode);
            pairedSeconds.push_back(paired.seconds);
            ratios.push_back(programSeconds.back() / pairedSeconds.back());
        }
        timing.ratio = median(ratios);
        timing.settled = round > 1 && std::abs(timing.ratio - previousRatio) <= Settled * previousRatio;
        previousRatio = timing.ratio;
    }
    timing.runs = static_cast<int>(ratios.size());
    timing.programSeconds = median(programSeconds);
    if (!readOnceSeconds.empty()) timing.readOnceSeconds = median(readOnceSeconds);
    timing.floorSeconds = median(pairedSeconds);
    return timing;
}

// The program against its floor, cat of its files beside them.
Timing timeCase(const Board& board, const std::vector<std::string>& command, int roundRuns) {
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), board.inputs.begin(), board.inputs.end());
    const std::string floorFile = "floor.out";
    measure(board.directory, command);  // warms the page cache and makes the bulletin once
    std::string sizes;
    for (const std::string& output : board.outputs)
        sizes += (sizes.empty() ? "" : ",") + std::to_string(fileSize(board.directory + "/" + output));
    std::vector<std::string> floor = {selfPath(), "--floor", floorFile, sizes};
    floor.insert(floor.end(), board.inputs.begin(), board.inputs.end());
    Timing timing = timePaired(board, command, floor, cat, roundRuns);
    timing.reads = readCalls(board.directory, command);
    unlink((board.directory + "/" + floorFile).c_str());
    for (std::size_t number = 2; number <= board.outputs.size(); ++number)
        unlink((board.directory + "/" + floorFile + "." + std::to_string(number)).c_str());
    return timing;
}

// The program with an option against the same run without it.
Timing timeAgainstWithout(const Board& board, const std::vector<std::string>& command,
                          const std::vector<std::string>& without, int roundRuns) {
    measure(board.directory, command);  // warms the page cache
    return timePaired(board, command, without, {}, roundRuns);
}

void removeBoard(const Board& board) {
    for (const std::string& name : board.inputs) unlink((board.directory + "/" + name).c_str());
    for (const std::string& name : board.outputs) unlink((board.directory + "/" + name).c_str());
}

// Goals missed so far, and the verdict on one: a goal is met only by a
// figure that settled.
int missedGoals = 0;

const char* verdict(bool met) {
    if (!met) ++missedGoals;
    return met ? "met" : "MISS";
}

double mebibytes(long kibibytes) { return static_cast<double>(kibibytes) / 1024; }

// 1000000 as "1,000,000".
std::string withCommas(int number) {
    std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
        text += digits[at];
    }
    return text;
}

// An exclusion list of `count` names, none of them a user's, in the board's
// directory: one more of its files.
void writeExclusionList(Board& board, int count) {
    std::string names = "; visitors who are not to be shown\n";
    for (int number = 1; number <= count; ++number) names += "Visitor " + std::to_string(number) + "\n";
    writeOrExit(board.directory + "/visitors.txt", names);
    board.inputs.push_back("visitors.txt");
}

// A row of the paired cases: the program with the option, without it, and
// the median of with / without.
void printPairedRow(const std::string& title, const Timing& timing, double goal) {
    std::printf("%-72s %7.1f ms %7.1f ms %6.2fx %4d%s  %4.2fx %-4s\n", title.c_str(), timing.programSeconds * 1000,
                timing.floorSeconds * 1000, timing.ratio, timing.runs, timing.settled ? " " : "?", goal,
                verdict(timing.settled && timing.ratio <= goal));
    std::fflush(stdout);
}

// A goal of 0: the case has no goal of its own.
void printRow(const std::string& title, const Timing& timing, double goal) {
    std::printf("%-56s %7.1f ms %7.1f ms %7.1f ms %6.2fx %4d%s", title.c_str(), timing.programSeconds * 1000,
                timing.readOnceSeconds * 1000, timing.floorSeconds * 1000, timing.ratio, timing.runs,
                timing.settled ? " " : "?");
    if (goal > 0) {
        std::printf("  %4.1fx %-4s", goal, verdict(timing.settled && timing.ratio <= goal));
    } else {
        std::printf("  %10s", "");
    }
    std::printf(" %7.1f MiB", mebibytes(timing.peakKibibytes));
    if (timing.reads >= 0) std::printf(" %6ld", timing.reads);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (char* self = realpath(argv[0], nullptr)) {
        benchPath = self;
        std::free(self);
    }
    if (argc >= 4 && std::string(argv[1]) == "--measure")
        return measureOnce(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc >= 4 && std::string(argv[1]) == "--floor")
        return readOnceAndWrite(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: bench BIN_DIR [RUNS [SHRINK]]\n");
        return 2;
    }
    char* absolute = realpath(argv[1], nullptr);
    if (absolute == nullptr) {
        std::fprintf(stderr, "bench: no programs in %s\n", argv[1]);
        return 2;
    }
    std::string bin = absolute;
    std::free(absolute);
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : DefaultRuns;
    int shrink = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/bulletins-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "bench: cannot make a directory like %s\n", pattern.c_str());
        return 2;
    }
    benchDirectory = pattern;
    const std::string& directory = benchDirectory;

    std::printf("Runs in rounds of %d, page cache warm, until a round moves the median ratio by no more\n"
                "than %.0f%% (at most %d rounds; a ratio marked ? never settled and meets no goal). Each\n"
                "figure is the median run. Read once: cat of the input files to /dev/null. Floor: one\n"
                "process that reads the input files once and writes the bytes of the bulletin and of each\n"
                "companion durably (fsync), each to a file of its own, as every program must so that a\n"
                "power cut cannot leave an empty bulletin. Ratio: the median of program / floor, each pair\n"
                "run back to back. Reads: read and pread calls of one run (strace).\n\n",
                runs, Settled * 100, MaxRounds);
    std::printf("%-56s %10s %10s %10s %7s %5s %12s %11s %6s\n", "case", "program", "read once", "floor", "ratio",
                "runs", "goal", "peak memory", "reads");
    const std::vector<std::string> callers = {bin + "/callers", "15"};
    auto count = [shrink](int number) { return std::max(1, number / shrink); };
    auto title = [](const char* format, int a, int b = 0) {
        char text[96];
        std::snprintf(text, sizeof text, format, withCommas(a).c_str(), withCommas(b).c_str());
        return std::string(text);
    };

    Board board = writeTypicalCallersBoard(directory, count(100000), count(20000));
    printRow(title("callers 15, typical: %s calls, %s users", count(100000), count(20000)),
             timeCase(board, callers, runs), 1.5);
    removeBoard(board);

    // Each worst case is timed again with a list of 1,000 names, against
    // itself without the list, once the table is done.
    const std::vector<std::string> callersExcluding = {bin + "/callers", "15", "--exclude=visitors.txt"};
    std::vector<std::pair<std::string, Timing>> exclusions;
    board = writeWorstCallersBoard(directory, count(100000), count(20000));
    Timing worst = timeCase(board, callers, runs);
    printRow(title("callers 15, worst: %s local logons, %s users", count(100000), count(20000)), worst, 3);
    writeExclusionList(board, 1000);
    exclusions.emplace_back(title("worst: %s local logons, %s users", count(100000), count(20000)),
                            timeAgainstWithout(board, callersExcluding, callers, runs));
    removeBoard(board);

    board = writeWorstCallersBoard(directory, count(1000000), count(20000));
    Timing million = timeCase(board, callers, runs);
    printRow(title("callers 15, worst: %s local logons, %s users", count(1000000), count(20000)), million, 0);
    writeExclusionList(board, 1000);
    exclusions.emplace_back(title("worst: %s local logons, %s users", count(1000000), count(20000)),
                            timeAgainstWithout(board, callersExcluding, callers, runs));
    removeBoard(board);

    board = writeTypicalCallersBoard(directory, count(1000000), count(200000));
    printRow(title("callers 15, typical: %s calls, %s users", count(1000000), count(200000)),
             timeCase(board, callers, runs), 1.5);
    removeBoard(board);

    board = writeWorstCallersBoard(directory, count(1000000), count(200000));
    printRow(title("callers 15, worst: %s local logons, %s users", count(1000000), count(200000)),
             timeCase(board, callers, runs), 3);
    removeBoard(board);

    const std::string ranks = std::to_string(count(100000));
    board = writeTopListBoard(directory, count(100000), true, {"ZIRMAL.ANS"});
    Timing zirmal = timeCase(board, {bin + "/zirmal", ranks}, runs);
    printRow(title("zirmal %s: %s users in ascending order", count(100000), count(100000)), zirmal, 2);
    removeBoard(board);

    board = writeTopListBoard(directory, count(100000), false, {"ZIRBEK.ANS"});
    printRow(title("zirbek %s: %s users in ascending order", count(100000), count(100000)),
             timeCase(board, {bin + "/zirbek", ranks}, runs), 2);
    removeBoard(board);

    board = writeTopListBoard(directory, count(100000), true, {"ZIRMAL.ANS", "ZIRMAL.ASC"});
    Timing ascii = timeCase(board, {bin + "/zirmal", "--ascii", ranks}, runs);
    printRow(title("zirmal --ascii %s: %s users", count(100000), count(100000)), ascii, 2);
    removeBoard(board);

    board = writeTopListBoard(directory, count(100000), true, {"ZIRMAL.ANS", "ZIRMAL.HTM"});
    Timing html = timeCase(board, {bin + "/zirmal", "--html", ranks}, runs);
    printRow(title("zirmal --html %s: %s users", count(100000), count(100000)), html, 2);
    removeBoard(board);

    const std::string allRanks = std::to_string(count(1000000));
    board = writeTopListBoard(directory, count(1000000), true, {"ZIRMAL.ANS"});
    printRow(title("zirmal %s: %s users in ascending order", count(1000000), count(1000000)),
             timeCase(board, {bin + "/zirmal", allRanks}, runs), 0);
    // In ascending order every user read takes a place among the ten kept.
    Timing topTen = timeCase(board, {bin + "/zirmal", "10"}, runs);
    printRow(title("zirmal 10: %s users in ascending order", count(1000000)), topTen, 0);
    removeBoard(board);

    board = writeTopListBoard(directory, count(1000000), false, {"ZIRBEK.ANS"});
    printRow(title("zirbek %s: %s users in ascending order", count(1000000), count(1000000)),
             timeCase(board, {bin + "/zirbek", allRanks}, runs), 0);
    removeBoard(board);
    removeBenchDirectory();

    std::printf("\nWith an exclusion list of 1,000 names, each run paired with the same run without it:\n\n");
    std::printf("%-72s %10s %10s %7s %5s %11s\n", "case", "with", "without", "ratio", "runs", "goal");
    for (const auto& [row, timing] : exclusions) printPairedRow("callers 15 --exclude, " + row, timing, 1.1);

    double growth = million.programSeconds / worst.programSeconds;
    std::printf("\ncallers worst case, 10 times the records: %.2fx the time (floor %.2fx), goal at most 11x: %s\n",
                growth, million.floorSeconds / worst.floorSeconds,
                verdict(million.settled && worst.settled && growth <= 11));
    std::printf("callers peak memory at the most records: %.1f MiB, goal under 16 MiB: %s\n",
                mebibytes(million.peakKibibytes), verdict(million.peakKibibytes < 16 * 1024));
    std::printf("zirmal 10 peak memory at %s users: %.1f MiB, goal under 4 MiB: %s\n",
                withCommas(count(1000000)).c_str(), mebibytes(topTen.peakKibibytes),
                verdict(topTen.peakKibibytes < 4 * 1024));
    for (const auto& [option, timing] : {std::pair{"--ascii", ascii}, std::pair{"--html", html}})
        std::printf("zirmal %s peak memory: %.1f MiB, %.1f MiB more than without, goal at most 16 MiB more: %s\n",
                    option, mebibytes(timing.peakKibibytes), mebibytes(timing.peakKibibytes - zirmal.peakKibibytes),
                    verdict(timing.peakKibibytes - zirmal.peakKibibytes <= 16 * 1024));
    if (missedGoals > 0) {
        std::printf("\n%d goal%s missed\n", missedGoals, missedGoals == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
