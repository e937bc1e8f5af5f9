/*
 * Carries a bulletin program from its start to its last closed file, and words the failures on the
 * way. It keeps no state: what lasts between the steps lies in the caller's objects or in the
 * modules called. startBulletinProgram comes first, as it sets up the process and the console the
 * other steps rely on, and closeEverything comes last. The two functions that word a failure only
 * return text and leave ending the run to their caller, while readExclusionLists ends it itself.
 */
#include "program/run_steps.h"

#include "ending/program_end.h"
#include "ending/user_break.h"
#include "platform/process.h"
#include "text/console.h"

namespace program {

std::vector<std::string> startBulletinProgram(std::string_view name, int argc, char** argv) {
    ending::nameProgram(name);
    ending::stopTheRunWhenMemoryRunsOut();
    platform::startProcess();
    // Standard error decides the form, not standard output: with standard error sent to a file the
    // console takes the log form, even if output still goes to a terminal.
    text::TerminalUse console = text::terminalUseOf(platform::StandardStream::Error);
    text::startConsole(console.terminal ? text::ConsoleForm::Terminal : text::ConsoleForm::Log, console.colours);
    return platform::programArguments(argc, argv);
}

void readExclusionLists(const std::vector<std::string>& files, options::ExclusionList& excluded) {
    std::optional<options::UnreadList> unread = options::readExclusionFiles(files, excluded);
    if (!unread) return;
    // A break that came during the reading is answered first, before the unread list ends the run
    // with its own line.
    ending::answerPendingBreak();
    ending::endProgram(platform::ExitFailure, {}, options::unreadListWords(*unread));
}

// Picks the advice by refusal and access. A read-only file system met with ReadWrite gives "cannot
// open USERS.DAT for reading and writing: <reason>; run with --read-only to accept it"; for
// reading alone that option would change nothing, so the advice is left out.
std::string cannotOpenWords(const std::string& path, const platform::FileResult& result,
                            platform::DataFileAccess access) {
    using platform::FileRefusal;
    bool readAndWrite = access == platform::DataFileAccess::ReadWrite;
    std::string refused = "cannot open " + path + (readAndWrite ? " for reading and writing: " : ": ") + result.reason;
    switch (result.refusal) {
        case FileRefusal::ReadOnlyAttribute:
            return path + " is read-only (DOS's read-only attribute); run with --read-only to accept it";
        case FileRefusal::Permission:
            if (!readAndWrite) return refused + "; run as the board's owner";
            return refused + "; run as the board's owner, or with --read-only where the account may only read it";
        case FileRefusal::ReadOnlyFileSystem:
            return readAndWrite ? refused + "; run with --read-only to accept it" : refused;
        case FileRefusal::ChangedMeanwhile:
            return "cannot open " + path + ": " + result.reason + "; the BBS may have been replacing it: run again";
        case FileRefusal::NotAFile:
            // The lookup found a file there a moment before.
            return "cannot open " + path + ": " + result.reason +
                   ", where a file was a moment before; the BBS may have been replacing it: run again";
        // Named instead of left to a default, so that a compiler that warns about switches points
        // out a refusal added later.
        case FileRefusal::AnotherAccountsLink:
        case FileRefusal::Other:
            break;
    }
    return "cannot open " + path + ": " + result.reason;
}

std::string whatIsThereInsteadWords(const std::vector<std::string>& places) {
    platform::NotAFile there;
    for (const std::string& place : places) {
        there = platform::findWhatIsNotAFile(place);
        // The first place that holds anything wins; later ones are not looked at.
        if (there.kind != platform::NotAFileKind::Nothing) break;
    }
    if (there.kind == platform::NotAFileKind::Nothing) return "";
    // Stands for kind Other, which the switch leaves as it is.
    std::string what = "is not a regular file";
    switch (there.kind) {
        case platform::NotAFileKind::Directory:
            what = "is a directory";
            break;
        case platform::NotAFileKind::Device:
            what = "is a device";
            break;
        case platform::NotAFileKind::Fifo:
            what = "is a FIFO";
            break;
        case platform::NotAFileKind::Socket:
            what = "is a socket";
            break;
        // Returned for above; listed so that the switch names this kind too.
        case platform::NotAFileKind::Nothing:
        case platform::NotAFileKind::Other:
            break;
    }
    // A path without a directory is shown in the current one. A prefix "/bbs/" loses its last
    // separator and reads "/bbs", while a lone "/" has size 1 and stays whole.
    std::string directory = platform::directoryPrefixOf(there.path);
    if (directory.empty()) directory = platform::currentDirectory();
    else if (directory.size() > 1 && platform::isPathSeparator(directory.back())) directory.pop_back();
    return "; " + platform::nameOf(there.path) + " in " + directory + " " + what;
}

void writeLine(std::string_view text) {
    ending::consoleWrite(text);
    ending::consoleEndLine();
}

// A failed close adds its reason to the last line and the loop goes on, so one file's failure does
// not keep the others from being closed.
void closeEverything(bulletin::Bulletin& bulletin, std::initializer_list<bbsdata::RecordFile*> dataFiles,
                     options::ExclusionList& excluded, const ending::Where& where) {
    // closeBulletin takes pointers to const files, so the list is copied into that type; the files
    // themselves stay the caller's.
    std::vector<const bbsdata::RecordFile*> open(dataFiles.begin(), dataFiles.end());
    bulletin::closeBulletin(bulletin, open, excluded, where);
    // The bulletin is in place: the run is done, and a file it only read
    // loses nothing when its close fails, which the last line says.
    for (bbsdata::RecordFile* file : dataFiles)
        if (platform::FileResult closed = bbsdata::close(*file, where); !closed) ending::addToLastLine(closed.reason);
    if (platform::FileResult closed = options::closeExclusionFiles(excluded); !closed)
        ending::addToLastLine("cannot close an exclusion file: " + closed.reason);
}

}  // namespace program
