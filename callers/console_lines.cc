/*
 * Builds each console line from short writes with a colour set before each part, going back to
 * light grey so the message does not take the marker's colour.
 */
#include "callers/console_lines.h"

#include "ending/user_break.h"

namespace callers {

void setColour(text::PcColour colour) { ending::consoleSetColour(text::numberOf(colour)); }

void progressLine(std::string_view message) {
    setColour(text::PcColour::LightGrey);
    ending::consoleWrite("[");
    setColour(text::PcColour::Cyan);
    ending::consoleWrite("\xFE");
    setColour(text::PcColour::LightGrey);
    ending::consoleWrite(message);
    ending::consoleEndLine();
}

void errorLine(ErrorKind kind, std::string_view message) {
    setColour(text::PcColour::LightGrey);
    if (kind == ErrorKind::FileNotFound) ending::consoleEndLine();
    // The hex escape stops at the bracket; a hex digit there would join it.
    ending::consoleWrite("\x07[");
    setColour(text::PcColour::LightRed);
    ending::consoleWrite("!");
    setColour(text::PcColour::LightGrey);
    ending::consoleWrite(message);
    ending::consoleEndLine();
}

}  // namespace callers
