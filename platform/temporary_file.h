// The temporary file a bulletin is written to, beside the file it replaces,
// and the steps that put it in that file's place. How each step is done,
// and what of the old file is kept, is the system's part; the order of the
// steps over the files of a run is the bulletin's (bulletin/bulletin_file.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

struct TemporaryFile {
    int slot = -1;
};

// Finds the file `name` stands for (the name matched without case; on POSIX
// links followed by the rules of path_walk_posix.h), checks what DOS checks
// when it creates a file over an existing one (a missing directory 3; a
// directory, anything but a plain file, a read-only file, one the account
// may not write, or a directory it may not write 5), and makes the
// temporary file in that file's directory: without a name where the file
// system allows, otherwise named once its first bytes are ready. The
// temporary file gets what the old file had: its permissions, and where the
// system keeps them its owner, group and extended attributes. In a
// directory that is sticky and open to others, a file of another account
// than the running one and the directory's owner is refused (5), with a
// reason to show the sysop.
FileResult createTemporaryFile(TemporaryFile& file, const std::string& name);

// The file the name stands for now, a link there not followed; not known
// while there is none.
FileIdentity identityOfTarget(const TemporaryFile& file);
// Whether two temporary files would replace one file, whether or not it
// exists yet.
bool replaceOneFile(const TemporaryFile& a, const TemporaryFile& b);

// Every byte, or 101. A big file goes to the disk while it grows.
FileResult writeTemporaryFile(TemporaryFile& file, std::string_view bytes);
// Every byte on the disk: the file is complete.
FileResult syncTemporaryFile(TemporaryFile& file);

// The commit, in the steps bulletin/bulletin_file.cc orders. Up to its first
// copy or exchange no old file has changed; every step after that can be
// undone, so that a commit that fails leaves every old file as it was.

// Decides how the old file is replaced. One that keeps its hard links (but
// not where another account may have planted a name) is opened and locked
// for all of the copy, its old bytes are kept aside and room is taken for
// the new ones; `lock` says whether another run holds it now. Any other file
// will be exchanged for the new one. Refused (5) when the file opened is one
// of `neverReplaced`.
enum class CopyLock { Taken, HeldByAnother };
FileResult prepareReplacement(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, CopyLock& lock);
bool isCopiedInPlace(const TemporaryFile& file);

// The new bytes into the old file.
FileResult copyIntoPlace(TemporaryFile& file);
// The new file named, complete and closed.
FileResult nameTemporaryFile(TemporaryFile& file);
// The new file under the old one's name, the old one kept under another
// until dropReplacedFile. Right before, what the name stands for is checked
// again: a regular file or nothing, not one of `neverReplaced`, and in a
// sticky directory open to others not another account's (5).
FileResult exchangeIntoPlace(TemporaryFile& file, std::span<const FileIdentity> neverReplaced);
// The rename on the disk too, so that a power cut cannot undo it.
FileResult syncDirectoryOf(TemporaryFile& file);
// After a later step failed: the old file as it was, under its name.
void undoReplacement(TemporaryFile& file);
// After every step of every file succeeded: the old file goes.
void dropReplacedFile(TemporaryFile& file);

// Closes what is open, and removes the temporary file if it still has a
// name.
void releaseTemporaryFile(TemporaryFile& file);
// Every unfinished temporary file of the run, however it ends; on POSIX
// with async-signal-safe calls only, so that a signal handler may call it.
void removeUnfinishedTemporaryFiles();

}  // namespace platform
