// The bulletin is written to a temporary file beside the file it replaces and
// takes that file's place only once it is complete, so that callers never
// see a half-written bulletin and a failed run leaves the old one as it was.
// The sysop's set-up is kept: a link to the bulletin stays a link, a second
// hard link sees the new bulletin too, and the old file's permissions (and,
// where the account may set them, its owner and group) carry over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

struct BulletinFile {
    int descriptor = -1;
    // The file replaced: the bulletin's name with symbolic links followed, in
    // the spelling found on disk.
    std::string path;
    // Where the bytes go until the bulletin is complete; empty while the
    // temporary file has no name at all.
    std::string temporaryPath;
    std::string pending;  // written bytes not yet handed to the system
    // Bytes handed to the system, and how many of them the disk has been
    // asked to write already.
    std::int64_t written = 0;
    std::int64_t sentToDisk = 0;
};

// Checks what DOS would check when creating the file `name` (a missing
// directory: 3; a directory, a read-only file or one of `dataFiles` under that
// name: 5) and opens the temporary file. Returns 0 or the DOS error number.
[[nodiscard]] int createBulletinFile(BulletinFile& bulletin, const std::string& name,
                                     std::span<const FileIdentity> dataFiles);

// Returns 0, or 101 when the bytes could not be written.
[[nodiscard]] int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes);

// Completes the bulletins of a run (the bulletin, and its plain-text
// companion when there is one): writes out what is pending and checks every
// one of them before any takes its name. A file that has come to be one of
// `dataFiles` under a bulletin's name meanwhile is refused with 5. A user
// break noticed up to that moment ends the run (255) with every old file kept;
// after it the run is done. Returns 0 or the DOS error number.
[[nodiscard]] int completeBulletinFiles(std::span<BulletinFile* const> bulletins,
                                        std::span<const FileIdentity> dataFiles);

// Removes the temporary files of bulletins that were not completed.
void removeUnfinishedBulletin();
// The same from a signal handler: only async-signal-safe calls.
void removeUnfinishedBulletinFromSignal();

}  // namespace platform
