#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/process.h"
#include "platform/system_posix.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

volatile sig_atomic_t userBreak = 0;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t stopsAnswered = 1;

void noteUserBreak(int) { userBreak = 1; }

// What each stop signal did before the program took it over, so that a
// fault of the program's own ends the process as it would have.
struct sigaction previousActions[NSIG];

// The system's signal for a fault of the program's own: a bad address, an
// illegal instruction, a division by zero, a call refused, or an abort of
// its own. The same signals sent by another program are stops.
bool faultOfItsOwn(int signalNumber, const siginfo_t* info) {
    switch (signalNumber) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
        case SIGSYS:
            return info->si_code > 0;
        case SIGABRT:
            return info->si_code == SI_TKILL && info->si_pid == getpid();
        default:
            return false;
    }
}

// The system answers a write to a closed pipe, or past the file-size limit,
// with a signal as well: the write fails, and its failure is answered.
bool answersAWriteOfItsOwn(int signalNumber, const siginfo_t* info) {
    return (signalNumber == SIGPIPE || signalNumber == SIGXFSZ) && info->si_code == SI_USER && info->si_pid == getpid();
}

// A fault cannot be answered at the next step: the unfinished bulletin goes
// at once, and the fault returns to its instruction, which faults again
// under the previous action (a sanitizer's report, or the default core
// dump); an abort raises itself again.
void endOnFault(int signalNumber, const siginfo_t* info) {
    removeUnfinishedTemporaryFiles();
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    if (info->si_code <= 0) raise(signalNumber);
}

void noteStop(int signalNumber, siginfo_t* info, void*) {
    if (faultOfItsOwn(signalNumber, info)) return endOnFault(signalNumber, info);
    if (answersAWriteOfItsOwn(signalNumber, info)) return;
    if (stopSignal == 0) stopSignal = signalNumber;
}

// Every signal whose default action ends the process and that a process
// may catch; SIGINT is the user break.
std::vector<int> stopSignals() {
    std::vector<int> signals = {SIGHUP,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
    return signals;
}

// A signal ignored when the program starts (nohup, an event runner, a job
// in the background) is the caller's choice, and stays ignored.
bool ignoredAtStart(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void installUserBreakHandler() {
    struct sigaction action {};
    action.sa_handler = noteUserBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void installStopHandler(int signalNumber) {
    struct sigaction action {};
    action.sa_sigaction = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signalNumber, &action, &previousActions[signalNumber]);
}

// The signals' own names, which strsignal does not give.
struct SignalName {
    int number;
    const char* name;
};
const SignalName SignalNames[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},
    {SIGUSR1, "SIGUSR1"},     {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},     {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},
    {SIGPROF, "SIGPROF"},     {SIGSYS, "SIGSYS"},   {SIGVTALRM, "SIGVTALRM"}, {SIGIO, "SIGIO"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
#ifdef SIGPWR
    {SIGPWR, "SIGPWR"},
#endif
};

std::string signalName(int signalNumber) {
    for (const SignalName& known : SignalNames)
        if (known.number == signalNumber) return known.name;
    if (signalNumber == SIGRTMAX) return "SIGRTMAX";
    if (signalNumber >= SIGRTMIN && signalNumber < SIGRTMAX)
        return "SIGRTMIN+" + std::to_string(signalNumber - SIGRTMIN);
    return "signal " + std::to_string(signalNumber);
}

// Cron and some event runners start programs with standard streams closed.
// Filled with the null device (or, without one, a directory that takes no
// bytes), descriptors 0 to 2 can never go to a data file or the bulletin.
void openMissingStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        int filler = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (filler < 0) filler = open("/", O_RDONLY | O_DIRECTORY);
        if (filler >= 0 && filler != stream) {
            dup2(filler, stream);
            close(filler);
        }
    }
}

}  // namespace

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void startProcess() {
    openMissingStandardStreams();
    if (!ignoredAtStart(SIGINT)) installUserBreakHandler();
    for (int signalNumber : stopSignals())
        if (!ignoredAtStart(signalNumber)) installStopHandler(signalNumber);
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

bool isTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void writeStandardError(std::string_view bytes) { (void)writeAll(STDERR_FILENO, bytes); }

void writeStandardOutput(std::string_view bytes) { (void)writeAll(STDOUT_FILENO, bytes); }

void sleepMilliseconds(int milliseconds) {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

PendingStop pendingStop() {
    if (stopsAnswered == 0) return {};
    if (userBreak != 0) return {true, true, SIGINT};
    if (stopSignal != 0) return {true, false, stopSignal};
    return {};
}

bool stopPending() { return pendingStop().pending; }

void stopAnsweringStops() { stopsAnswered = 0; }

std::string stopDescription(const PendingStop& stop) {
    const char* description = strsignal(stop.code);
    return signalName(stop.code) + " (" + (description != nullptr ? description : "unknown signal") + ")";
}

void exitProcess(int exitCode, std::string_view standardOutputLine, std::string_view standardErrorLine) {
    removeUnfinishedTemporaryFiles();
    writeStandardOutput(standardOutputLine);
    writeStandardError(standardErrorLine);
    _exit(exitCode);
}

void exitProcessByStop(const PendingStop& stop, std::string_view standardErrorLine) {
    removeUnfinishedTemporaryFiles();
    writeStandardError(standardErrorLine);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(stop.code, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, stop.code);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(stop.code);
    // A signal whose default the system does not carry out (a debugger's).
    _exit(128 + stop.code);
}

}  // namespace platform
