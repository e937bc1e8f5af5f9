// The sweep: a run's every call that the fault hook sees, and at each one
// every stop signal and every failure the call can have; for each failure
// whose undoing makes calls, a second failure and a stop at each of those.
// Every ending must say what happened:
//
// - exit code 0 and every new file in place, after a stop only one that
//   came once the commit had begun, or
// - ended by the stop signal sent (255 for Ctrl-C), its console and its last
//   line written, every old file whole, or
// - another exit code, not by a signal, with its console and its last line,
//   every old file whole, or, after a second failure, each file that stayed
//   new named in the last line with the temporary name that holds its old
//   bytes;
//
// the data files untouched, and no file left in the directory but the run's
// own and those the last line names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "tests/callers_fixture.h"

namespace {

using testsupport::TempDir;

const std::string OldBulletin = "the bulletin callers saw yesterday\r\n";
const std::string OldCompanion = "the plain text of yesterday\r\n";
const char* const DataFileNames[] = {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"};

// One run and the tree it starts in: the board, and the files it replaces
// as they were before.
struct SweepCase {
    const char* title;
    const char* program;
    std::vector<std::string> arguments;
    std::vector<std::string> files;  // the bulletin and its companions, as the run names them
    std::function<void(const std::string&)> setUp;
    const char* secondLink = nullptr;  // another name of the bulletin's file
};

void writeBoard(const std::string& directory) {
    callerstest::Board board = callerstest::boardOfRemoteCallers(3);
    board.calls.push_back(callerstest::localCall("Caller2"));
    callerstest::writeBoard(directory, board);
}

const SweepCase Cases[] = {
    {"callers --ascii --html, the page new",
     "callers",
     {"--ascii", "--html", "3", "TODAY"},
     {"TODAY.ans", "TODAY.asc", "TODAY.htm"},
     [](const std::string& directory) {
         writeBoard(directory);
         testsupport::writeFile(directory + "/TODAY.ans", OldBulletin);
         testsupport::writeFile(directory + "/TODAY.asc", OldCompanion);
     }},
    {"callers --ascii, a hard-linked bulletin",
     "callers",
     {"--ascii", "3", "TODAY"},
     {"TODAY.ans", "TODAY.asc"},
     [](const std::string& directory) {
         writeBoard(directory);
         // Longer than the new one: the room it needs to come back is kept.
         std::string longer;
         for (int copy = 0; copy < 600; ++copy) longer += OldBulletin;
         testsupport::writeFile(directory + "/TODAY.ans", longer);
         testsupport::writeFile(directory + "/TODAY.asc", OldCompanion);
         EXPECT_EQ(link((directory + "/TODAY.ans").c_str(), (directory + "/LINK.ans").c_str()), 0);
     },
     "LINK.ans"},
    {"zirmal",
     "zirmal",
     {"3"},
     {"ZIRMAL.ANS"},
     [](const std::string& directory) {
         writeBoard(directory);
         testsupport::writeFile(directory + "/ZIRMAL.ANS", OldBulletin);
     }},
};

// Every signal whose default action ends a process and that it may catch.
std::vector<int> stopSignals() {
    std::vector<int> signals = testsupport::stopSignals();
    // qemu's user mode keeps the last real-time signal for itself.
    if (!testsupport::runsUnderEmulation()) signals.push_back(SIGRTMAX);
    return signals;
}

// The failures a call of each kind can have.
std::vector<int> failuresOf(const std::string& kind) {
    if (kind == "open" || kind == "opened") return {ENOSPC, EIO, EACCES, EMFILE};
    if (kind == "read" || kind == "close" || kind == "truncate" || kind == "readlink") return {EIO};
    if (kind == "lock" || kind == "flock") return {EACCES, EIO};
    if (kind == "rename" || kind == "exchange" || kind == "link" || kind == "unlink") return {ENOSPC, EIO, EACCES};
    return {ENOSPC, EIO};
}

// One call as the trace shows it: its kind, its name, and which of the
// calls of its kind it is (counted from the start, or after the first
// fault).
struct Event {
    std::string kind;
    std::string name;
    int count = 0;
    std::string line() const { return kind + " " + name; }
};

// The events of a trace; with `afterFault` only those after the fault's.
std::vector<Event> eventsOf(const std::string& trace, bool afterFault) {
    std::vector<Event> events;
    std::map<std::string, int> seen;
    bool counting = !afterFault;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line == "fault") {
            counting = true;
            continue;
        }
        if (!counting) continue;
        std::size_t space = line.find(' ');
        Event event{line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1), 0};
        event.count = ++seen[event.kind];
        events.push_back(event);
    }
    return events;
}

std::string faultAt(const Event& event, bool afterFirst, const std::string& action) {
    return event.kind + ":*:" + (afterFirst ? "+" : "") + std::to_string(event.count) + ":" + action;
}

// What is injected into one run.
struct Injection {
    std::string faults;
    std::string description;
    int signal = 0;  // a stop signal sent, or 0 for failures
    // Sent before the commit's first step, where the run must answer it.
    bool beforeTheCommit = false;
};

// What the tree holds before the run and what a complete run leaves.
struct Expected {
    std::map<std::string, testsupport::FileSnapshot> oldFiles;
    std::map<std::string, std::string> newFiles;
    std::map<std::string, testsupport::FileSnapshot> dataFiles;
};

std::map<std::string, testsupport::FileSnapshot> snapshotsOf(const std::string& directory,
                                                             const std::vector<std::string>& names) {
    std::map<std::string, testsupport::FileSnapshot> shots;
    for (const std::string& name : names) shots[name] = testsupport::snapshot(directory + "/" + name);
    return shots;
}

std::vector<std::string> dataFileNames() { return {std::begin(DataFileNames), std::end(DataFileNames)}; }

bool sameBytes(const testsupport::FileSnapshot& now, const testsupport::FileSnapshot& before) {
    return now.exists == before.exists && now.bytes == before.bytes;
}

std::string breakWords(const SweepCase& sweep) {
    return std::string(sweep.program) +
           ": interrupted (Ctrl-C) before the bulletin took its place; the old one is kept";
}

// Whether `name` is one the run may leave in its directory: a data file, a
// file it replaces, another name of one, or a name its last line gives.
bool mayStay(const SweepCase& sweep, const std::string& name, const std::string& words) {
    return std::find(std::begin(DataFileNames), std::end(DataFileNames), name) != std::end(DataFileNames) ||
           std::find(sweep.files.begin(), sweep.files.end(), name) != sweep.files.end() ||
           (sweep.secondLink && name == sweep.secondLink) || words.find(name) != std::string::npos;
}

// The path that the last line gives for a file's old bytes after "the old
// one is ", up to the next separator of its parts.
std::string oldBytesPathFor(const std::string& words, const std::string& file) {
    std::size_t at = words.find(file + " could not be put back");
    if (at == std::string::npos) return "";
    std::string marker = "the old one is ";
    std::size_t start = words.find(marker, at);
    if (start == std::string::npos) return "";
    start += marker.size();
    std::size_t end = words.find(';', start);
    return words.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Why an ending does not say what happened; empty when it does.
std::string untruthOf(const SweepCase& sweep, const Injection& injected, const testsupport::RunResult& result,
                      const std::string& directory, const Expected& expected) {
    std::ostringstream why;
    auto fileIs = [&](const std::string& name) { return testsupport::snapshot(directory + "/" + name); };
    // Each run's board is written anew: its bytes and mode must be as
    // written, its times are its own.
    for (const auto& [name, before] : expected.dataFiles) {
        testsupport::FileSnapshot now = fileIs(name);
        if (!sameBytes(now, before) || now.mode != before.mode) why << name << " changed; ";
    }
    for (const std::string& name : testsupport::directoryEntries(directory))
        if (!mayStay(sweep, name, result.words)) why << "file " << name << " left unnamed; ";
    bool failed = result.exitCode != 0;
    if (failed && result.standardError.empty()) why << "no console; ";
    if (result.exitCode == 0) {
        if (injected.beforeTheCommit) why << "a stop before the commit ended with exit code 0; ";
        for (const auto& [name, bytes] : expected.newFiles)
            if (fileIs(name).bytes != bytes) why << name << " is not new after exit code 0; ";
    } else if (injected.signal != 0 && injected.signal != SIGINT) {
        if (result.signal != injected.signal) why << "not ended by the signal sent; ";
        if (result.words != testsupport::stopWords(sweep.program, injected.signal)) why << "last line not the stop's; ";
    } else if (injected.signal == SIGINT) {
        if (result.exitCode != 255) why << "Ctrl-C not answered with 255; ";
        if (result.words != breakWords(sweep)) why << "last line not the break's; ";
    } else {
        if (result.words.empty()) why << "no last line; ";
        if (result.signal != 0) why << "ended by a signal; ";
    }
    if (failed) {
        for (const auto& [name, before] : expected.oldFiles) {
            if (sameBytes(fileIs(name), before)) continue;
            std::string oldAt = oldBytesPathFor(result.words, name);
            if (!before.exists && result.words.find(name + " could not be taken away again") != std::string::npos) {
                if (fileIs(name).bytes != expected.newFiles.at(name)) why << name << " is not the new file it says; ";
            } else if (oldAt.empty()) {
                why << name << " changed and the last line does not say so; ";
            } else if (fileIs(name).bytes != expected.newFiles.at(name) ||
                       (!testsupport::snapshot(directory + "/" + oldAt).exists && before.exists) ||
                       (before.exists && testsupport::readFile(directory + "/" + oldAt) != before.bytes)) {
                why << name << " or its old bytes are not where the last line says; ";
            }
        }
    }
    if (sweep.secondLink) {
        struct stat first {};
        struct stat second {};
        if (stat((directory + "/" + sweep.files[0]).c_str(), &first) != 0 ||
            stat((directory + "/" + sweep.secondLink).c_str(), &second) != 0)
            why << "the bulletin or its other name is gone; ";
        bool oneFile = first.st_dev == second.st_dev && first.st_ino == second.st_ino;
        const testsupport::FileSnapshot& oldLink = expected.oldFiles.at(sweep.files[0]);
        if (!oneFile && !sameBytes(fileIs(sweep.secondLink), oldLink))
            why << "the other name no longer holds the old bulletin; ";
        bool saidRenamed = result.words.find("its other names keep the old bulletin") != std::string::npos;
        if (result.exitCode == 0 && oneFile && saidRenamed)
            why << "said replaced by rename, yet the names are one file; ";
        if (result.exitCode == 0 && !oneFile && !saidRenamed)
            why << "the names parted, and the last line does not say so; ";
    }
    std::string text = why.str();
    if (!text.empty())
        text = injected.description + ": " + text + "exit " + std::to_string(result.exitCode) + " signal " +
               std::to_string(result.signal) + ", last line \"" + result.words + "\"";
    return text;
}

// A run and the directory it ran in, kept until it is judged.
struct PendingRun {
    std::unique_ptr<TempDir> dir;
    testsupport::StartedRun started;
    Injection injected;
    std::string tracePath;
};

// The counts of a sweep, and what it found.
struct Tally {
    int events = 0;
    int signalRuns = 0;
    int failureRuns = 0;
    int secondFailureRuns = 0;
    int stopsInUndoRuns = 0;
    std::vector<std::string> untrue;
};

class Sweep {
public:
    explicit Sweep(const SweepCase& sweep) : sweep_(sweep) {}

    Tally run() {
        Expected expected = expectation();
        std::vector<Event> events = eventsOf(traceOf({}), false);
        tally_.events = static_cast<int>(events.size());
        std::size_t commitStart = commitStartOf(events);
        std::vector<int> signals = stopSignals();
        for (std::size_t at = 0; at < events.size(); ++at) {
            const Event& event = events[at];
            for (int signalNumber : signals) {
                std::string action = "signal:" + std::to_string(signalNumber);
                launch(
                    {faultAt(event, false, action), event.line() + " #" + std::to_string(event.count) + ", " + action,
                     signalNumber, at < commitStart},
                    expected, false);
                ++tally_.signalRuns;
            }
            for (int error : failuresOf(event.kind)) {
                std::string action = "fail:" + std::to_string(error);
                launch({faultAt(event, false, action),
                        event.line() + " #" + std::to_string(event.count) + ", " + std::strerror(error), 0},
                       expected, true);
                ++tally_.failureRuns;
            }
        }
        while (!pending_.empty()) judgeOldest(expected);
        return tally_;
    }

private:
    // The commit's first call: the one after the last sync or allocation
    // that comes before anything changes a name or a file the run replaces
    // (the syncs complete the new files, the allocations prepare a copy).
    std::size_t commitStartOf(const std::vector<Event>& events) const {
        auto changes = [&](const Event& event) {
            if (event.kind == "link" || event.kind == "exchange" || event.kind == "rename") return true;
            return (event.kind == "write" || event.kind == "truncate") &&
                   std::find(sweep_.files.begin(), sweep_.files.end(), event.name) != sweep_.files.end();
        };
        std::size_t firstChange = std::find_if(events.begin(), events.end(), changes) - events.begin();
        std::size_t start = 0;
        for (std::size_t at = 0; at < firstChange; ++at)
            if (events[at].kind == "fsync" || events[at].kind == "allocate") start = at + 1;
        return start;
    }

    // The files a complete run leaves, from a run without faults.
    Expected expectation() {
        TempDir dir;
        sweep_.setUp(dir.path);
        Expected expected;
        expected.oldFiles = snapshotsOf(dir.path, sweep_.files);
        expected.dataFiles = snapshotsOf(dir.path, dataFileNames());
        testsupport::RunResult result = testsupport::runIn(dir.path, sweep_.program, sweep_.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError << result.words;
        for (const std::string& name : sweep_.files) expected.newFiles[name] = testsupport::readFile(dir.file(name));
        return expected;
    }

    std::string traceOf(const std::string& faults) {
        TempDir dir;
        sweep_.setUp(dir.path);
        std::string trace = dir.file("trace");
        testsupport::runIn(dir.path, sweep_.program, sweep_.arguments, [&](testsupport::RunOptions& options) {
            options.faults = faults;
            options.faultTrace = trace;
        });
        return testsupport::readFile(trace);
    }

    testsupport::RunOptions optionsFor(const std::string& directory, const Injection& injected,
                                       const std::string& trace) {
        testsupport::RunOptions options = testsupport::optionsIn(directory, sweep_.arguments);
        options.faults = injected.faults;
        options.faultTrace = trace;
        // A signal that dumps core would leave a core file in the directory.
        options.limits = {{RLIMIT_CORE, 0}};
        return options;
    }

    // The trace lies outside the run's directory, which must hold nothing
    // but the run's own files.
    void launch(const Injection& injected, const Expected& expected, bool traced) {
        while (pending_.size() >= parallelRuns()) judgeOldest(expected);
        PendingRun run;
        run.dir = std::make_unique<TempDir>();
        std::string board = run.dir->file("board");
        mkdir(board.c_str(), 0755);
        sweep_.setUp(board);
        if (traced) run.tracePath = run.dir->file("trace");
        run.injected = injected;
        run.started =
            testsupport::start(testsupport::programPath(sweep_.program), optionsFor(board, injected, run.tracePath));
        pending_.push_back(std::move(run));
    }

    static std::size_t parallelRuns() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

    void judgeOldest(const Expected& expected) {
        PendingRun run = std::move(pending_.front());
        pending_.erase(pending_.begin());
        testsupport::RunResult result = testsupport::finish(run.started);
        std::string untrue = untruthOf(sweep_, run.injected, result, run.dir->file("board"), expected);
        if (!untrue.empty()) tally_.untrue.push_back(untrue);
        if (run.tracePath.empty() || result.exitCode == 0) return;
        // A second failure at each call the first one's undoing made.
        std::vector<Event> after = eventsOf(testsupport::readFile(run.tracePath), true);
        if (!undoesSomething(after)) return;
        for (const Event& event : after) {
            for (int error : {EIO, ENOSPC}) {
                if (error == ENOSPC && failuresOf(event.kind) == std::vector<int>{EIO}) continue;
                Injection second{run.injected.faults + ";" + faultAt(event, true, "fail:" + std::to_string(error)),
                                 run.injected.description + ", then " + event.line() + " #+" +
                                     std::to_string(event.count) + ", " + std::strerror(error)};
                launch(second, expected, false);
                ++tally_.secondFailureRuns;
            }
            // A stop while the failed commit is undone changes nothing: the
            // run ends with the failure, as if it had not come.
            Injection stopped{run.injected.faults + ";" + faultAt(event, true, "signal:" + std::to_string(SIGTERM)),
                              run.injected.description + ", then " + event.line() + " #+" +
                                  std::to_string(event.count) + ", signal:" + std::to_string(SIGTERM)};
            launch(stopped, expected, false);
            ++tally_.stopsInUndoRuns;
        }
    }

    // Calls after a failure that change a file or a name: the undoing.
    static bool undoesSomething(const std::vector<Event>& events) {
        return std::any_of(events.begin(), events.end(), [](const Event& event) {
            return event.kind == "rename" || event.kind == "exchange" || event.kind == "link" ||
                   event.kind == "write" || event.kind == "truncate";
        });
    }

    const SweepCase& sweep_;
    std::vector<PendingRun> pending_;
    Tally tally_;
};

class CommitSweep : public testing::TestWithParam<int> {};

TEST_P(CommitSweep, EveryEndingSaysWhatHappened) {
    if (testsupport::runsUnderEmulation())
        GTEST_SKIP() << "some 6,800 runs, each some fifty times slower under qemu: the same code is swept natively";
    const SweepCase& sweep = Cases[GetParam()];
    auto started = std::chrono::steady_clock::now();
    Tally tally = Sweep(sweep).run();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    int faults = static_cast<int>(stopSignals().size()) + 4;
    std::printf("CommitSweep: %s: %d events x up to %d faults: %d stops, %d failures, %d second failures, "
                "%d stops in the undoing, %zu untrue endings, %lld s\n",
                sweep.title, tally.events, faults, tally.signalRuns, tally.failureRuns, tally.secondFailureRuns,
                tally.stopsInUndoRuns, tally.untrue.size(), static_cast<long long>(seconds.count()));
    EXPECT_GT(tally.events, 20);
    for (std::size_t at = 0; at < tally.untrue.size() && at < 40; ++at) ADD_FAILURE() << tally.untrue[at];
}

std::string caseName(const testing::TestParamInfo<int>& info) {
    const char* const names[] = {"CallersWithCompanions", "CallersHardLinked", "Zirmal"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Cases, CommitSweep, testing::Range(0, static_cast<int>(std::size(Cases))), caseName);

}  // namespace
