// The run of callers from start to exit.
#pragma once

#include <string>
#include <vector>

namespace callers {

// Never returns: every ending goes through platform::endProgram.
[[noreturn]] void runCallers(const std::vector<std::string>& arguments);

}  // namespace callers
