/*
 * Writes console messages piece by piece, setting the colour before each piece, and returns to
 * light grey before the message text.
 */
#include "callers/console_lines.h"

#include "text/console.h"

namespace callers {

// The enumerator's value is itself the colour number passed on, so renumbering Colour changes what
// is shown.
void setColour(Colour colour) { text::consoleSetColour(static_cast<int>(colour)); }

void progressLine(std::string_view message) {
    setColour(Colour::LightGrey);
    text::consoleWrite("[");
    setColour(Colour::Cyan);
    text::consoleWrite("\xFE");
    setColour(Colour::LightGrey);
    text::consoleWrite(message);
    text::consoleEndLine();
}

void errorLine(ErrorKind kind, std::string_view message) {
    setColour(Colour::LightGrey);
    if (kind == ErrorKind::FileNotFound) text::consoleEndLine();
    text::consoleWrite("\x07[");
    setColour(Colour::LightRed);
    text::consoleWrite("!");
    setColour(Colour::LightGrey);
    text::consoleWrite(message);
    text::consoleEndLine();
}

}  // namespace callers
