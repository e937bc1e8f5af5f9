// Error numbers of DOS, which the I/O-error stop reports and every file
// operation answers with.
#pragma once

namespace platform::dos {

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int ReadPastEnd = 100;
constexpr int DiskWriteError = 101;
constexpr int FileNotOpen = 103;
// The runtime's heap overflow: a file too large to handle, memory that
// cannot be had.
constexpr int HeapOverflow = 203;

}  // namespace platform::dos
