// zirmal and zirbek: the top uploaders' and the top downloaders' bulletin of
// a PC Express v1.0+ BBS. The build picks the variant; nothing else differs.
#include "ending/io_error_stop.h"
#include "options/terminal.h"
#include "platform/process.h"
#include "text/console.h"
#include "toplist/run.h"
#include "toplist/variant.h"

#if defined(TOPLIST_UPLOADS)
constexpr const toplist::TopListVariant& BuiltVariant = toplist::UploadsVariant;
#elif defined(TOPLIST_DOWNLOADS)
constexpr const toplist::TopListVariant& BuiltVariant = toplist::DownloadsVariant;
#else
#error "build with TOPLIST_UPLOADS or TOPLIST_DOWNLOADS defined"
#endif

int main(int argc, char** argv) {
    ending::stopTheRunWhenMemoryRunsOut();
    platform::startProcess();
    options::TerminalUse console = options::terminalUseOf(platform::StandardStream::Error);
    text::startConsole(console.terminal ? text::ConsoleForm::Terminal : text::ConsoleForm::Log, console.colours);
    toplist::runTopList(BuiltVariant, platform::programArguments(argc, argv));
}
