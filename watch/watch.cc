#include "watch/watch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "ending/program_end.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/watching.h"

namespace watch {
namespace {

// Shares of emulators and networks do not always send notices: every file is
// looked at once a second as well.
constexpr int CheckMilliseconds = 1000;

// After a wake that brought only names of other files, notices gather for
// this long before they may wake the watch again: a flood of them (another
// account's files in a shared directory) costs a few wakes a second at most.
constexpr int GatherMilliseconds = 50;

struct WatchedFile {
    std::string path;
    platform::FileState state;
};

// Each data file where a run would find it now, and the lists.
std::vector<WatchedFile> filesNow(const WatchPlan& plan) {
    std::vector<std::string> paths;
    for (std::string_view name : plan.dataFileNames) {
        std::string found = plan.findDataFile(name);
        paths.push_back(found.empty() ? std::string(name) : found);
    }
    paths.insert(paths.end(), plan.lists.begin(), plan.lists.end());
    std::vector<WatchedFile> files;
    for (std::string& path : paths) {
        platform::FileState state = platform::fileStateOf(path);
        files.push_back({std::move(path), state});
    }
    return files;
}

bool sameFiles(const std::vector<WatchedFile>& a, const std::vector<WatchedFile>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WatchedFile& x, const WatchedFile& y) {
        return x.path == y.path && platform::sameState(x.state, y.state);
    });
}

// The directories of the files, each with the names of its files in it.
std::vector<platform::WatchedDirectory> directoriesOf(const std::vector<WatchedFile>& files) {
    std::vector<platform::WatchedDirectory> directories;
    for (const WatchedFile& file : files) {
        std::string directory = platform::directoryOf(file.path);
        auto known = std::find_if(directories.begin(), directories.end(),
                                  [&](const platform::WatchedDirectory& each) { return each.directory == directory; });
        if (known == directories.end()) known = directories.insert(directories.end(), {directory, {}});
        known->names.push_back(platform::nameOf(file.path));
    }
    return directories;
}

// Windows tells a crash by its NTSTATUS, which reads in hexadecimal
// (0xC0000005); every other exit code reads in decimal.
std::string exitCodeText(std::uint32_t exitCode) {
    if (exitCode <= 0xFFFF) return std::to_string(exitCode);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(exitCode));
    return text;
}

// The last line of a run (`what`: "refresh", "first run") that did not end
// with exit code 0, beginning with the program's name as every last line
// does; empty for one that did.
std::string endingLine(const std::string& what, const platform::ChildRun& run) {
    std::string named = std::string(ending::programName()) + ": " + what;
    switch (run.ending) {
        case platform::ChildEnding::Exited:
            if (run.exitCode == 0) return "";
            return named + " ended with exit code " + exitCodeText(run.exitCode) + "\n";
        case platform::ChildEnding::Signalled:
            return named + " ended by signal " + std::to_string(run.signal) + " (" + run.signalName + ")\n";
        case platform::ChildEnding::NotStarted:
            return named + " not started: " + run.problem + "\n";
    }
    return "";
}

// A run killed half-way may leave its last line unfinished.
std::string withLastLineEnded(std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// The first run shares the watch's console; only how it ended is added.
void firstRun(const WatchPlan& plan) {
    platform::ChildRun run =
        platform::runProgramAgain(ending::programName(), plan.runWords, platform::ChildOutput::Shared);
    std::string ending = endingLine("first run", run);
    if (!ending.empty()) platform::writeStandardError(ending);
}

// A refresh's console is the log form, after a line with the time it
// started, and a last line when it did not end well; a run that prints
// nothing and ends well (--quiet) shows no line either.
void refresh(const WatchPlan& plan) {
    std::string started = platform::localDateAndTime();
    platform::ChildRun run =
        platform::runProgramAgain(ending::programName(), plan.runWords, platform::ChildOutput::Captured);
    std::string ending = endingLine("refresh", run);
    if (run.standardError.empty() && run.standardOutput.empty() && ending.empty()) return;
    platform::writeStandardError(started + "\n" + withLastLineEnded(run.standardError) + ending);
    platform::writeStandardOutput(run.standardOutput);
}

// What the watch knows between two wakes.
struct Watching {
    // The files as the last change left them (at first: as the first run
    // found them); a state that differs from it is a change.
    std::vector<WatchedFile> seen;
    bool resting = false;  // a change waits for its rest to end
    std::int64_t lastChange = 0;
    std::int64_t nextCheck = 0;
    std::int64_t noticesGatherUntil = 0;
};

std::int64_t restEnd(const Watching& watching, const WatchPlan& plan) {
    return watching.lastChange + plan.restMilliseconds;
}

int millisecondsUntil(std::int64_t moment, std::int64_t now) {
    return static_cast<int>(std::max<std::int64_t>(moment - now, 0));
}

// Waits for the next moment of interest: a notice, the check, the end of a
// rest. True when the notices ask for a check.
bool waitForNextMoment(Watching& watching, const WatchPlan& plan) {
    std::int64_t now = platform::steadyMilliseconds();
    std::int64_t wakeAt = watching.resting ? std::min(watching.nextCheck, restEnd(watching, plan)) : watching.nextCheck;
    if (now < watching.noticesGatherUntil) {
        platform::waitForEnd(millisecondsUntil(std::min(wakeAt, watching.noticesGatherUntil), now));
        return false;
    }
    // Only the check tells whether a watched file changed: a notice of a
    // file touched but not changed, or of another account's file of the
    // same name in another case, must not hold back a refresh.
    platform::Wakening wakening = platform::waitForChanges(millisecondsUntil(wakeAt, now));
    if (wakening.watchedFileNamed || wakening.noticesLost) return true;
    if (wakening.otherFileNamed) watching.noticesGatherUntil = platform::steadyMilliseconds() + GatherMilliseconds;
    return false;
}

// Compares every file with what was seen: a change starts the rest anew.
void checkFiles(Watching& watching, const WatchPlan& plan, std::int64_t now) {
    std::vector<WatchedFile> files = filesNow(plan);
    if (!sameFiles(files, watching.seen)) {
        watching.resting = true;
        watching.lastChange = now;
        watching.seen = std::move(files);
    }
    watching.nextCheck = now + CheckMilliseconds;
}

}  // namespace

void watchAndRefresh(const WatchPlan& plan) {
    platform::takeEndRequests();
    Watching watching;
    watching.seen = filesNow(plan);
    // Asked before the first run, so that a change made as it ends is noticed.
    platform::watchDirectories(directoriesOf(watching.seen));
    firstRun(plan);
    watching.nextCheck = platform::steadyMilliseconds() + CheckMilliseconds;
    while (!platform::endRequested()) {
        platform::watchDirectories(directoriesOf(watching.seen));
        bool checkAsked = waitForNextMoment(watching, plan);
        if (platform::endRequested()) break;
        std::int64_t now = platform::steadyMilliseconds();
        bool restOver = watching.resting && now >= restEnd(watching, plan);
        if (checkAsked || now >= watching.nextCheck || restOver) checkFiles(watching, plan, now);
        if (watching.resting && now >= restEnd(watching, plan)) {
            watching.resting = false;
            refresh(plan);
        }
    }
    platform::PendingStop stop = platform::pendingStop();
    if (stop.pending && !stop.userBreak)
        platform::exitProcessByStop(
            stop, std::string(ending::programName()) + ": watch ended by " + platform::stopDescription(stop) + "\n");
    platform::exitProcess(platform::ExitSuccess);
}

}  // namespace watch
