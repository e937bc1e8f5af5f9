/*
 * Decides from the stream and two environment variables; NO_COLOR is looked up only once the
 * terminal test has passed.
 */
#include "options/terminal.h"

namespace options {

TerminalUse terminalUseOf(platform::StandardStream stream) {
    TerminalUse use;
    use.terminal = platform::isTerminal(stream) && platform::environmentValue("TERM") != "dumb";
    use.colours = use.terminal && platform::environmentValue("NO_COLOR").empty();
    return use;
}

}  // namespace options
