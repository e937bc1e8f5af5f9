// What the process layer does alike on every system.
#include "platform/process.h"

namespace platform {

// The arguments as the system (or, on Windows, the C runtime) split the
// command line: each is taken as it arrives.
namespace {

std::string& nameAtStart() {
    static std::string name;
    return name;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
    if (argc > 0) nameAtStart() = argv[0];
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::string programNameAtStart() { return nameAtStart(); }

}  // namespace platform
