/*
 * Runs the programs under test as child processes, and builds, reads and compares the files they
 * work on. The path of a run is start, which forks a child with its streams on pipes, terminals or
 * a log, then finish, which drains those streams, reaps the child and splits off its closing
 * words. Each started child needs one finish; run joins the two, and runIn adds a directory and
 * the built program's path. TempDir owns a test's directory and removes it at the end, and
 * snapshots taken before and after a run show what changed among its direct entries.
 */
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "bbsdata/records.h"

namespace testsupport {
namespace {

// Deletes depth first, since rmdir takes only empty directories. lstat keeps a symbolic link from
// being followed, so the link goes and its target stays. Failures are ignored, and a path that is
// not there is simply done.
void removeTree(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        // A test may have taken away the directory's permissions; without them its entries could
        // not be listed or unlinked.
        chmod(path.c_str(), 0700);
        for (const std::string& name : directoryEntries(path)) removeTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

namespace {

// Whether every directory from the root to `path` lets other accounts pass.
bool othersCanPassThrough(const std::string& path) {
    // Each pass tests a longer prefix: "/tmp/x" is tried as "/tmp", then whole, when find returns
    // npos and ends the loop. Starting the search at end + 1 skips the leading slash.
    for (std::size_t end = 0; end != std::string::npos;) {
        end = path.find('/', end + 1);
        std::string directory = path.substr(0, end);
        struct stat status;
        if (stat(directory.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    }
    return true;
}

}  // namespace

// An unset or empty TMPDIR means /tmp, and so does one that other accounts cannot pass through
// when they need to. Throws if no directory can be made.
TempDir::TempDir(Reach reach) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    if (reach == Reach::OtherAccounts && !othersCanPassThrough(base)) base = "/tmp";
    std::string pattern = base + "/bulletins-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
    // mkdtemp creates the directory with mode 0700, which would shut the other accounts out.
    if (reach == Reach::OtherAccounts) chmod(path.c_str(), 0755);
}

TempDir::~TempDir() { removeTree(path); }

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to ask fileExists too.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    if (!recordwriter::writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

// lstat makes a dangling symbolic link count as existing.
bool fileExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Waits up to 60000 steps of a millisecond, about a minute, for the marker to appear. Returns
// false if it never does, if the file cannot be opened or if the write falls short.
bool rewriteWhilePaused(const std::string& marker, const std::string& path, const std::string& bytes) {
    for (int tries = 0; tries < 60000 && !fileExists(marker); ++tries) usleep(1000);
    if (!fileExists(marker)) return false;
    // Opened without O_TRUNC or O_CREAT, so the same file is overwritten from its start, and bytes
    // beyond the new ones stay.
    int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written = pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    close(file);
    // The marker goes after the write, so whoever waits for its removal finds the new bytes in
    // place.
    unlink(marker.c_str());
    return written;
}

// Names are sorted because readdir promises no order, which makes lists from two calls comparable.
// A directory that cannot be opened gives an empty list.
std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> hiddenEntries(const std::string& path) {
    std::vector<std::string> hidden;
    for (const std::string& name : directoryEntries(path))
        if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

std::string linkTarget(const std::string& path) {
    char target[4096];
    // readlink adds no terminating null, so the returned length alone bounds the text.
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length < 0 ? "(not a link)" : std::string(target, static_cast<std::size_t>(length));
}

// The whole output must be this one line, with nothing before or after it. The number is padded to
// three digits: 5 is looked for as "005", while 101 stays as it is.
testing::AssertionResult isStopLine(const std::string& output, int errorNumber) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", errorNumber);
    if (std::regex_match(output,
                         std::regex(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "standard output: \"" << output << '"';
}

// stat follows links, so a link is recorded as its target and a dangling one as missing.
FileSnapshot snapshot(const std::string& path) {
    FileSnapshot shot;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return shot;
    shot.exists = true;
    shot.mode = status.st_mode;
    // Whole nanoseconds let a rewrite with identical bytes still show as a change.
    shot.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // Only regular files are read; opening a FIFO here would block until a writer came.
    if (S_ISREG(status.st_mode)) shot.bytes = readFile(path);
    return shot;
}

// GoogleTest calls this to describe a snapshot in a failed comparison. It shows at most 24 bytes
// of content and sets the stream back to decimal after the octal mode.
void PrintTo(const FileSnapshot& shot, std::ostream* out) {
    if (!shot.exists) {
        *out << "(missing)";
        return;
    }
    *out << shot.bytes.size() << " bytes \"" << shot.bytes.substr(0, 24) << "\"..., mode " << std::oct << shot.mode
         << std::dec << ", modified at " << shot.modifiedNanoseconds;
}

std::map<std::string, FileSnapshot> snapshotDirectory(const std::string& path) {
    std::map<std::string, FileSnapshot> files;
    for (const std::string& name : directoryEntries(path)) files[name] = snapshot(path + "/" + name);
    return files;
}

namespace {

// The byte at the offset is the text's length and the text follows it: 3, 'B', 'o', 'b' gives
// "Bob". A length that reaches past the record is cut to what is there; the offset itself must lie
// inside.
std::string textAt(std::string_view record, std::size_t offset) {
    std::size_t length = static_cast<std::uint8_t>(record[offset]);
    return std::string(record.substr(offset + 1, std::min(length, record.size() - offset - 1)));
}

// Goes from the highest byte down, so 10 27 00 00 in hexadecimal becomes 0x2710, or 10000.
// Building the value unsigned keeps the shifts well defined, and the final cast turns four FF
// bytes into -1. All four bytes must lie inside the record.
std::int32_t littleEndianAt(std::string_view record, std::size_t offset) {
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte) value = value << 8 | static_cast<std::uint8_t>(record[offset + byte]);
    return static_cast<std::int32_t>(value);
}

}  // namespace

DecodedUser decodeUser(std::string_view record) {
    using namespace bbsdata::user;
    return {textAt(record, Name), textAt(record, City), littleEndianAt(record, UploadBytes),
            littleEndianAt(record, DownloadBytes)};
}

// Records are joined in the order given, with no header or separator, so an empty list makes an
// empty file.
std::string lastCalls(const std::vector<recordwriter::LastCall>& calls) {
    std::string bytes;
    for (const auto& call : calls) bytes += recordwriter::encodeLastCall(call);
    return bytes;
}

std::string users(const std::vector<recordwriter::User>& list) {
    std::string bytes;
    for (const auto& user : list) bytes += recordwriter::encodeUser(user);
    return bytes;
}

namespace {

// lchown and lstat act on a link itself, so the walk never leaves the tree through one. The
// account's number serves as the group's too.
void handOver(const std::string& path, uid_t user) {
    if (lchown(path.c_str(), user, user) != 0) throw std::runtime_error("cannot hand over " + path);
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        for (const std::string& name : directoryEntries(path)) handOver(path + "/" + name, user);
}

}  // namespace

// As root, gives everything now in the directory to the account, so call it after the directory is
// filled: files made later stay root's. Any other caller is already unprivileged and gets its own
// id back with nothing changed.
uid_t unprivilegedUser(const TempDir& dir) {
    constexpr uid_t Nobody = 65534;
    if (geteuid() != 0) return geteuid();
    handOver(dir.path, Nobody);
    return Nobody;
}

bool runsUnderEmulation() {
    const char* emulator = std::getenv("BULLETINS_EMULATOR");
    return emulator != nullptr && *emulator != '\0';
}

std::string withoutEmulatorMessages(const std::string& text) {
    if (!runsUnderEmulation()) return text;
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("qemu: uncaught target signal ", 0) != 0) kept += line + "\n";
    // The loop ends every kept line with a newline, so the one that the original text lacked is
    // taken off again: "a\nb" becomes "a\nb\n" and then "a\nb".
    if (!text.empty() && text.back() != '\n' && !kept.empty()) kept.pop_back();
    return kept;
}

std::string versionText(const std::string& program) {
    return program + " (bbs-bulletins) 0.1.0\n"
                     "Copyright (c) 2026 BBS Bulletins Developers\n"
                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string programPath(const std::string& name) { return std::string(BULLETINS_BIN_DIR) + "/" + name; }

std::string programCopiedInto(const TempDir& dir, const std::string& name) {
    std::string copy = dir.file(name);
    writeFile(copy, readFile(programPath(name)));
    // writeFile carries over only the bytes, so the execute permission has to be set here.
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + copy + " executable");
    return copy;
}

namespace {

// An unnamed file that holds the bytes, read from its start; a file rather
// than a pipe, so that the child may read as little of it as it likes.
int fileOfBytes(const std::string& bytes) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("tmpfile failed");
    // The duplicate keeps the unnamed file alive after fclose. Both descriptors share one offset,
    // which the writing left at the end, hence the lseek back to 0.
    int descriptor = dup(fileno(file));
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    std::fclose(file);
    if (descriptor < 0 || !written || lseek(descriptor, 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot hold input");
    return descriptor;
}

}  // namespace

// Everything that allocates memory is prepared before the fork, so the child has little left to do
// but system calls until execve. The caller gets the reading ends and must pass the result to
// finish.
StartedRun start(const std::string& program, const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    // Both calls fill the pair alike: ends[0] is the side the test reads, the terminal's master or
    // the pipe's reading end, and ends[1] is the side the child writes.
    auto openStream = [](int ends[2], bool onTerminal) {
        return onTerminal ? openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) == 0 : pipe(ends) == 0;
    };
    if (!openStream(outPipe, options.outputOnTerminal) || !openStream(errPipe, options.errorOnTerminal))
        throw std::runtime_error("pipe failed");
    if (!options.outputAppendedTo.empty()) {
        close(outPipe[1]);
        // The log takes the place of the pipe's writing end, so the child's set-up below is the
        // same for both. O_APPEND keeps what the log already held.
        outPipe[1] = open(options.outputAppendedTo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (outPipe[1] < 0) throw std::runtime_error("cannot open " + options.outputAppendedTo);
    }
    // Without input the child meets the end of the file at once rather than reading the test's own
    // standard input.
    int input = options.input ? fileOfBytes(*options.input) : open("/dev/null", O_RDONLY);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentTexts;
    // The child gets just these variables and the ones added below; nothing is inherited from the
    // test's environment.
    for (const auto& [name, value] : options.environment) environmentTexts.push_back(name + "=" + value);
    if (!options.faults.empty() || !options.faultTrace.empty()) {
        environmentTexts.push_back(std::string("LD_PRELOAD=") + BULLETINS_FAULT_HOOK);
        environmentTexts.push_back("BULLETINS_FAULTS=" + options.faults);
        if (!options.faultTrace.empty()) environmentTexts.push_back("BULLETINS_FAULT_TRACE=" + options.faultTrace);
        // A sanitized program would refuse a library loaded before its
        // runtime, and would answer a signal of a fault with its own report.
        environmentTexts.push_back(
            "ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
    }
    // argv and envp hold pointers into the strings above, so those vectors must not grow or change
    // from here on. execve expects a null pointer at the end of each.
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        dup2(input, STDIN_FILENO);
        // The program starts with the three standard handles only.
        close_range(3, ~0U, 0);
        // Closing comes after the dup2 calls, which would otherwise open these streams again.
        for (int stream : options.closedStreams) close(stream);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        // The group changes first, because after setuid the process no longer has the right to
        // change it. A user of 0 means the account stays as it is.
        if (options.user != 0 && geteuid() == 0 && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(125);
        for (const auto& [resource, value] : options.limits) {
            struct rlimit limit {
                value, value
            };
            setrlimit(resource, &limit);
        }
        // An ignored signal stays ignored across execve, whereas a handler would be reset.
        for (int signalNumber : options.ignoredSignals) signal(signalNumber, SIG_IGN);
        if (options.ownProcessGroup) setpgid(0, 0);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit leaves the stdio buffers copied from the test
        // unflushed, so its output does not appear twice.
        _exit(127);
    }
    // The test must drop its own copies of the writing ends, or finish would never see the end of
    // the streams.
    close(outPipe[1]);
    close(errPipe[1]);
    close(input);
    if (!options.outputAppendedTo.empty()) {
        close(outPipe[0]);
        // With a log there is nothing to read back, and -1 tells finish to leave this stream out.
        outPipe[0] = -1;
    }
    bool errorClosed = std::ranges::find(options.closedStreams, STDERR_FILENO) != options.closedStreams.end();
    return {std::filesystem::path(program).filename().string(), errorClosed, child, outPipe[0], errPipe[0]};
}

namespace {

bool isBulletinProgram(const std::string& name) { return name == "callers" || name == "zirmal" || name == "zirbek"; }

// A bulletin program's last line on standard error, when it is its words
// ("callers: ..."), moves to `words`; every run that does not end with 0
// must have them, unless it had no standard error to say them on. 125 to
// 127 are the start's own failures, before the program ran.
void takeWordsAfterConsole(const StartedRun& started, RunResult& result) {
    const std::string& programName = started.programName;
    if (!isBulletinProgram(programName)) return;
    std::string& text = result.standardError;
    // Under qemu a program that a signal ended has qemu's own line after
    // its words.
    if (result.signal != 0) text = withoutEmulatorMessages(text);
    if (!text.empty() && text.back() == '\n') {
        // The search starts before the final newline to find the one that ends the previous line.
        // In "a\nb\n" it finds position 1, so the last line starts at 2 and is "b".
        std::size_t start = text.rfind('\n', text.size() - 2);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(start, text.size() - 1 - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // On a terminal the words follow the colours' reset.
        if (line.starts_with("\x1b[0m")) {
            line.erase(0, 4);
            // The start moves along with the erased reset, which therefore stays in standardError
            // when the words are cut off.
            start += 4;
        }
        if (line.starts_with(programName + ": ")) {
            result.words = line;
            text.erase(start);
        }
    }
    bool programRan = result.exitCode < 125 || result.exitCode > 127;
    // A missing explanation fails the current test from here, whatever that test itself checks.
    if (result.exitCode > 0 && programRan && !started.errorClosed && result.words.empty())
        ADD_FAILURE() << programName << " ended with " << result.exitCode << " without saying why in words";
}

}  // namespace

std::string signalNameOf(int signalNumber) {
    // The C library calls it SIGPOLL, its other name.
    if (signalNumber == SIGIO) return "SIGIO";
    // SIGRTMAX has to be tested before the range, which would otherwise need to name it by its
    // distance from SIGRTMIN. The first real-time signal comes out as "SIGRTMIN+0".
    if (signalNumber == SIGRTMAX) return "SIGRTMAX";
    if (signalNumber >= SIGRTMIN && signalNumber < SIGRTMAX)
        return "SIGRTMIN+" + std::to_string(signalNumber - SIGRTMIN);
    const char* abbreviation = sigabbrev_np(signalNumber);
    return abbreviation == nullptr ? "signal " + std::to_string(signalNumber) : std::string("SIG") + abbreviation;
}

std::vector<int> stopSignals() {
    // SIGKILL and SIGSTOP are absent because no program can catch them; SIGRTMIN stands for the
    // real-time signals.
    return {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
            SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
            SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,  SIGSTKFLT, SIGPWR,  SIGRTMIN};
}

// For SIGTERM in the C locale this gives "callers: stopped by SIGTERM (Terminated); the old
// bulletin is kept".
std::string stopWords(const std::string& program, int signalNumber) {
    return program + ": stopped by " + signalNameOf(signalNumber) + " (" + strsignal(signalNumber) +
           "); the old bulletin is kept";
}

// An account without a passwd entry is given by its number alone; root is "root (0)".
std::string accountNamed(uid_t account) {
    passwd* entry = getpwuid(account);
    std::string number = std::to_string(account);
    return entry == nullptr ? number : std::string(entry->pw_name) + " (" + number + ")";
}

// Both streams are read as data arrives, since a child blocked on one full pipe would never finish
// the other. Returns once both have ended and the child has been reaped.
RunResult finish(StartedRun& started) {
    RunResult result;
    pollfd streams[2] = {{started.output, POLLIN, 0}, {started.error, POLLIN, 0}};
    // Counts the streams still open: two normally, one when output goes to a log. poll skips an
    // entry whose descriptor is -1.
    int open = (started.output >= 0 ? 1 : 0) + 1;
    while (open > 0) {
        if (poll(streams, 2, -1) < 0 && errno != EINTR) break;
        for (pollfd& stream : streams) {
            if (stream.fd < 0 || (stream.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[4096];
            ssize_t got = read(stream.fd, buffer, sizeof buffer);
            // A pipe ends with a read of 0, but a terminal's master fails with EIO once the other
            // side is closed, so both count as the end.
            if (got <= 0) {
                close(stream.fd);
                stream.fd = -1;
                --open;
                continue;
            }
            std::string& sink = &stream == &streams[0] ? result.standardOutput : result.standardError;
            sink.append(buffer, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    waitpid(started.child, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    takeWordsAfterConsole(started, result);
    // The descriptors are closed and the process id is reaped, so neither may be used again
    // through this object.
    started = {};
    return result;
}

RunResult run(const std::string& program, const RunOptions& options) {
    StartedRun started = start(program, options);
    return finish(started);
}

std::string standardErrorWithWords(const RunResult& result) {
    return result.words.empty() ? result.standardError : result.standardError + result.words + "\n";
}

RunOptions optionsIn(const std::string& directory, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.arguments = arguments;
    options.directory = directory;
    return options;
}

RunResult runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                const std::function<void(RunOptions&)>& adjust) {
    RunOptions options = optionsIn(directory, arguments);
    // The adjustment comes last, so it can override the directory and arguments as well as add
    // faults or limits; an empty function is skipped, as calling it would throw.
    if (adjust) adjust(options);
    return run(programPath(program), options);
}

}  // namespace testsupport
