#include "ending/program_end.h"

#include <string>

#include "platform/temporary_file.h"
#include "text/console.h"
#include "text/cp437.h"

namespace ending {
namespace {

struct LastLine {
    std::string programName;
    std::string added;
};

LastLine& lastLine() {
    static LastLine line;
    return line;
}

// The words with what was added to them, and what the ending could not
// remove; their control bytes written as escapes, so that the line stays
// one line whatever names from the command line it holds.
std::string wordsLine(std::string_view words) {
    std::string all(words);
    for (const std::string& more : {lastLine().added, platform::removeUnfinishedTemporaryFilesSaying()})
        if (!more.empty()) all += (all.empty() ? "" : "; ") + more;
    if (all.empty()) return "";
    return text::ownLineStart() + lastLine().programName + ": " + text::withControlBytesEscaped(all) + "\n";
}

}  // namespace

void nameProgram(std::string_view name) { lastLine().programName = name; }
std::string_view programName() { return lastLine().programName; }

void addToLastLine(std::string_view words) {
    std::string& added = lastLine().added;
    if (!added.empty()) added += "; ";
    added += words;
}

void endProgram(int exitCode, std::string_view standardOutputLine, std::string_view words) {
    text::finishConsole(exitCode);
    platform::exitProcess(exitCode, standardOutputLine, wordsLine(words));
}

// Any exit code but 0 writes the log, --quiet or not.
void endProgramByStop(const platform::PendingStop& stop, std::string_view words) {
    text::finishConsole(platform::ExitUserBreak);
    platform::exitProcessByStop(stop, wordsLine(words));
}

}  // namespace ending
