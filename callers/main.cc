// callers: the last-callers bulletin of an EVL 0.80+ BBS.
#include "callers/run.h"
#include "ending/io_error_stop.h"
#include "options/terminal.h"
#include "platform/process.h"
#include "text/console.h"

int main(int argc, char** argv) {
    ending::stopTheRunWhenMemoryRunsOut();
    platform::startProcess();
    options::TerminalUse console = options::terminalUseOf(platform::StandardStream::Error);
    text::startConsole(console.terminal ? text::ConsoleForm::Terminal : text::ConsoleForm::Log, console.colours);
    callers::runCallers(platform::programArguments(argc, argv));
}
