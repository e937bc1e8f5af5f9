// The running program's own file, for a watch that starts the program
// again: Linux's in this_program_linux.cc, other systems' in
// this_program_posix.cc.
#pragma once

#include <string>

namespace platform {

// The path by which the program can start itself again, whatever its
// directory or its file has become since: Linux names the running file
// itself; elsewhere the name it was started by, found as the shell found it.
std::string pathOfThisProgram();

}  // namespace platform
