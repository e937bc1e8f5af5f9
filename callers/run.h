// The run of callers from start to exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace callers {

constexpr std::string_view ProgramName = "callers";

// Never returns: every ending goes through ending::endProgram.
// `words` are the command line's words, options among them.
[[noreturn]] void runCallers(const std::vector<std::string>& words);

}  // namespace callers
