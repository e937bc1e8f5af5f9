// The calls on which platform/temporary_file.cc builds the temporary file
// and its commit: one set per system, in temporary_file_posix.cc and
// temporary_file_windows.cc. They hold calls, not decisions: which file may
// be replaced, which name a temporary file takes, in what order and how
// often a step is tried, are temporary_file.cc's.
//
// Each call works on one SystemFile, which owns the system's handles of
// one file of the run: the file replaced (the target), the new file (the
// temporary file) and, in a commit, a second name of the old file (aside). Every temporary name a call makes is
// remembered, and is held by the run (a lock the system drops when the run dies) from before it exists, so that another
// run can tell a killed run's leftover from a name in use. A name that holds only new bytes is removed however the run
// ends; one that holds the old file's only copy is never removed but by
// dropReplacedName, once the commit is done.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/temporary_file.h"

namespace platform {

// The bulletin and its companions: the names a signal handler must reach
// are kept for this many files.
constexpr int MostTemporaryFiles = 4;
// A temporary file's name: short and of one length, so that a bulletin's
// name may be as long as the file system allows, for the temporary file is
// named in the same directory; hidden, and the same for every file a run
// makes there (the new file, or the old one kept aside).
constexpr std::string_view TemporaryNamePrefix = ".bulletin.";
constexpr int TemporaryNameDigits = 6;
// An old file that could not be put back is kept for the sysop under the
// temporary name and this after it, which no later run's cleaning takes for
// a killed run's leftover.
constexpr std::string_view KeptNameSuffix = ".old";
// A name of that pattern that no file is likely to have yet.
std::string temporaryName();

// What the system tells of the entry under a name: not followed when it is
// a link.
struct EntryFacts {
    bool exists = false;
    bool directory = false;
    bool regularFile = false;
    bool readOnly = false;  // no one may write it: DOS's read-only attribute
    FileIdentity identity;
    // Where the system keeps owners: in a directory that is sticky and open
    // to others, the file of an account that is neither the running one nor
    // the directory's, with that account's name.
    bool anotherAccountsInOpenDirectory = false;
    std::string ownerName;
};

// What the rule for a hard-linked old file needs to know of it and of its
// directory.
struct LinkFacts {
    std::uint64_t links = 1;
    bool regularFile = false;
    bool stickyAndOpenToOthers = false;
    bool othersMayWriteDirectory = false;
    bool ownedByDirectoryOwner = false;
    bool directoryOwnedByRoot = false;
    bool ownedByRunningAccount = false;
    bool runningAsRoot = false;
};

enum class EntryName { Target, Temporary, Aside };

// A new file's system part, or none when the run has as many as it may.
SystemFileHandle newSystemFile();
// Every file of the run not released yet, for the ending.
std::vector<SystemFile*> systemFilesInUse();

// How a call that takes a name came out: done, the name was taken (to be
// tried under another), or failed with the reason it fills in.
enum class NameTry { Made, Taken, Failed };
// How a step of the commit came out; NameGone and NameTaken when another
// program took the target's name away or made it meanwhile, Unsupported
// where the system or the file system cannot take the step.
enum class Step { Done, NameGone, NameTaken, Unsupported, Failed };

// Creation.
// Finds the file `name` stands for and holds its directory; the facts of
// what is there now. A missing directory is 3.
FileResult findTarget(SystemFile& file, const std::string& name, EntryFacts& target);
// In a directory that is sticky and open to others: another account's file
// under the target's name in another case (a DOS reader may be shown it),
// with its spelling.
bool anotherAccountsSpelling(SystemFile& file, EntryFacts& found, std::string& spelling);
// Whether the account may write the target as DOS's open for writing
// decides (and, on Windows, whether it is a file on a disk at all).
FileResult mayWriteTarget(SystemFile& file);
// A file without a name where the system allows; else, having checked that
// the directory lets the account make one, either none yet (named with its
// first bytes) or a name at once.
FileResult startTemporary(SystemFile& file, TemporaryStart& start);
// The temporary file under `name`, given what the old file had.
NameTry createNamedTemporary(SystemFile& file, const std::string& name, FileResult& failure);
bool temporaryMade(SystemFile& file);
FileResult writeTemporary(SystemFile& file, std::string_view bytes);
FileResult syncTemporary(SystemFile& file);
FileIdentity identityOf(SystemFile& file, EntryName which);
FileIdentity identityOfTargetDirectory(SystemFile& file);
std::string targetName(SystemFile& file);

// A copy into the old file, where the system keeps hard links.
bool lookAtLinks(SystemFile& file, LinkFacts& facts);
// The old file opened for the copy: its identity then, and the facts of the
// very file opened. Not opened when it is no longer a regular file.
FileResult openTargetForCopy(SystemFile& file, FileIdentity& judged, FileIdentity& opened, LinkFacts& facts);
void closeTargetForCopy(SystemFile& file);
FileResult lockTargetForCopy(SystemFile& file, CopyLock& lock);
// The old bytes kept aside: in a file without a name (Unsupported where the
// file system has none, once they are kept), or in one named `name`.
Step saveTargetBytes(SystemFile& file, FileResult& failure);
NameTry saveTargetBytesUnder(SystemFile& file, const std::string& name, FileResult& failure);
// Room taken for the new bytes, and kept for the old ones until the commit
// is done, so that copying them back cannot fail for room.
FileResult reserveRoomInTarget(SystemFile& file);
FileResult copyIntoTarget(SystemFile& file);
// The old bytes copied back, with the room kept for them.
bool putTargetBytesBack(SystemFile& file, FileResult& failure);
// After that failed: the new bytes copied in once more, so that the file
// holds one bulletin whole.
bool copyNewBytesAgain(SystemFile& file);
// The old bytes kept: the name they have, or empty while they have none;
// a name given to them.
std::string savedBytesName(SystemFile& file);
NameTry nameSavedBytes(SystemFile& file, const std::string& name, FileResult& failure);
// A temporary name that holds an old file which could not be put back:
// kept when the run ends, for the sysop; renamed to `name`, which nothing
// else has, where it can be.
void keepOldFileName(SystemFile& file, EntryName which);
NameTry renameToKeptName(SystemFile& file, EntryName which, const std::string& name, FileResult& failure);
// The copy given up before it began: the file is replaced by rename.
void giveUpCopy(SystemFile& file);

// The commit's names. Where the BBS may hold the old file open without
// letting it be replaced, waits for it a while.
FileResult waitUntilReplaceable(SystemFile& file);
// A name for a temporary file made without one.
NameTry nameTemporary(SystemFile& file, const std::string& name, FileResult& failure);
// The temporary file complete and closed; its identity is kept.
FileResult closeTemporary(SystemFile& file);
EntryFacts lookAt(SystemFile& file, EntryName which);
// The temporary file's name and the target's swapped at once.
Step exchangeWithTarget(SystemFile& file, FileResult& failure);
// The temporary file under the target's name while that stands for nothing.
Step createTargetFromTemporary(SystemFile& file, FileResult& failure);
// The old file, about to move to a temporary name, held by the run from
// before it does; `expected` is the file looked at. NameGone when the name
// stands for another file now.
Step holdOldFile(SystemFile& file, const FileIdentity& expected);
// A second name of the old file: NameTaken when `aside` is taken, NameGone
// when the old file's name stands for nothing, Unsupported where the file
// system gives no second names.
Step linkTargetAside(SystemFile& file, const std::string& aside, FileResult& failure);
Step renameTemporaryOverTarget(SystemFile& file, FileResult& failure);
// Undoing a step: the names swapped back, the old file back from aside, a
// name made taken away again; false with the reason when that fails.
bool exchangeBack(SystemFile& file, FileResult& failure);
bool renameAsideOverTarget(SystemFile& file, FileResult& failure);
bool removeCreatedTarget(SystemFile& file, FileResult& failure);
// Once every file is in place: the old file's temporary name (Temporary
// after an exchange, Aside) taken away.
bool dropReplacedName(SystemFile& file, EntryName which, FileResult& failure);
// How the sysop finds a name made beside the target: the path through the
// directory the target lies in.
std::string pathBesideTarget(SystemFile& file, const std::string& name);
std::string entryName(SystemFile& file, EntryName which);
// The directory the target lies in, as the sysop gave it where it is that
// one, otherwise as the system tells its path.
std::string directoryOfTarget(SystemFile& file);
FileResult syncTargetDirectory(SystemFile& file);
// Temporary files that a killed run left in the target's directory (a name
// of the pattern, of the running account, held by no run) removed, but for
// the files of `kept`.
void removeLeftoverTemporaries(SystemFile& file, std::span<const FileIdentity> kept);
// The names that hold only new bytes removed; false with the reason and
// the name when one cannot be. The rest goes with the object.
bool removeNewFileNames(SystemFile& file, FileResult& failure, std::string& name);

}  // namespace platform
