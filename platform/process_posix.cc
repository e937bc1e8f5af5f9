#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "platform/process.h"

namespace platform {
namespace {

volatile std::sig_atomic_t breakPending = 0;

void noteUserBreak(int) { breakPending = 1; }

// A process terminated from outside takes its unfinished bulletin with it.
void endOnTermination(int signalNumber) {
    removeUnfinishedBulletinFromSignal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void startProcess() {
    installHandler(SIGINT, noteUserBreak);
    installHandler(SIGTERM, endOnTermination);
    installHandler(SIGHUP, endOnTermination);
    installHandler(SIGQUIT, endOnTermination);
    // A full disk or a file-size limit is reported by the failed write
    // (stop 101), and a closed pipe on the console ends nothing.
    installHandler(SIGXFSZ, SIG_IGN);
    installHandler(SIGPIPE, SIG_IGN);
    startConsole();
}

std::string environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? "" : value;
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void writeStandardError(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

void writeStandardOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

bool userBreakPending() { return breakPending != 0; }

void endProgram(int exitCode) {
    removeUnfinishedBulletin();
    finishConsole();
    _exit(exitCode);
}

}  // namespace platform
