#include "callers/console_lines.h"

#include "ending/user_break.h"

namespace callers {

void setColour(Colour colour) { ending::consoleSetColour(static_cast<int>(colour)); }

void progressLine(std::string_view message) {
    setColour(Colour::LightGrey);
    ending::consoleWrite("[");
    setColour(Colour::Cyan);
    ending::consoleWrite("\xFE");
    setColour(Colour::LightGrey);
    ending::consoleWrite(message);
    ending::consoleEndLine();
}

void errorLine(ErrorKind kind, std::string_view message) {
    setColour(Colour::LightGrey);
    if (kind == ErrorKind::FileNotFound) ending::consoleEndLine();
    ending::consoleWrite("\x07[");
    setColour(Colour::LightRed);
    ending::consoleWrite("!");
    setColour(Colour::LightGrey);
    ending::consoleWrite(message);
    ending::consoleEndLine();
}

}  // namespace callers
