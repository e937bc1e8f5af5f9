// The run of zirmal and zirbek from start to exit.
#pragma once

#include <string>
#include <vector>

#include "ending/program_end.h"
#include "toplist/variant.h"

namespace toplist {

// Never returns: every ending goes through ending::endProgram.
// `words` are the command line's words, options among them.
[[noreturn]] void runTopList(const TopListVariant& variant, const std::vector<std::string>& words);

}  // namespace toplist
