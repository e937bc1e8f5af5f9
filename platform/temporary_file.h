// The temporary file a bulletin is written to, beside the file it replaces,
// and the steps that put it in that file's place. How each step is done,
// and what of the old file is kept, is the system's part; the order of the
// steps over the files of a run is the bulletin's (bulletin/bulletin_file.h).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

// The system's part of a temporary file: the handles and names it owns,
// given back with it (temporary_file_posix.cc, temporary_file_windows.cc).
struct SystemFile;
struct SystemFileRelease {
    void operator()(SystemFile* file) const;
};
using SystemFileHandle = std::unique_ptr<SystemFile, SystemFileRelease>;

// How the temporary file gets its name: it has none until the commit where
// the system allows, else one made with its first bytes, or at once.
enum class TemporaryStart { Unnamed, NamedLater, NamedNow };

// Where the old file is once the new one has its name.
enum class Replaced {
    Nothing,
    Exchanged,    // under the temporary file's name, the names swapped at once
    KeptAside,    // under a second name it was given before the rename
    Overwritten,  // nowhere: the file system gives no second names
    Created,      // there was none
};

// A temporary file, with what the commit has done to it so far.
struct TemporaryFile {
    SystemFileHandle system;
    TemporaryStart start = TemporaryStart::Unnamed;
    std::string temporaryName;  // empty while the temporary file has no name
    bool copiedInPlace = false;
    bool copyGivenUp = false;
    bool copyStarted = false;
    Replaced replaced = Replaced::Nothing;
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
// than the running one and the directory's owner under the name, in any
// case, is refused (5), with a reason to show the sysop.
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
// undone, so that a commit that fails leaves every old file as it was, and
// where undoing a step fails too, the old file stays under a temporary name
// and is never removed.

// Decides how the old file is replaced. One that keeps its hard links (but
// not where another account may have planted a name) is opened and locked
// for all of the copy, its old bytes are kept aside and room is taken for
// the new ones; `lock` says whether another program holds it now. Any other
// file will be exchanged for the new one. Refused (5) when the file opened
// is one of `neverReplaced`.
enum class CopyLock { Taken, HeldByAnother };
FileResult prepareReplacement(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, CopyLock& lock);
bool isCopiedInPlace(const TemporaryFile& file);
// A copy whose lock another program keeps is given up: the file will be
// replaced by rename, and its other names keep the old bytes.
void replaceByRenameInstead(TemporaryFile& file);

// The new bytes into the old file.
FileResult copyIntoPlace(TemporaryFile& file);
// The new file named, complete and closed.
FileResult nameTemporaryFile(TemporaryFile& file);
// The new file under the old one's name, the old one kept under another
// until dropReplacedFile. Right before, what the name stands for is checked
// again: a regular file or nothing, not one of `neverReplaced`, and in a
// sticky directory open to others no other account's under the name in
// any case (5).
FileResult exchangeIntoPlace(TemporaryFile& file, std::span<const FileIdentity> neverReplaced);
// The rename on the disk too, so that a power cut cannot undo it.
FileResult syncDirectoryOf(TemporaryFile& file);
// Whether the targets of `a` and `b` lie in one directory: one sync of it
// makes both renames durable.
bool sameTargetDirectory(const TemporaryFile& a, const TemporaryFile& b);

// An old file the commit could not put back, or could not take away once
// it was done, or a temporary file that could not be removed: why, and the
// path where its bytes are now (empty when they could not be kept).
struct FileLeft {
    std::string reason;
    std::string path;
    bool noOldFile = false;    // there was none: the new file's name could not be taken away
    bool newFileWhole = true;  // the name holds the new file whole, not part of each
};
// "the temporary file PATH could not be removed (REASON)", for a temporary
// file that holds only new bytes and stays.
std::string temporaryFileLeftWords(const FileLeft& left);
// After a later step failed: the old file as it was, under its name.
std::optional<FileLeft> undoReplacement(TemporaryFile& file);
// After every step of every file succeeded: the old file goes.
std::optional<FileLeft> dropReplacedFile(TemporaryFile& file);
// Temporary files that killed runs of the same account left in the files'
// directories, which no running program holds, are taken away, each
// directory looked through once; no file of `kept`, and nothing else.
void removeLeftoverTemporaries(std::span<TemporaryFile* const> files, std::span<const FileIdentity> kept);

// Closes what is open, and removes the temporary file if it still has a
// name: where that fails, why and where it stays.
std::optional<FileLeft> releaseTemporaryFile(TemporaryFile& file);
// Every unfinished temporary file of the run removed as the run ends: what
// could not be, in words for the last line; empty when every one went.
std::string removeUnfinishedTemporaryFilesSaying();
// The same with async-signal-safe calls only, so that a signal handler may
// call it, saying nothing.
void removeUnfinishedTemporaryFiles();

}  // namespace platform
