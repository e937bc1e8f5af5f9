// --watch from the sysop's side: a watch started on a board, the board's
// files changed as a BBS changes them, and what the bulletin and the
// console show; the watch's endings; an idle watch's cost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/callers_fixture.h"

namespace {

using testsupport::TempDir;
using Clock = std::chrono::steady_clock;

// Long enough for a sanitized build on a busy machine; a watch that works
// is done in a second or two.
constexpr auto Patience = std::chrono::seconds(60);

// A watch running in the background, and what it has printed so far. A
// test that stops half-way leaves no watch running behind it.
struct Watch {
    testsupport::StartedRun run;
    std::string output;
    std::string errors;
    explicit Watch(const testsupport::StartedRun& started) : run(started) {}
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() {
        if (run.child <= 0) return;
        kill(run.child, SIGKILL);
        waitpid(run.child, nullptr, 0);
        for (int stream : {run.output, run.error})
            if (stream >= 0) close(stream);
    }
};

Watch startWatch(const TempDir& dir, const std::string& program, const std::vector<std::string>& arguments,
                 testsupport::RunOptions options = {}) {
    options.arguments = arguments;
    options.directory = dir.path;
    testsupport::StartedRun started = testsupport::start(testsupport::programPath(program), options);
    for (int stream : {started.output, started.error}) fcntl(stream, F_SETFL, O_NONBLOCK);
    return Watch(started);
}

void takePrinted(int stream, std::string& into) {
    char block[4096];
    ssize_t got;
    while ((got = read(stream, block, sizeof block)) > 0) into.append(block, static_cast<std::size_t>(got));
}

void takePrinted(Watch& watch) {
    takePrinted(watch.run.output, watch.output);
    takePrinted(watch.run.error, watch.errors);
}

// Waits for `condition`, taking in what the watch prints meanwhile.
bool waitFor(Watch& watch, const std::function<bool()>& condition) {
    const auto end = Clock::now() + Patience;
    while (Clock::now() < end) {
        takePrinted(watch);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool fileHolds(const std::string& path, const std::string& text) {
    return testsupport::fileExists(path) && testsupport::readFile(path).find(text) != std::string::npos;
}

// Ends the watch with `signal` and waits for it.
testsupport::RunResult endWatch(Watch& watch, int signal = SIGTERM) {
    kill(watch.run.child, signal);
    for (int stream : {watch.run.output, watch.run.error}) fcntl(stream, F_SETFL, 0);
    testsupport::RunResult result = testsupport::finish(watch.run);
    result.standardOutput = watch.output + result.standardOutput;
    // The watch's own last line begins with the program's name, as words do.
    result.standardError = watch.errors + testsupport::standardErrorWithWords(result);
    result.words.clear();
    return result;
}

void appendCall(const TempDir& dir, const std::string& alias) {
    std::ofstream calls(dir.file("LASTCALL.DAT"), std::ios::binary | std::ios::app);
    calls << recordwriter::encodeLastCall(callerstest::remoteCall(alias));
}

// The console of each refresh: a line with the time it started, then its
// log. What comes before the first such line is the first run's.
std::vector<std::string> refreshLogsOf(const std::string& errors, std::string& firstRun) {
    static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    std::vector<std::string> logs;
    firstRun.clear();
    std::string* current = &firstRun;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, stamp)) {
            logs.emplace_back();
            current = &logs.back();
        } else {
            *current += line + "\n";
        }
    }
    return logs;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Seconds of CPU the process and its finished children have used.
double cpuSecondsOf(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    // After the name: state is field 3 of the whole line, utime 14, stime 15,
    // cutime 16 and cstime 17.
    double ticks = 0;
    for (std::size_t field : {14u, 15u, 16u, 17u}) ticks += std::stod(values.at(field - 3));
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The descriptors a process holds that are neither files nor directories:
// pipes, notices, sockets. A lookup may hold a directory open for a moment;
// these stay until they are given back.
std::vector<std::string> heldOtherThanFilesOf(pid_t process) {
    const std::string directory = "/proc/" + std::to_string(process) + "/fd";
    std::vector<std::string> held;
    for (const std::string& descriptor : testsupport::directoryEntries(directory)) {
        std::string target = testsupport::linkTarget(directory + "/" + descriptor);
        if (target.rfind('/', 0) != 0) held.push_back(descriptor + " " + target);
    }
    return held;
}

std::size_t descriptorCountOf(pid_t process) {
    return testsupport::directoryEntries("/proc/" + std::to_string(process) + "/fd").size();
}

// How many refreshes the watch has printed so far: each comes whole, its
// time line and its log in one write.
std::size_t refreshesPrinted(const Watch& watch) {
    std::string firstRun;
    return refreshLogsOf(watch.errors, firstRun).size();
}

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_ino;
}

TEST(Watch, ACallIsInTheBulletinSoonAndEachRefreshIsAWholeRun) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    Watch watch = startWatch(dir, "callers", {"--watch=0.5", "--html", "5", "TODAY"});
    ASSERT_TRUE(waitFor(watch, [&] { return watch.errors == callerstest::completeRunLog(3); })) << watch.errors;

    appendCall(dir, "Newcomer");
    auto data = testsupport::snapshotDirectory(dir.path);
    auto appended = Clock::now();
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("TODAY.ans"), "Newcomer"); }));
    double seconds = std::chrono::duration<double>(Clock::now() - appended).count();
    std::cout << "The call was in the bulletin after " << seconds << " s (rest 0.5 s)\n";
    ASSERT_TRUE(waitFor(watch, [&] { return countOf(watch.errors, "Closing") == 2; }));

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    std::string firstRun;
    std::vector<std::string> refreshes = refreshLogsOf(result.standardError, firstRun);
    EXPECT_EQ(firstRun, callerstest::completeRunLog(3));
    EXPECT_EQ(refreshes, std::vector<std::string>{callerstest::completeRunLog(4)}) << result.standardError;
    callerstest::BulletinParts parts = callerstest::splitBulletin(testsupport::readFile(dir.file("TODAY.ans")));
    EXPECT_TRUE(parts.wellFormed);
    EXPECT_EQ(parts.callerLines.size(), 4u);
    // The web page is written again with its bulletin.
    EXPECT_TRUE(fileHolds(dir.file("TODAY.htm"), "Newcomer"));
    EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    auto after = testsupport::snapshotDirectory(dir.path);
    for (const char* written : {"TODAY.ans", "TODAY.htm"}) {
        after.erase(written);
        data.erase(written);
    }
    EXPECT_EQ(after, data);
}

// A BBS writes a new USERS.DAT beside the old one and renames it into place.
TEST(Watch, AUsersFileReplacedByRenameIsRankedAgain) {
    TempDir dir;
    callerstest::Board board = callerstest::boardOfRemoteCallers(1);
    board.users = {{"Steady Uploader", "Koper", 5000, 0}};
    callerstest::writeBoard(dir, board);
    Watch watch = startWatch(dir, "zirmal", {"--watch=0.3", "5"});
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("ZIRMAL.ANS"), "Steady Uploader"); }));
    ASSERT_TRUE(waitFor(watch, [&] { return countOf(watch.errors, "Closing Files") == 1; }));

    testsupport::writeFile(dir.file("USERS.NEW"), testsupport::users({{"Steady Uploader", "Koper", 5000, 0},
                                                                      {"Fresh Uploader", "Celje", 90000, 0}}));
    ASSERT_EQ(rename(dir.file("USERS.NEW").c_str(), dir.file("USERS.DAT").c_str()), 0);
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("ZIRMAL.ANS"), "Fresh Uploader"); }));
    ASSERT_TRUE(waitFor(watch, [&] { return countOf(watch.errors, "Closing Files") == 2; }));

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    std::string firstRun;
    std::vector<std::string> refreshes = refreshLogsOf(result.standardError, firstRun);
    EXPECT_EQ(refreshes, std::vector<std::string>{firstRun}) << result.standardError;
    EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
}

// A data file that goes fails the refresh and keeps the bulletin; when it
// comes back the watch writes the bulletin again. With --quiet only the
// failure is printed.
TEST(Watch, ADataFileDeletedAndRestoredFailsOneRefreshAndTheWatchGoesOn) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    TempDir without;
    callerstest::writeBoard(without, callerstest::boardOfRemoteCallers(3));
    unlink(without.file("CONFIG.CF0").c_str());
    // The same failure by hand, its words naming the watched directory.
    std::string failedLog = testsupport::standardErrorWithWords(callerstest::runCallers(without, {"--quiet", "3"}));
    failedLog.replace(failedLog.find(without.path), without.path.size(), dir.path);

    Watch watch = startWatch(dir, "callers", {"--quiet", "--watch=0.3", "3"});
    ASSERT_TRUE(waitFor(watch, [&] { return testsupport::fileExists(dir.file("Vovazer.Ans")); }));
    const std::string config = testsupport::readFile(dir.file("CONFIG.CF0"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string bulletin = testsupport::readFile(dir.file("Vovazer.Ans"));

    unlink(dir.file("CONFIG.CF0").c_str());
    ASSERT_TRUE(waitFor(watch, [&] { return watch.errors.find("Config.Cf0") != std::string::npos; })) << watch.errors;
    EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), bulletin);

    appendCall(dir, "Returner");
    testsupport::writeFile(dir.file("CONFIG.CF0"), config);
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("Vovazer.Ans"), "Returner"); }));

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    std::string firstRun;
    std::vector<std::string> refreshes = refreshLogsOf(result.standardError, firstRun);
    EXPECT_EQ(firstRun, "");
    EXPECT_EQ(refreshes, std::vector<std::string>{failedLog + "callers: refresh ended with exit code 1\n"})
        << result.standardError;
    EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
}

TEST(Watch, AnExclusionListThatChangesIsReadAgain) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::writeFile(dir.file("hidden.txt"), "; nobody yet\n");
    Watch watch = startWatch(dir, "callers", {"--watch=0.3", "--exclude=hidden.txt", "3"});
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("Vovazer.Ans"), "Caller2"); }));
    testsupport::writeFile(dir.file("hidden.txt"), "Caller2\n");
    ASSERT_TRUE(waitFor(watch, [&] { return !fileHolds(dir.file("Vovazer.Ans"), "Caller2"); }));
    EXPECT_EQ(endWatch(watch).exitCode, 0);
}

// Shares of emulators and networks may send no notices: the check once a
// second still sees the change.
TEST(Watch, ChangesAreSeenWhereTheSystemSendsNoNotices) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::RunOptions options;
    options.faults = "notices:inotify:1:fail:38";
    Watch watch = startWatch(dir, "callers", {"--watch=0.1", "5"}, options);
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("Vovazer.Ans"), "Caller3"); }));
    appendCall(dir, "Quiet Share");
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("Vovazer.Ans"), "Quiet Share"); }));
    EXPECT_EQ(endWatch(watch).exitCode, 0);
    EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
}

// SIGTERM, SIGINT and SIGHUP end the watch with 0, never half-way through a
// refresh: one sent to the watch alone lets the refresh finish; one sent to
// the whole job, as Ctrl-C is, cancels the refresh as a break.
TEST(Watch, EachEndingSignalEndsTheWatchWithZeroAndAWholeBulletin) {
    enum class When { Idle, RefreshToWatch, RefreshToJob };
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (When when : {When::Idle, When::RefreshToWatch, When::RefreshToJob}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", case " + std::to_string(static_cast<int>(when)));
            TempDir dir;
            TempDir marks;
            callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
            auto data = testsupport::snapshotDirectory(dir.path);
            data.erase("Vovazer.Ans");
            testsupport::RunOptions options;
            options.ownProcessGroup = true;
            const std::string paused = marks.file("paused");
            // Every run stops at its first write of the bulletin until the
            // mark is taken away: the first run at once, a refresh when the
            // test is ready.
            if (when != When::Idle) options.faults = "write:[#.]*:1:pause:" + paused;
            Watch watch = startWatch(dir, "callers", {"--watch=0.2", "5"}, options);
            if (when != When::Idle) {
                ASSERT_TRUE(waitFor(watch, [&] { return testsupport::fileExists(paused); }));
                unlink(paused.c_str());
            }
            ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("Vovazer.Ans"), "Caller3"); }));
            const std::string firstBulletin = testsupport::readFile(dir.file("Vovazer.Ans"));
            if (when != When::Idle) {
                appendCall(dir, "Late Caller");
                data = testsupport::snapshotDirectory(dir.path);
                data.erase("Vovazer.Ans");
                ASSERT_TRUE(waitFor(watch, [&] { return testsupport::fileExists(paused); }));
                kill(when == When::RefreshToJob ? -watch.run.child : watch.run.child, signal);
                unlink(paused.c_str());
            }
            testsupport::RunResult result = endWatch(watch, when == When::Idle ? signal : 0);
            EXPECT_EQ(result.exitCode, 0);
            std::string bulletin = testsupport::readFile(dir.file("Vovazer.Ans"));
            EXPECT_TRUE(callerstest::splitBulletin(bulletin).wellFormed);
            if (when == When::RefreshToWatch) {
                EXPECT_NE(bulletin.find("Late Caller"), std::string::npos);
            }
            if (when == When::RefreshToJob) {
                EXPECT_EQ(bulletin, firstBulletin);
            }
            EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
            auto after = testsupport::snapshotDirectory(dir.path);
            after.erase("Vovazer.Ans");
            EXPECT_EQ(after, data);
        }
    }
}

// Any other stop signal ends the watch too, after the refresh under way has
// finished: by that signal, as it would have ended the watch at once, with a
// last line that says so.
TEST(Watch, AnyOtherStopSignalEndsTheWatchByItAfterTheRefresh) {
    for (int signal : {SIGUSR1, SIGQUIT, SIGALRM}) {
        for (bool duringRefresh : {false, true}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + (duringRefresh ? ", during a refresh" : ", idle"));
            TempDir dir;
            TempDir marks;
            callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
            testsupport::RunOptions options;
            options.limits = {{RLIMIT_CORE, 0}};
            const std::string paused = marks.file("paused");
            // Every run stops at its first write of the bulletin until the
            // mark is taken away: the first run at once, a refresh when the
            // test is ready.
            if (duringRefresh) options.faults = "write:[#.]*:1:pause:" + paused;
            Watch watch = startWatch(dir, "callers", {"--watch=0.2", "5"}, options);
            if (duringRefresh) {
                ASSERT_TRUE(waitFor(watch, [&] { return testsupport::fileExists(paused); }));
                unlink(paused.c_str());
            }
            ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("Vovazer.Ans"), "Caller3"); }));
            if (duringRefresh) {
                appendCall(dir, "Late Caller");
                ASSERT_TRUE(waitFor(watch, [&] { return testsupport::fileExists(paused); }));
                kill(watch.run.child, signal);
                unlink(paused.c_str());
            }
            testsupport::RunResult result = endWatch(watch, duringRefresh ? 0 : signal);
            EXPECT_EQ(result.signal, signal) << result.exitCode;
            std::string ending = std::string("callers: watch ended by ") + testsupport::signalNameOf(signal) + " (" +
                                 strsignal(signal) + ")\n";
            EXPECT_TRUE(testsupport::withoutEmulatorMessages(result.standardError).ends_with(ending))
                << result.standardError;
            if (duringRefresh) {
                EXPECT_TRUE(fileHolds(dir.file("Vovazer.Ans"), "Late Caller"));
            }
            EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
        }
    }
}

// A refresh that cannot have a pipe or a process says so, gives back what
// it had, and the next change is refreshed as usual. The watch's first pipe
// wakes it for an end; then each refresh makes two and starts one process,
// the first run's being the first.
TEST(Watch, ARefreshWithoutAPipeOrAProcessGivesBackWhatItHadAndTheNextIsRefreshed) {
    struct Failure {
        const char* fault;
        std::string line;
    };
    const std::string noPipe = "callers: refresh not started: cannot make a pipe: ";
    // After a refresh that makes pipes 2 and 3 and starts process 2:
    const Failure failures[] = {
        {"pipe:pipe:5:fail:24", noPipe + std::strerror(EMFILE)},  // the second pipe of a refresh
        {"pipe:pipe:7:fail:24", noPipe + std::strerror(EMFILE)},
        {"pipe:pipe:9:fail:24", noPipe + std::strerror(EMFILE)},
        {"pipe:pipe:10:fail:23", noPipe + std::strerror(ENFILE)},  // the first
        {"pipe:pipe:12:fail:24", noPipe + std::strerror(EMFILE)},
        {"fork:fork:3:fail:11",
         "callers: refresh not started: cannot start a process: " + std::string(std::strerror(EAGAIN))},
    };
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::RunOptions options;
    for (const Failure& failure : failures)
        options.faults += std::string(options.faults.empty() ? "" : ";") + failure.fault;
    Watch watch = startWatch(dir, "callers", {"--watch=0.1", "15", "TODAY"}, options);
    ASSERT_TRUE(waitFor(watch, [&] { return watch.errors == callerstest::completeRunLog(3); })) << watch.errors;
    appendCall(dir, "Caller4");
    ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == 1; })) << watch.errors;
    const std::vector<std::string> held = heldOtherThanFilesOf(watch.run.child);
    const std::size_t descriptors = descriptorCountOf(watch.run.child);

    std::vector<std::string> expected = {callerstest::completeRunLog(4)};
    for (const Failure& failure : failures) {
        appendCall(dir, "Caller" + std::to_string(expected.size() + 4));
        expected.push_back(failure.line + "\n");
        ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == expected.size(); })) << watch.errors;
    }
    appendCall(dir, "Last Caller");
    ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("TODAY.ans"), "Last Caller"); })) << watch.errors;
    expected.push_back(callerstest::completeRunLog(static_cast<int>(expected.size()) + 4));
    ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == expected.size(); })) << watch.errors;
    std::cout << "The watch held " << descriptors << " descriptors before the failed refreshes and "
              << descriptorCountOf(watch.run.child) << " after\n";
    EXPECT_EQ(heldOtherThanFilesOf(watch.run.child), held);

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    std::string firstRun;
    EXPECT_EQ(refreshLogsOf(result.standardError, firstRun), expected) << result.standardError;
    EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
}

// A run ended by a signal prints nothing of its own, with --quiet or
// without: the watch says how it ended, the first run's after its console,
// a refresh's after its time line. Every run here is ended at its first
// write of the bulletin.
TEST(Watch, ARunEndedByASignalSaysSoInALastLine) {
    struct SignalCase {
        int signal;
        bool quiet;
    };
    const SignalCase cases[] = {{SIGKILL, false}, {SIGKILL, true}, {SIGSEGV, false}, {SIGSEGV, true}};
    for (const SignalCase& c : cases) {
        const std::string ending = "ended by signal " + std::to_string(c.signal) + " (" + strsignal(c.signal) + ")\n";
        SCOPED_TRACE(ending + (c.quiet ? " with --quiet" : ""));
        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        testsupport::RunOptions options;
        // Killed from outside, or by a fault of its own: a signal sent that
        // it may catch would be a stop, which the run answers itself.
        options.faults = "write:[#.]*:1:" + std::string(c.signal == SIGKILL ? "signal:9" : "crash");
        options.limits = {{RLIMIT_CORE, 0}};
        std::vector<std::string> words = {"--watch=0.1", "15", "TODAY"};
        if (c.quiet) words.insert(words.begin(), "--quiet");
        Watch watch = startWatch(dir, "callers", words, options);
        ASSERT_TRUE(waitFor(watch, [&] {
            return testsupport::withoutEmulatorMessages(watch.errors) == "callers: first run " + ending;
        })) << watch.errors;
        appendCall(dir, "Caller4");
        ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == 1; })) << watch.errors;
        appendCall(dir, "Caller5");
        ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == 2; })) << watch.errors;

        testsupport::RunResult result = endWatch(watch);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "");
        std::string firstRun;
        std::vector<std::string> refreshes =
            refreshLogsOf(testsupport::withoutEmulatorMessages(result.standardError), firstRun);
        EXPECT_EQ(firstRun, "callers: first run " + ending);
        EXPECT_EQ(refreshes, std::vector<std::string>(2, "callers: refresh " + ending)) << result.standardError;
        EXPECT_FALSE(testsupport::fileExists(dir.file("TODAY.ans")));
        // Only a temporary file without a name goes with a killed process.
        if (testsupport::LinuxCallsBuilt || c.signal != SIGKILL) {
            EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
        }
    }
}

// A new process that cannot start the program again (its file gone, as
// the generic build meets it) says why and ends with 127, which the watch
// names as every other exit code; the watch goes on. The fault hook counts
// each process's start from the watch's own count, so every one fails.
TEST(Watch, ARunThatCannotStartTheProgramAgainEndsWith127) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::RunOptions options;
    options.faults = "exec:*:1:fail:2";
    Watch watch = startWatch(dir, "callers", {"--watch=0.1", "15", "TODAY"}, options);
    ASSERT_TRUE(waitFor(watch, [&] { return watch.errors.ends_with("callers: first run ended with exit code 127\n"); }))
        << watch.errors;
    appendCall(dir, "Caller4");
    ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == 1; })) << watch.errors;

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    std::string firstRun;
    std::vector<std::string> refreshes = refreshLogsOf(result.standardError, firstRun);
    const std::string cannotRun = "callers: cannot run .* again: " + std::string(std::strerror(ENOENT)) + "\n";
    EXPECT_TRUE(std::regex_match(firstRun, std::regex(cannotRun + "callers: first run ended with exit code 127\n")))
        << firstRun;
    ASSERT_EQ(refreshes.size(), 1u) << result.standardError;
    EXPECT_TRUE(std::regex_match(refreshes[0], std::regex(cannotRun + "callers: refresh ended with exit code 127\n")))
        << refreshes[0];
    EXPECT_FALSE(testsupport::fileExists(dir.file("TODAY.ans")));
}

// A directory in the bulletin's place ends a run with the I/O-error stop's
// exit code 5. The watch adds a last line to that run's console, --quiet or
// not, and goes on: the first run fails, a refresh writes the bulletin once
// the directory is gone, and a refresh fails when it is back.
TEST(Watch, ARunEndingWithAnExitCodeSaysSoInALastLine) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "with --quiet" : "without --quiet");
        std::vector<std::string> words = {"15", "TODAY"};
        if (quiet) words.insert(words.begin(), "--quiet");
        // The same run by hand on a board with a directory in the way.
        auto blockedRun = [&](const std::vector<std::string>& newCallers) {
            TempDir twin;
            callerstest::writeBoard(twin, callerstest::boardOfRemoteCallers(3));
            for (const std::string& alias : newCallers) appendCall(twin, alias);
            mkdir(twin.file("TODAY.ans").c_str(), 0755);
            return callerstest::runCallers(twin, words);
        };
        const testsupport::RunResult blockedFirst = blockedRun({});
        const testsupport::RunResult blockedLater = blockedRun({"Caller4", "Caller5"});
        ASSERT_EQ(blockedFirst.exitCode, 5) << blockedFirst.standardError;
        ASSERT_EQ(blockedLater.exitCode, 5) << blockedLater.standardError;

        TempDir dir;
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        ASSERT_EQ(mkdir(dir.file("TODAY.ans").c_str(), 0755), 0);
        std::vector<std::string> watchWords = words;
        watchWords.insert(watchWords.begin(), "--watch=0.1");
        Watch watch = startWatch(dir, "callers", watchWords);
        ASSERT_TRUE(waitFor(watch, [&] { return watch.errors.find("callers: first run ended") != std::string::npos; }))
            << watch.errors;
        ASSERT_EQ(rmdir(dir.file("TODAY.ans").c_str()), 0);
        appendCall(dir, "Caller4");
        ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("TODAY.ans"), "Caller4"); }));
        ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == (quiet ? 0u : 1u); })) << watch.errors;
        ASSERT_EQ(rename(dir.file("TODAY.ans").c_str(), dir.file("TODAY.old").c_str()), 0);
        ASSERT_EQ(mkdir(dir.file("TODAY.ans").c_str(), 0755), 0);
        appendCall(dir, "Caller5");
        ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == (quiet ? 1u : 2u); })) << watch.errors;

        testsupport::RunResult result = endWatch(watch);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, blockedFirst.standardOutput + blockedLater.standardOutput);
        std::string firstRun;
        std::vector<std::string> refreshes = refreshLogsOf(result.standardError, firstRun);
        EXPECT_EQ(firstRun,
                  testsupport::standardErrorWithWords(blockedFirst) + "callers: first run ended with exit code 5\n");
        std::vector<std::string> expected;
        if (!quiet) expected.push_back(callerstest::completeRunLog(4));
        expected.push_back(testsupport::standardErrorWithWords(blockedLater) +
                           "callers: refresh ended with exit code 5\n");
        EXPECT_EQ(refreshes, expected) << result.standardError;
        EXPECT_TRUE(callerstest::leftoverTemporaryFiles(dir).empty());
    }
}

// Touches a file again and again, as another account's program would, until
// it is destroyed.
struct Toucher {
    std::atomic<bool> stop = false;
    std::atomic<int> touches = 0;
    std::thread thread;
    explicit Toucher(const std::string& path)
        : thread([this, path] {
              while (!stop) {
                  utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
                  ++touches;
                  std::this_thread::sleep_for(std::chrono::milliseconds(60));
              }
          }) {}
    ~Toucher() {
        stop = true;
        thread.join();
    }
};

// In a directory the board shares with other accounts, another account's
// lastcall.dat beside the board's LASTCALL.DAT is another file: touching it
// neither starts a refresh nor holds back the refresh of a real change.
TEST(Watch, AnotherFileOfTheSameNameInAnotherCaseNeitherTriggersNorDelaysARefresh) {
    constexpr auto Rest = std::chrono::milliseconds(500);
    // Room for a slow machine to notice the change and run the refresh; the
    // touches come ten times in a rest, and a watch that restarted the rest
    // for each would never refresh while they go on.
    constexpr auto Margin = std::chrono::seconds(15);
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    testsupport::writeFile(dir.file("lastcall.dat"), "another account's\r\n");
    Watch watch = startWatch(dir, "callers", {"--watch=0.5", "15", "TODAY"});
    ASSERT_TRUE(waitFor(watch, [&] { return watch.errors == callerstest::completeRunLog(3); })) << watch.errors;
    const ino_t bulletin = inodeOf(dir.file("TODAY.ans"));
    {
        Toucher neighbour(dir.file("lastcall.dat"));
        // Touched for two rests and a check first: nothing is refreshed.
        std::this_thread::sleep_for(2 * Rest + std::chrono::seconds(1));
        takePrinted(watch);
        EXPECT_EQ(refreshesPrinted(watch), 0u) << watch.errors;
        EXPECT_EQ(inodeOf(dir.file("TODAY.ans")), bulletin);

        appendCall(dir, "Real Caller");
        const auto appended = Clock::now();
        bool refreshed = false;
        while (!refreshed && Clock::now() < appended + Rest + Margin) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            refreshed = fileHolds(dir.file("TODAY.ans"), "Real Caller");
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - appended).count();
        std::cout << "The call was in the bulletin after " << seconds << " s (rest 0.5 s), " << neighbour.touches
                  << " touches of lastcall.dat meanwhile\n";
        ASSERT_TRUE(refreshed) << "no refresh in " << seconds << " s while lastcall.dat was touched";
    }
    ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == 1; })) << watch.errors;
    // The touching has ended: nothing of it is refreshed after a rest either.
    std::this_thread::sleep_for(2 * Rest + std::chrono::seconds(1));

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    std::string firstRun;
    EXPECT_EQ(refreshLogsOf(result.standardError, firstRun), std::vector<std::string>{callerstest::completeRunLog(4)})
        << result.standardError;
}

// Creates and removes names of other files as fast as it can, as a busy
// neighbour in a shared directory would, until it is destroyed.
struct Flooder {
    std::atomic<bool> stop = false;
    std::atomic<long> names = 0;
    std::thread thread;
    explicit Flooder(const TempDir& dir)
        : thread([this, &dir] {
              while (!stop) {
                  const std::string name = dir.file("other-" + std::to_string(names % 64) + ".tmp");
                  int file = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                  if (file >= 0) close(file);
                  unlink(name.c_str());
                  ++names;
              }
          }) {}
    ~Flooder() {
        stop = true;
        thread.join();
    }
};

// One watch, idle and then flooded. The bulletin and its companion lie
// beside the data files: writing them must not start another refresh, nor
// must reading the data files. A flood of other names wakes the watch a
// bounded number of times whatever its rate: it refreshes nothing, its
// share of a core stays small, and a real change is refreshed while the
// flood goes on.
TEST(Watch, IdleOrFloodedWithOtherNamesTheWatchCostsLittleAndRefreshesOnlyARealChange) {
    constexpr auto Idle = std::chrono::seconds(5);
    constexpr auto Flood = std::chrono::seconds(4);
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
    Watch watch = startWatch(dir, "callers", {"--watch=0.1", "--ascii", "15", "TODAY"});
    ASSERT_TRUE(waitFor(watch, [&] { return watch.errors == callerstest::completeRunLog(3); })) << watch.errors;
    const auto written = testsupport::snapshotDirectory(dir.path);
    const ino_t bulletin = inodeOf(dir.file("TODAY.ans"));
    const ino_t companion = inodeOf(dir.file("TODAY.asc"));

    const double idleCpuBefore = cpuSecondsOf(watch.run.child);
    std::this_thread::sleep_for(Idle);
    EXPECT_LT(cpuSecondsOf(watch.run.child) - idleCpuBefore, 0.2);
    takePrinted(watch);
    EXPECT_EQ(watch.errors, callerstest::completeRunLog(3));
    EXPECT_EQ(watch.output, "");
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), written);
    EXPECT_EQ(inodeOf(dir.file("TODAY.ans")), bulletin);
    EXPECT_EQ(inodeOf(dir.file("TODAY.asc")), companion);
    {
        Flooder neighbour(dir);
        const double cpuBefore = cpuSecondsOf(watch.run.child);
        const auto started = Clock::now();
        const long namesBefore = neighbour.names;
        std::this_thread::sleep_for(Flood);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const double share = (cpuSecondsOf(watch.run.child) - cpuBefore) / seconds;
        std::cout << neighbour.names - namesBefore << " names created and removed in " << seconds
                  << " s; the watch used " << share * 100 << "% of a core\n";
        EXPECT_LT(share, 0.05);
        EXPECT_EQ(inodeOf(dir.file("TODAY.ans")), bulletin);

        appendCall(dir, "Real Caller");
        ASSERT_TRUE(waitFor(watch, [&] { return fileHolds(dir.file("TODAY.ans"), "Real Caller"); }));
    }
    ASSERT_TRUE(waitFor(watch, [&] { return refreshesPrinted(watch) == 1; })) << watch.errors;

    testsupport::RunResult result = endWatch(watch);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    std::string firstRun;
    EXPECT_EQ(refreshLogsOf(result.standardError, firstRun), std::vector<std::string>{callerstest::completeRunLog(4)})
        << result.standardError;
    EXPECT_EQ(firstRun, callerstest::completeRunLog(3));
    for (const std::string& name : testsupport::directoryEntries(dir.path))
        EXPECT_EQ(name.rfind("other-", 0), std::string::npos) << name;
}

}  // namespace
