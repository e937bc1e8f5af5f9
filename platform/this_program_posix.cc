// Where the system cannot name the running program's own file.
#include <unistd.h>

#include <algorithm>

#include "platform/process.h"
#include "platform/this_program.h"

namespace platform {

// The name the program was started by: a path as it was, a bare name found
// in PATH as the shell found it.
std::string pathOfThisProgram() {
    std::string name = programNameAtStart();
    if (name.find('/') != std::string::npos) return name;
    std::string list = environmentValue("PATH");
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = std::min(list.find(':', start), list.size());
        std::string directory = list.substr(start, end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

}  // namespace platform
