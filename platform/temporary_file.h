// The temporary file a bulletin is written to, beside the file it replaces,
// and the steps that put it in that file's place. How each step is done,
// and what of the old file is kept, is the system's part; the order of the
// steps over the files of a run is the bulletin's (bulletin/bulletin_file.h).
#pragma once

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
// directory, anything but a plain file, a read-only file or one the account
// may not write 5), and makes the temporary file in that file's directory.
// The temporary file gets what the old file had: its permissions, and
// where the system keeps them its owner, group and extended attributes.
FileResult createTemporaryFile(TemporaryFile& file, const std::string& name);

// The file the name stands for now, a link there not followed; not known
// while there is none.
FileIdentity identityOfTarget(const TemporaryFile& file);
// Whether two temporary files would replace one file, whether or not it
// exists yet.
bool replaceOneFile(const TemporaryFile& a, const TemporaryFile& b);

// Every byte, or 101. A big file goes to the disk while it grows.
FileResult writeTemporaryFile(TemporaryFile& file, std::string_view bytes);
// Every byte on the disk.
FileResult syncTemporaryFile(TemporaryFile& file);

// The old file keeps its hard links where the system keeps them: the new
// bytes are copied into it, but not where other accounts may plant names.
// Any other file is replaced by renaming the temporary file over it.
bool isCopiedInPlace(const TemporaryFile& file);

enum class CopyLock { Taken, HeldByAnother };
// For a copy: the old file opened and locked for all of it, and room for
// the new bytes taken; `lock` says whether another run holds it now.
FileResult lockForCopy(TemporaryFile& file, CopyLock& lock);
// For a rename: the temporary file named, complete and closed.
FileResult makeReadyForRename(TemporaryFile& file);
// The moment the file takes its place: the copy or the rename.
FileResult putInPlace(TemporaryFile& file);
// The rename on the disk too, so that a power cut cannot undo it.
FileResult syncDirectoryOf(TemporaryFile& file);

// Closes what is open, and removes the temporary file if it still has a
// name.
void releaseTemporaryFile(TemporaryFile& file);
// Every unfinished temporary file of the run, however it ends; on POSIX
// with async-signal-safe calls only, so that a signal handler may call it.
void removeUnfinishedTemporaryFiles();

}  // namespace platform
