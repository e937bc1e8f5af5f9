// Files as the BBS's DOS sees them: names without case, a read-only
// attribute, and directories that never count as files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"

namespace platform {

// Why a file was refused, as far as it decides what a sysop is told to do
// about it: the advice of a failure's words follows this, never the words
// of the reason.
enum class FileRefusal {
    Other,                // the system's reason says all there is
    Permission,           // the running account's permissions
    ReadOnlyAttribute,    // no write bit for anyone: DOS's read-only attribute
    ReadOnlyFileSystem,   // a file system mounted for reading only
    NotAFile,             // a directory, a device, a FIFO
    ChangedMeanwhile,     // the name stood for another file by the time it was used
    AnotherAccountsLink,  // a link another account could turn against the run
};

// What a file operation came to: done, or the DOS error number of what
// failed, with the system's own words for it where a sysop reads them and
// what refused it.
struct [[nodiscard]] FileResult {
    int errorNumber = 0;  // 0: done
    std::string reason;
    FileRefusal refusal = FileRefusal::Other;
    explicit operator bool() const { return errorNumber == 0; }
};
inline FileResult failed(int errorNumber, std::string reason = {}, FileRefusal refusal = FileRefusal::Other) {
    return {errorNumber, std::move(reason), refusal};
}

// The reason of a data file refused for its read-only attribute (no write
// bit on POSIX).
inline constexpr std::string_view ReadOnlyAttribute = "read-only";

// Unknown: something may be there, but the system cannot say what (a
// directory on the way the account may not search, a failing disk): never
// taken for a file that is missing.
enum class PathKind { Missing, RegularFile, Directory, Other, Unknown };

// Whether a byte parts the names of a path: "/", and on Windows a backslash too.
bool isPathSeparator(char c);
// The part of a path up to and with its last separator (on Windows also a
// drive's colon); empty for a bare name.
std::string directoryPrefixOf(const std::string& path);
// The last name of a path, after its directory prefix.
std::string nameOf(const std::string& path);
// The directory a path lies in: its prefix, or "." for a bare name.
std::string directoryOf(const std::string& path);

// Names as DOS compares them: ASCII letters without regard to case, every
// other byte as it is.
std::string asciiLowerCase(std::string_view text);
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

// Separator between the elements of PATH and EVL.
char directoryListSeparator();

// An element of a directory list joined to a file name: with the system's
// separator unless the element already ends in one; an empty element stands
// for the root directory.
std::string joinListElement(std::string_view element, std::string_view name);

PathKind pathKind(const std::string& path);

// The path of an existing regular file that `path` names, with the spelling
// found on disk, or empty when none does. A path the system cannot look at
// counts as found, so that its open says why.
std::string findExistingFile(const std::string& path);

// What stands under a name where findExistingFile finds no file: a
// directory or a device never counts as one, and a sysop who finds a file
// "not found" is told what is there instead.
enum class NotAFileKind { Nothing, Directory, Device, Fifo, Socket, Other };
struct NotAFile {
    NotAFileKind kind = NotAFileKind::Nothing;
    std::string path;  // with the spelling found on disk
};
// The first entry that `path` names, in the order findExistingFile tries
// its spellings, that is there but is no regular file (a link followed).
NotAFile findWhatIsNotAFile(const std::string& path);

// Identity of a file, to tell whether two names reach the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;
};
bool sameFile(const FileIdentity& a, const FileIdentity& b);
// The identity of the directory that `path` names, asked of the directory's
// entry alone: nothing in it is opened. Not known when it names none.
FileIdentity directoryIdentity(const std::string& path);
bool isOneOf(const FileIdentity& identity, std::span<const FileIdentity> files);

// One state of a file: which file it is, its size, and when it was last
// written and last changed (in the system's own units). Two equal stamps
// taken at two moments: nothing was written between them, as far as the
// file system's clock tells.
struct FileStamp {
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
    bool known = false;
};
bool sameStamp(const FileStamp& a, const FileStamp& b);

// A data file of the BBS: checked as an open for reading and writing would
// check it, and then opened for reading only, so that nothing can ever be
// written into it.
struct DataFile {
    int descriptor = -1;
};

// What a data file must allow the running account: reading and writing, as
// the BBS's own programs open it; or, for a run that may only read the BBS's
// files, reading alone.
enum class DataFileAccess { ReadWrite, ReadOnly };

// Refuses anything that is not a regular file and, for ReadWrite, a file
// the account may not write or marked read-only (no write bit for anyone),
// whoever runs the program. A link that another account could use against
// the running one (see path_walk_posix.h) counts as a file that cannot be
// opened.
FileResult openDataFile(const std::string& path, DataFileAccess access, DataFile& file);
// A file of the sysop's own, an exclusion list: read like a data file, never
// written. It is opened without waiting for a writer (a FIFO would wait for
// ever) and must be a regular file; the reason says why it cannot be read.
FileResult openSysopFile(const std::string& path, DataFile& file);
// The size in bytes as the file stands now.
FileResult dataFileSize(DataFile file, std::int64_t& size);
// Reads up to buffer.size() bytes at `position`; `got` is how many came.
FileResult readDataFileAt(DataFile file, std::int64_t position, std::span<std::uint8_t> buffer, std::size_t& got);
FileResult closeDataFile(DataFile file);
FileIdentity dataFileIdentity(DataFile file);
// Not known when the system cannot tell.
FileStamp dataFileStamp(DataFile file);

}  // namespace platform
