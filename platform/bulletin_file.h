// The bulletin is written to a temporary file beside the file it replaces and
// takes that file's place only once it is complete, so that callers never
// see a half-written bulletin and a failed run leaves the old one as it was.
// The old file's permissions carry over; where the system has them, so do
// the sysop's links, hard links, owner, group and access lists.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

// One bulletin file of the run (the bulletin, or a companion of it); its
// state lives in the file layer, where an ending process can reach it.
struct BulletinFile {
    int slot = -1;
};

// Checks what DOS would check when creating the file `name` (a missing
// directory: 3; a directory, a read-only file or one of `dataFiles` under that
// name: 5) and opens the temporary file. Returns 0 or the DOS error number.
[[nodiscard]] int createBulletinFile(BulletinFile& bulletin, const std::string& name,
                                     std::span<const FileIdentity> dataFiles);

// Returns 0, or 101 when the bytes could not be written.
[[nodiscard]] int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes);

// Whether two bulletin files would replace one file.
bool replaceOneFile(const BulletinFile& a, const BulletinFile& b);

// Completes the bulletins of a run (the bulletin and its companions): writes
// out what is pending and makes every one of them ready to take its place
// before any does. A file that has come to be one of `dataFiles` under a
// bulletin's name meanwhile is refused with 5. A user break noticed up to
// that moment ends the run (255) with every old file kept; after it the run
// is done. Returns 0 or the DOS error number.
[[nodiscard]] int completeBulletinFiles(std::span<BulletinFile* const> bulletins,
                                        std::span<const FileIdentity> dataFiles);

// Removes the temporary files of bulletins that were not completed.
void removeUnfinishedBulletins();
// The same from a signal handler: only async-signal-safe calls.
void removeUnfinishedBulletinsFromSignal();

}  // namespace platform
