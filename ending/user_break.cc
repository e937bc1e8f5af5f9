/*
 * Puts a check for a pending break or stop signal in front of each console operation, and ends the
 * program there if one is found.
 */
#include "ending/user_break.h"

#include <string>

#include "ending/program_end.h"
#include "platform/process.h"
#include "text/console.h"

namespace ending {

void answerPendingBreak() {
    platform::PendingStop stop = platform::pendingStop();
    // Ending the program finishes the console first, so a stop arriving after that is not answered
    // again.
    if (!stop.pending || text::consoleFinished()) return;
    if (stop.userBreak) {
        // Written through text::, as this file's own consoleWrite would call back into here.
        text::consoleWrite("^C\r\n");
        endProgram(platform::ExitUserBreak, {},
                   "interrupted (Ctrl-C) before the bulletin took its place; the old one is kept");
    }
    endProgramByStop(stop, "stopped by " + platform::stopDescription(stop) + "; the old bulletin is kept");
}

void consoleClear() {
    answerPendingBreak();
    text::consoleClear();
}

void consoleMoveCursor(int column, int row) {
    answerPendingBreak();
    text::consoleMoveCursor(column, row);
}

void consoleSetColour(int colour) {
    answerPendingBreak();
    text::consoleSetColour(colour);
}

void consoleWrite(std::string_view cp437Text) {
    answerPendingBreak();
    text::consoleWrite(cp437Text);
}

void consoleEndLine() { consoleWrite("\r\n"); }

}  // namespace ending
