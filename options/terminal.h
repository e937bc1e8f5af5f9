// The one decision whether a stream shows the programs' screens as they
// happen, and in colour: a terminal whose TERM is not "dumb", and colours
// unless NO_COLOR is set to something. The console of the three programs
// and bulletin-view both take it from here.
#pragma once

#include "platform/process.h"

namespace options {

struct TerminalUse {
    bool terminal = false;
    bool colours = false;  // only on a terminal
};

TerminalUse terminalUseOf(platform::StandardStream stream);

}  // namespace options
