#include "program/run_steps.h"

#include "options/terminal.h"
#include "platform/process.h"
#include "text/console.h"

namespace program {

std::vector<std::string> startBulletinProgram(int argc, char** argv) {
    ending::stopTheRunWhenMemoryRunsOut();
    platform::startProcess();
    options::TerminalUse console = options::terminalUseOf(platform::StandardStream::Error);
    text::startConsole(console.terminal ? text::ConsoleForm::Terminal : text::ConsoleForm::Log, console.colours);
    return platform::programArguments(argc, argv);
}

void readExclusionLists(std::string_view programName, const std::vector<std::string>& files,
                        options::ExclusionList& excluded) {
    std::optional<options::UnreadList> unread = options::readExclusionFiles(files, excluded);
    if (!unread) return;
    text::answerPendingBreak();
    platform::writeStandardError(options::unreadListLine(programName, *unread));
    text::endProgram(platform::ExitFailure);
}

void writeLine(std::string_view text) {
    text::consoleWrite(text);
    text::consoleEndLine();
}

void closeEverything(bulletin::Bulletin& bulletin, std::initializer_list<bbsdata::RecordFile*> dataFiles,
                     options::ExclusionList& excluded, const ending::Where& where) {
    std::vector<const bbsdata::RecordFile*> open(dataFiles.begin(), dataFiles.end());
    bulletin::closeBulletin(bulletin, open, excluded, where);
    for (bbsdata::RecordFile* file : dataFiles) bbsdata::close(*file, where);
    if (platform::FileResult closed = options::closeExclusionFiles(excluded); !closed)
        ending::ioErrorStop(closed.errorNumber, where);
}

}  // namespace program
