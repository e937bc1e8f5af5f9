// Calls on files that only Linux has, each beside what other POSIX systems
// do instead: file_calls_linux.cc holds Linux's calls, file_calls_posix.cc
// the fallbacks, which the build takes on other systems or when asked to
// (BULLETINS_GENERIC_POSIX).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// How a directory is opened only to use the names in it.
int directoryOpenFlags();

// An entry of a directory held as itself, without opening what it is and
// without following a link (Linux's O_PATH): -1 with errno EOPNOTSUPP where
// the system cannot hold an entry so.
int holdEntry(int directory, const char* name);
// The text of a link so held.
long readHeldLink(int held, char* buffer, std::size_t size);
// Whether the running account may access the file held or opened by
// `descriptor` in `mode` (W_OK, ...), asked of that very file: 0, or -1 with
// errno, EOPNOTSUPP where it can only be asked by name.
int accessOfHeldFile(int descriptor, int mode);

// Swaps two names of a directory at once: each stands for the other's file
// from then on. -1 with errno EOPNOTSUPP where the system or the file
// system cannot.
int exchangeNames(int directory, const char* first, const char* second);
// Gives a file a second name in one step that fails with EEXIST where
// something has that name, and takes the first away: -1 with errno
// EOPNOTSUPP where the system cannot.
int renameWithoutReplacing(int directory, const char* from, const char* to);

// The path of a directory held open, as the system tells it; empty where
// it cannot.
std::string pathOfDirectory(int directory);

// Links on /proc name what a process holds open, not a place: they are
// never followed by their text.
bool isOnProcFileSystem(int directory);

// A file without a name in the directory, which not even a killed process
// can leave behind; -1 with errno EOPNOTSUPP where none can be had.
int openUnnamedFile(int directory);
// Gives such a file a name; false with errno set as the system's link does.
bool nameUnnamedFile(int descriptor, int directory, const std::string& name);

// Asks the disk to write bytes already handed to the system, so that a
// final sync waits for the last ones only. Where it cannot, nothing happens.
void startWritingToDisk(int descriptor, std::int64_t from, std::int64_t length);

// Takes room on the disk for a file to grow to `size` without changing its
// size; false when the disk has no room. Where the system cannot, true.
bool reserveRoom(int descriptor, std::int64_t size);

// The extended attributes of one file (its access list among them) given to
// another, as far as the running account may set them.
void copyExtendedAttributes(int from, int to);

}  // namespace platform
