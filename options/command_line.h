// The options of the programs: words that begin with "--" (or "-" and a
// letter, the short forms), anywhere on the command line, taken out before
// the program's own arguments are read. A lone "--" ends them. One table
// serves the three programs and bulletin-view; the parser reads it and the
// usage texts are made from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace options {

// The programs an option serves.
enum class Programs { Bulletins, Viewer, Both };

struct SysopOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;  // silence unless the run fails
    bool plain = false;  // bulletin-view: text without colours
    // What a data file must allow: with --read-only, reading alone.
    platform::DataFileAccess dataFileAccess = platform::DataFileAccess::ReadWrite;
    std::optional<std::string> output;
    std::vector<std::string> exclusionFiles;
    bool ascii = false;
    std::optional<std::string> asciiPath;  // the default is made from the bulletin's name
    bool html = false;
    std::optional<std::string> htmlPath;  // the same
    // --watch: the time a changed data file must rest before the bulletin is
    // written again.
    std::optional<int> watchMilliseconds;
};

struct CommandLine {
    SysopOptions options;
    std::vector<std::string> arguments;          // the program's own, in their order
    std::vector<std::string> wordsWithoutWatch;  // the whole line but --watch: each refresh's
    std::string error;                           // what is wrong with the options; empty when nothing is
};

// What a program says of itself in its usage text, around the options.
struct ProgramHelp {
    std::string_view name;
    Programs kind;               // Bulletins or Viewer: the options it takes
    std::string_view synopsis;   // the arguments after "[OPTION]..."
    std::string_view purpose;    // a sentence or two
    std::string_view arguments;  // one indented paragraph per argument
};

// An option of the table as a manual page or the README names it: the
// test that holds them to the table reads it here.
struct OptionSpelling {
    std::string_view word;         // without the leading "--"
    char shortForm;                // the letter after a lone "-", or 0
    std::string_view placeholder;  // of its value, "PATH"; empty when it takes none
    bool valueOptional;            // --ascii as well as --ascii=PATH
};

// The options that a program of `kind` (Bulletins or Viewer) takes, in the
// order of its usage text.
std::vector<OptionSpelling> optionsTakenBy(Programs kind);

CommandLine parseCommandLine(const ProgramHelp& program, const std::vector<std::string>& words);

std::string usageText(const ProgramHelp& program);
std::string versionText(std::string_view programName);

// Takes the options out of `words`. A usage error ends the program at once
// with its line on standard error and exit code 64; --help and --version print
// their text on standard output and end it with 0. Nothing else has happened
// by then: no screen cleared, no file touched.
CommandLine takeCommandLine(const ProgramHelp& program, const std::vector<std::string>& words);

// For a contradiction that only the program can see.
[[noreturn]] void endWithUsageError(std::string_view programName, std::string_view problem);

}  // namespace options
