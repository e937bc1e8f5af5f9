// bulletin-view: shows bulletins in a terminal as a caller would see them.
// Each file's ANSI display is played on an 80-column screen in memory, then
// its rows are printed as UTF-8 text, in colour on a terminal.
//
//   bulletin-view [--plain] [FILE...]      FILE "-" or none: standard input
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "bbsdata/ansi_screen.h"

namespace {

constexpr const char* ProgramName = "bulletin-view";
constexpr int ExitShown = 0;
constexpr int ExitFailed = 1;  // a file not read, or the output not written
constexpr int ExitUsage = 2;

constexpr std::string_view Usage =
    "Usage: bulletin-view [--plain] [FILE...]\n"
    "Show ANSI bulletins (CP437 text with ANSI sequences) in a UTF-8 terminal as\n"
    "a caller's 80-column screen shows them, one file after the other. With no\n"
    "FILE, or where FILE is -, read standard input.\n"
    "\n"
    "  --plain     text only, without colours\n"
    "  --help      show this help and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Colours are shown when standard output is a terminal and NO_COLOR is unset\n"
    "or empty. Exit status: 0 when every file was shown, 1 when a file could not\n"
    "be read, 2 for an unknown option. Manual page: bulletin-view(1).\n";

struct CommandLine {
    bool plain = false;
    bool help = false;
    bool version = false;
    std::string unknownOption;  // the first one; empty when all are known
    std::vector<std::string> files;
};

// Options may stand anywhere; "--" ends them, and "-" is standard input.
CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.files.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--plain") {
            line.plain = true;
        } else if (argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (line.unknownOption.empty()) {
            line.unknownOption = argument;
        }
    }
    if (line.files.empty()) line.files.emplace_back("-");
    return line;
}

// Colours for a terminal only, and never for a user who set NO_COLOR.
bool coloursWanted(bool plain) {
    const char* noColour = std::getenv("NO_COLOR");
    return !plain && isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || *noColour == '\0');
}

std::string displayName(const std::string& file) { return file == "-" ? "standard input" : file; }

void reportFailure(const std::string& what, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", ProgramName, what.c_str(), std::strerror(error));
}

// The whole file, or standard input for "-"; false, with errno, when it
// cannot be read.
bool readWhole(const std::string& file, std::string& bytes) {
    bool isStandardInput = file == "-";
    std::FILE* stream = isStandardInput ? stdin : std::fopen(file.c_str(), "rb");
    if (stream == nullptr) return false;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
    int readError = std::ferror(stream) ? errno : 0;
    if (!isStandardInput) std::fclose(stream);
    errno = readError;
    return readError == 0;
}

bool writeOut(std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

// A full disk or a closed pipe must not pass for a bulletin shown.
int endOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        reportFailure("standard output", errno);
        return ExitFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = readCommandLine(argc, argv);
    if (!line.unknownOption.empty()) {
        std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", ProgramName, line.unknownOption.c_str(),
                     ProgramName);
        return ExitUsage;
    }
    if (line.help) {
        writeOut(Usage);
        return endOutput(ExitShown);
    }
    if (line.version) {
        writeOut(platform::versionText(ProgramName));
        return endOutput(ExitShown);
    }

    bool coloured = coloursWanted(line.plain);
    int status = ExitShown;
    for (const std::string& file : line.files) {
        std::string bytes;
        if (!readWhole(file, bytes)) {
            reportFailure(displayName(file), errno);
            status = ExitFailed;
            continue;
        }
        if (!writeOut(preview::screenAsTerminalText(preview::renderAnsi(bytes), coloured))) break;
    }
    return endOutput(status);
}
