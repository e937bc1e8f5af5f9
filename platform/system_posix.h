// What the POSIX side of the platform layer shares.
#pragma once

#include <string_view>

namespace platform {

// Every byte of `bytes` to the descriptor, across interrupted and partial
// writes; false when the system takes no more.
bool writeAll(int descriptor, std::string_view bytes);

}  // namespace platform
