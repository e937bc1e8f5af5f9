// bulletin-view: shows bulletins in a terminal as a caller would see them.
// Each file's ANSI display is played block by block on an 80-column screen in
// memory, and its rows are printed as UTF-8 text, in colour on a terminal:
// each row as soon as it can no longer change, the rest at the end. So an
// endless input or millions of rows take no more memory than a bulletin.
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

#include "text/ansi_screen.h"
#include "options/command_line.h"
#include "text/cp437.h"

namespace {

constexpr const char* ProgramName = "bulletin-view";
constexpr int ExitShown = 0;
constexpr int ExitFailed = 1;  // a file not read, or the output not written
// EX_USAGE of sysexits(3): 2 would read as the runtime error "file not found".
constexpr int ExitUsage = 64;
// Files are read in blocks of this size, held on the heap, never on the stack.
constexpr std::size_t BlockBytes = 64 * 1024;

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
    "be read, 64 for an unknown option. Manual page: bulletin-view(1).\n";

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

bool writeOut(std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

// A full disk or a closed pipe must not pass for a bulletin shown.
int endOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        reportFailure("standard output", errno);
        return ExitFailed;
    }
    return status;
}

enum class FileOutcome { Shown, NotRead, OutputFailed };

bool writeLeftRows(text::AnsiRenderer& renderer, bool coloured) {
    text::AnsiRow row;
    while (text::takeLeftRow(renderer, row))
        if (!writeOut(text::rowAsTerminalText(row, coloured))) return false;
    return true;
}

bool playBlock(text::AnsiRenderer& renderer, std::string_view block, bool coloured) {
    for (std::string_view rest = block; !rest.empty();) {
        rest = text::feedAnsi(renderer, rest);
        if (!writeLeftRows(renderer, coloured)) return false;
    }
    return true;
}

// The stream on a screen of its own, to its end. Of a stream that fails
// part-way, what was read is shown before the failure is named.
FileOutcome showStream(std::FILE* stream, const std::string& file, std::vector<char>& block, bool coloured) {
    text::AnsiRenderer renderer;
    int readError = 0;
    std::size_t got = 0;
    do {
        got = std::fread(block.data(), 1, block.size(), stream);
        if (std::ferror(stream)) readError = errno;
        if (!playBlock(renderer, std::string_view(block.data(), got), coloured)) return FileOutcome::OutputFailed;
    } while (got == block.size() && readError == 0);
    text::finishAnsi(renderer);
    if (!writeLeftRows(renderer, coloured)) return FileOutcome::OutputFailed;
    if (readError == 0) return FileOutcome::Shown;
    reportFailure(displayName(file), readError);
    return FileOutcome::NotRead;
}

FileOutcome showFile(const std::string& file, std::vector<char>& block, bool coloured) {
    if (file == "-") return showStream(stdin, file, block, coloured);
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
        reportFailure(displayName(file), errno);
        return FileOutcome::NotRead;
    }
    FileOutcome outcome = showStream(stream, file, block, coloured);
    std::fclose(stream);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = readCommandLine(argc, argv);
    if (!line.unknownOption.empty()) {
        // Control bytes of the command line never reach the terminal as they are.
        std::string shown = text::withControlBytesEscaped(line.unknownOption);
        std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", ProgramName, shown.c_str(), ProgramName);
        return ExitUsage;
    }
    if (line.help) {
        writeOut(Usage);
        return endOutput(ExitShown);
    }
    if (line.version) {
        writeOut(options::versionText(ProgramName));
        return endOutput(ExitShown);
    }

    bool coloured = coloursWanted(line.plain);
    std::vector<char> block(BlockBytes);
    int status = ExitShown;
    for (const std::string& file : line.files) {
        FileOutcome outcome = showFile(file, block, coloured);
        if (outcome == FileOutcome::OutputFailed) break;
        if (outcome == FileOutcome::NotRead) status = ExitFailed;
    }
    return endOutput(status);
}
