// bulletin-view: shows bulletins in a terminal as a caller would see them.
// Each file's ANSI display is played block by block on an 80-column screen in
// memory, and its rows are printed as UTF-8 text, in colour on a terminal:
// each row as soon as it can no longer change, the rest at the end. So an
// endless input or millions of rows take no more memory than a bulletin.
//
//   bulletin-view [--plain] [FILE...]      FILE "-" or none: standard input
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ending/program_end.h"
#include "options/command_line.h"
#include "platform/process.h"
#include "text/ansi_screen.h"
#include "text/console.h"

namespace {

constexpr const char* ProgramName = "bulletin-view";
// Files are read in blocks of this size, held on the heap, never on the stack.
constexpr std::size_t BlockBytes = 64 * 1024;

constexpr options::ProgramHelp Help = {
    ProgramName,
    options::Programs::Viewer,
    "[FILE]...",
    "Shows ANSI bulletins (CP437 text with ANSI sequences) in a UTF-8 terminal as\n"
    "a caller's 80-column screen shows them, one file after the other. Colours\n"
    "are shown on a terminal (TERM not dumb) unless NO_COLOR is set.",
    "  FILE    a bulletin; without one, or for -, standard input\n",
};

std::string displayName(const std::string& file) { return file == "-" ? "standard input" : file; }

void reportFailure(const std::string& what, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", ProgramName, what.c_str(), std::strerror(error));
}

bool writeOut(std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

// A full disk or a closed pipe must not pass for a bulletin shown.
int endOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        reportFailure("standard output", errno);
        return platform::ExitFailure;
    }
    return status;
}

enum class FileOutcome { Shown, NotRead, OutputFailed };

bool writeLeftRows(text::AnsiRenderer& renderer, bool coloured) {
    text::AnsiRow row;
    while (text::takeFinishedRow(renderer, row))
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
    ending::nameProgram(Help.name);
    options::CommandLine line = options::takeCommandLine(Help, platform::programArguments(argc, argv));
    std::vector<std::string> files = line.arguments;
    if (files.empty()) files.emplace_back("-");
    bool coloured = !line.options.plain && text::terminalUseOf(platform::StandardStream::Output).colours;
    std::vector<char> block(BlockBytes);
    int status = platform::ExitSuccess;
    for (const std::string& file : files) {
        FileOutcome outcome = showFile(file, block, coloured);
        if (outcome == FileOutcome::OutputFailed) break;
        if (outcome == FileOutcome::NotRead) status = platform::ExitFailure;
    }
    return endOutput(status);
}
