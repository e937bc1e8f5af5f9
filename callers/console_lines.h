// The two forms of a console line that every step of callers writes.
#pragma once

#include <string_view>

#include "text/colours.h"

namespace callers {

void setColour(text::PcColour colour);

// "[", a cyan "■", then the message, which begins with "] ".
void progressLine(std::string_view message);

enum class ErrorKind { FileNotFound, Other };

// The bell, "[", a light red "!", then the message; a file that was not found
// gets an empty line first.
void errorLine(ErrorKind kind, std::string_view message);

}  // namespace callers
