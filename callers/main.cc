// callers: the last-callers bulletin of an EVL 0.80+ BBS.
#include "callers/run.h"
#include "bbsdata/io_error_stop.h"
#include "platform/process.h"
#include "text/console.h"

int main(int argc, char** argv) {
    bbsdata::stopTheRunWhenMemoryRunsOut();
    platform::startProcess();
    text::startConsole();
    callers::runCallers(platform::programArguments(argc, argv));
}
