#include "watch/watch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/watching.h"

namespace watch {
namespace {

// Shares of emulators and networks do not always send notices: every file is
// looked at once a second as well.
constexpr int CheckMilliseconds = 1000;

struct WatchedFile {
    std::string path;
    platform::FileState state;
};

std::vector<WatchedFile> filesNow(const WatchPlan& plan) {
    std::vector<std::string> paths = plan.dataFiles();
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

std::vector<std::string> directoriesOf(const std::vector<WatchedFile>& files) {
    std::vector<std::string> directories;
    for (const WatchedFile& file : files) {
        std::string directory = platform::directoryOf(file.path);
        if (std::find(directories.begin(), directories.end(), directory) == directories.end())
            directories.push_back(directory);
    }
    return directories;
}

// A notice counts when it names a watched file, matched without case as
// the lookups match; the bulletin, its companions and their temporary
// files never do.
bool namesAWatchedFile(const platform::Wakening& wakening, const std::vector<WatchedFile>& files) {
    if (wakening.noticesLost) return true;
    for (const platform::ChangedName& changed : wakening.changed)
        for (const WatchedFile& file : files)
            if (platform::directoryOf(file.path) == changed.directory &&
                platform::equalIgnoringAsciiCase(platform::nameOf(file.path), changed.name))
                return true;
    return false;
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
// with exit code 0; empty for one that did.
std::string endingLine(const std::string& what, const platform::ChildRun& run) {
    switch (run.ending) {
        case platform::ChildEnding::Exited:
            if (run.exitCode == 0) return "";
            return what + " ended with exit code " + exitCodeText(run.exitCode) + "\n";
        case platform::ChildEnding::Signalled:
            return what + " ended by signal " + std::to_string(run.signal) + " (" + run.signalName + ")\n";
        case platform::ChildEnding::NotStarted:
            return what + " not started: " + run.problem + "\n";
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
    platform::ChildRun run = platform::runProgramAgain(plan.runWords, platform::ChildOutput::Shared);
    std::string ending = endingLine("first run", run);
    if (!ending.empty()) platform::writeStandardError(ending);
}

// A refresh's console is the log form, after a line with the time it
// started, and a last line when it did not end well; a run that prints
// nothing and ends well (--quiet) shows no line either.
void refresh(const WatchPlan& plan) {
    std::string started = platform::localDateAndTime();
    platform::ChildRun run = platform::runProgramAgain(plan.runWords, platform::ChildOutput::Captured);
    std::string ending = endingLine("refresh", run);
    if (run.standardError.empty() && run.standardOutput.empty() && ending.empty()) return;
    platform::writeStandardError(started + "\n" + withLastLineEnded(run.standardError) + ending);
    platform::writeStandardOutput(run.standardOutput);
}

}  // namespace

void watchAndRefresh(const WatchPlan& plan) {
    platform::takeEndRequests();
    // What the files were when the last run started: a change from that
    // state, or a notice of one, starts the rest.
    std::vector<WatchedFile> seen = filesNow(plan);
    firstRun(plan);
    bool changed = false;
    std::int64_t lastChange = 0;
    std::int64_t nextCheck = platform::steadyMilliseconds() + CheckMilliseconds;
    while (!platform::endRequested()) {
        platform::watchDirectories(directoriesOf(seen));
        std::int64_t now = platform::steadyMilliseconds();
        std::int64_t wakeAt = changed ? std::min(nextCheck, lastChange + plan.restMilliseconds) : nextCheck;
        platform::Wakening wakening = platform::waitForChanges(static_cast<int>(std::max<std::int64_t>(wakeAt - now, 0)));
        if (platform::endRequested()) break;
        now = platform::steadyMilliseconds();
        bool noticed = namesAWatchedFile(wakening, seen);
        if (noticed || now >= nextCheck || (changed && now >= lastChange + plan.restMilliseconds)) {
            std::vector<WatchedFile> files = filesNow(plan);
            if (noticed || !sameFiles(files, seen)) {
                changed = true;
                lastChange = now;
                seen = std::move(files);
            }
            nextCheck = now + CheckMilliseconds;
        }
        if (changed && now >= lastChange + plan.restMilliseconds) {
            changed = false;
            refresh(plan);
        }
    }
    platform::exitProcess(platform::ExitSuccess);
}

}  // namespace watch
