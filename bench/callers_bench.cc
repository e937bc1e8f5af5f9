// Times callers on the worst case of its walk: every record of a large
// LASTCALL.DAT is a local logon of a known user, so the walk visits them all.
//
//   callers_bench CALLERS_PROGRAM [RECORDS [USERS]]
//
// Prints the wall time and the peak memory of one run, for RECORDS and for
// four times as many, to show that memory does not grow with the file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/record_writer.h"

namespace {

struct Measure {
    double seconds = 0;
    long peakKilobytes = 0;
    int exitCode = -1;
};

void writeBoard(const std::string& dir, int records, int users) {
    std::string userBytes;
    for (int i = 0; i < users; ++i)
        userBytes += recordwriter::encodeUser({"User " + std::to_string(i), "City", i * 1000, i * 2000});
    std::string callBytes;
    for (int i = 0; i < records; ++i) {
        recordwriter::LastCall call;
        // The newest call names the last user, so the first lookup reads all of USERS.DAT.
        call.alias = "User " + std::to_string(users - 1 - i % users);
        call.city = "City";
        call.loginTime = "12:00:00";
        call.baud = "local";
        callBytes += recordwriter::encodeLastCall(call);
    }
    recordwriter::BbsStats stats;
    if (!recordwriter::writeFile(dir + "/USERS.DAT", userBytes) ||
        !recordwriter::writeFile(dir + "/LASTCALL.DAT", callBytes) ||
        !recordwriter::writeFile(dir + "/CONFIG.CF0", recordwriter::encodeConfig()) ||
        !recordwriter::writeFile(dir + "/BBS.DAT", recordwriter::encodeBbsStats(stats))) {
        std::fprintf(stderr, "callers_bench: cannot write into %s\n", dir.c_str());
        std::exit(1);
    }
}

// Runs callers from a fresh process of its own (this program executed anew
// with --measure), so that the peak memory measured is callers' alone and
// not the generator's pages inherited across fork.
Measure measureCallers(const std::string& program, const std::string& dir) {
    auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "15", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    measure.peakKilobytes = usage.ru_maxrss;
    measure.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measure;
}

std::string selfPath() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--measure") {
        Measure measure = measureCallers(argv[2], argv[3]);
        std::printf("%.3f s, peak memory %ld KiB, exit %d\n", measure.seconds, measure.peakKilobytes,
                    measure.exitCode);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: callers_bench CALLERS_PROGRAM [RECORDS [USERS]]\n");
        return 2;
    }
    char* absolute = realpath(argv[1], nullptr);
    if (absolute == nullptr) {
        std::fprintf(stderr, "callers_bench: no program at %s\n", argv[1]);
        return 2;
    }
    std::string program = absolute;
    std::free(absolute);
    int records = argc > 2 ? std::atoi(argv[2]) : 100000;
    int users = argc > 3 ? std::atoi(argv[3]) : 20000;
    char pattern[] = "/tmp/callers-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string dir = pattern;
    for (int scale : {1, 4}) {
        writeBoard(dir, records * scale, users);
        std::printf("callers 15: %d last calls, all local logons of %d known users: ", records * scale, users);
        std::fflush(stdout);
        std::string self = selfPath();
        pid_t measurer = fork();
        if (measurer == 0) {
            execl(self.c_str(), self.c_str(), "--measure", program.c_str(), dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(measurer, &status, 0);
    }
    for (const char* name : {"USERS.DAT", "LASTCALL.DAT", "CONFIG.CF0", "BBS.DAT", "Vovazer.Ans"})
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
    return 0;
}
