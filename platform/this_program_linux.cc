#include "platform/this_program.h"

namespace platform {

// The file the process runs, even once a newer one has taken its name.
std::string pathOfThisProgram() { return "/proc/self/exe"; }

}  // namespace platform
