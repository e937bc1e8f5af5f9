// The bulletin is written to a temporary file beside it and takes the
// bulletin's name only once it is complete, so that callers never see a
// half-written bulletin and a failed run leaves the old one as it was.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

struct BulletinFile {
    int descriptor = -1;
    std::string path;           // the bulletin's name, in the spelling found on disk
    std::string temporaryPath;  // where the bytes go until the bulletin is complete
    std::string pending;        // written bytes not yet handed to the system
};

// Checks what DOS would check when creating the file `name` (a missing
// directory: 3; a directory, a read-only file or one of `dataFiles` under that
// name: 5) and opens the temporary file. Returns 0 or the DOS error number.
[[nodiscard]] int createBulletinFile(BulletinFile& bulletin, const std::string& name,
                                     std::span<const FileIdentity> dataFiles);

// Returns 0, or 101 when the bytes could not be written.
[[nodiscard]] int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes);

// Writes out what is pending, closes the temporary file and renames it over
// the bulletin's name. Returns 0 or the DOS error number.
[[nodiscard]] int completeBulletinFile(BulletinFile& bulletin);

// Removes the temporary file of a bulletin that was not completed.
void removeUnfinishedBulletin();
// The same from a signal handler: only async-signal-safe calls.
void removeUnfinishedBulletinFromSignal();

}  // namespace platform
