// How the system's error codes become the DOS error numbers that the
// I/O-error stop reports.
#pragma once

namespace platform {

// For an open or a create that failed with `systemError`: a name that is not
// there is 2; a missing directory on the way 3, where the system tells it.
int dosErrorOfOpen(int systemError);

}  // namespace platform
