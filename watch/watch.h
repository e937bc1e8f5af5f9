// --watch: the program stays after its first run and writes the bulletin
// again whenever one of the run's data files (or exclusion lists) has
// changed and then rested for a while. Each refresh is the program itself
// run again without --watch, so that it is exactly the run a sysop starts
// by hand: the same lookups, checks, console and exit code, and a failure
// that ends only that run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace watch {

struct WatchPlan {
    int restMilliseconds = 0;           // how long a change must rest
    std::vector<std::string> runWords;  // the command line without --watch
    std::vector<std::string> lists;     // the exclusion lists, as given
    // The data files a run reads, by name, and how a run finds each: its
    // path now, or the empty text when none is found (the name alone is
    // watched then).
    std::vector<std::string_view> dataFileNames;
    std::string (*findDataFile)(std::string_view name) = nullptr;
};

// The first run, then the refreshes, until SIGTERM, SIGINT or SIGHUP (on
// Windows Ctrl-C, Ctrl-Break or closing the console) ends the watch with
// exit code 0, after the refresh under way if any.
[[noreturn]] void watchAndRefresh(const WatchPlan& plan);

}  // namespace watch
