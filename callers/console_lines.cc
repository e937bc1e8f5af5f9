#include "callers/console_lines.h"

#include "platform/console.h"

namespace callers {

void setColour(Colour colour) { platform::consoleSetColour(static_cast<int>(colour)); }

void progressLine(std::string_view message) {
    setColour(Colour::LightGrey);
    platform::consoleWrite("[");
    setColour(Colour::Cyan);
    platform::consoleWrite("\xFE");
    setColour(Colour::LightGrey);
    platform::consoleWrite(message);
    platform::consoleEndLine();
}

void errorLine(ErrorKind kind, std::string_view message) {
    setColour(Colour::LightGrey);
    if (kind == ErrorKind::FileNotFound) platform::consoleEndLine();
    platform::consoleWrite("\x07[");
    setColour(Colour::LightRed);
    platform::consoleWrite("!");
    setColour(Colour::LightGrey);
    platform::consoleWrite(message);
    platform::consoleEndLine();
}

}  // namespace callers
