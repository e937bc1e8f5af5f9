// How the system's error codes become the DOS error numbers that the
// I/O-error stop reports.
#pragma once

#include <string>

namespace platform {

// For an open or a create of `path` that failed with `systemError`.
int dosErrorOfOpen(int systemError, const std::string& path);

}  // namespace platform
