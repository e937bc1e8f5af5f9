// Times zirmal on a board of many users whose upload totals ascend in file
// order (the order that made the exchange sort slowest) with a rank count
// as large as the board, and reports wall time and peak memory.
//
//   toplist_bench [users] [path of zirmal]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/record_writer.h"

namespace {

// The board size when no first argument is given; the rank count follows it, since main passes the
// same number to both.
constexpr int DefaultUserCount = 100000;

// Builds the whole of Users.dat in memory before writing it. The reserve only spares regrowth of
// the string while records are appended, so its figure affects speed and not the bytes written.
bool writeBoard(const std::string& directory, int userCount) {
    std::string users;
    users.reserve(static_cast<std::size_t>(userCount) * 364);
    // Counting from 1 makes uploads rise and downloads fall with the record's position: three
    // users get uploads 1, 2, 3 and downloads 2, 1, 0.
    for (int number = 1; number <= userCount; ++number) {
        recordwriter::User user;
        user.name = "User " + std::to_string(number);
        // Towns repeat: user 977 gets Town 0 and user 978 gets Town 1.
        user.city = "Town " + std::to_string(number % 977);
        user.uploadBytes = number;
        user.downloadBytes = userCount - number;
        users += recordwriter::encodeUser(user);
    }
    recordwriter::BbsStats stats;
    stats.uploadBytesToday = 12000000;
    stats.downloadBytesToday = 34000000;
    return recordwriter::writeFile(directory + "/Users.dat", users) &&
           recordwriter::writeFile(directory + "/BBS.dat", recordwriter::encodeBbsStats(stats));
}

// The -1 stays when fork fails and is set again when a signal ends the child; main turns either
// into a failing exit.
struct Measurement {
    int exitCode = -1;
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    long peakKibibytes = 0;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// The child moves into the board's directory and becomes zirmal; the parent waits and takes the
// resource usage of that one child. The clock starts before fork, so process start-up counts in
// the wall time.
Measurement runZirmal(const std::string& program, const std::string& directory, int rankCount) {
    Measurement measured;
    std::string count = std::to_string(rankCount);
    auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        // Opened for reading and writing, so one descriptor serves the input and both outputs and
        // zirmal's own output stays out of the report.
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        // _exit leaves alone the stdio buffers copied from the parent, which exit would flush a
        // second time.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return measured;
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also hands back the child's CPU times and peak memory.
    wait4(child, &status, 0, &usage);
    measured.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.userSeconds = seconds(usage.ru_utime);
    measured.systemSeconds = seconds(usage.ru_stime);
    // Linux gives ru_maxrss in KiB, so no conversion is needed.
    measured.peakKibibytes = usage.ru_maxrss;
    return measured;
}

long fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

// rmdir removes only an empty directory, so a further file left by the run must be added to this
// list. A name that does not exist is passed over, which lets this clear a half-written board too.
void removeBoard(const std::string& directory) {
    for (const char* name : {"Users.dat", "BBS.dat", "ZIRMAL.ANS"}) unlink((directory + "/" + name).c_str());
    rmdir(directory.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int userCount = argc > 1 ? std::atoi(argv[1]) : DefaultUserCount;
    // The program runs in the board's directory, so its path must not be relative.
    char* absolute = realpath(argc > 2 ? argv[2] : TOPLIST_BENCH_ZIRMAL, nullptr);
    if (absolute == nullptr) {
        std::perror("zirmal");
        return 2;
    }
    std::string program = absolute;
    free(absolute);
    // atoi gives 0 for text that is no number, so such an argument ends here as well.
    if (userCount < 1) {
        std::fprintf(stderr, "usage: toplist_bench [users] [path of zirmal]\n");
        return 2;
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/toplist-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string directory = pattern;
    if (!writeBoard(directory, userCount)) {
        std::fprintf(stderr, "cannot write the board in %s\n", directory.c_str());
        removeBoard(directory);
        return 1;
    }
    Measurement measured = runZirmal(program, directory, userCount);
    // The size has to be read before removeBoard deletes the bulletin.
    long bulletinBytes = fileSize(directory + "/ZIRMAL.ANS");
    removeBoard(directory);

    std::printf("zirmal %d: %d users in ascending order\n", userCount, userCount);
    std::printf("  exit code    %d\n", measured.exitCode);
    std::printf("  wall time    %.3f s (user %.3f s, system %.3f s)\n", measured.wallSeconds, measured.userSeconds,
                measured.systemSeconds);
    std::printf("  peak memory  %ld KiB\n", measured.peakKibibytes);
    std::printf("  bulletin     %ld bytes\n", bulletinBytes);
    return measured.exitCode == 0 ? 0 : 1;
}
