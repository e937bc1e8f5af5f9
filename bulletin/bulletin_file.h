// One file of the bulletins a run writes (the bulletin, or a companion),
// and the one order in which the files of a run take their places: every
// file complete, checked and ready before the first one takes its place,
// then all of them back to back; a stop asked for from then on changes
// nothing. The commit is all or nothing: a step that fails undoes the ones
// before it, so that a run that fails has left every old file as it was,
// and where undoing fails too the failure's words say which file holds
// what, and where its old bytes are.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/temporary_file.h"

namespace bulletin {

struct BulletinFile {
    std::string name;  // as the sysop gave it, for the words of a failure
    platform::TemporaryFile file;
    std::string pending;  // written bytes not yet handed to the system
    // What the last line says once the file has taken its place, when it
    // was replaced otherwise than asked.
    std::string noteOnSuccess;
};

// The temporary file beside the file `name` stands for, which must not be
// one of `neverReplaced` (the run's data files): that is refused like a
// read-only file, with 5. Each failure's reason says in words what failed on
// which file ("cannot write TODAY.ans: No space left on device").
platform::FileResult createBulletinFile(BulletinFile& bulletin, const std::string& name,
                                        std::span<const platform::FileIdentity> neverReplaced);

platform::FileResult writeBulletinFile(BulletinFile& bulletin, std::string_view bytes);

// Whether two bulletin files would replace one file.
bool replaceOneFile(const BulletinFile& a, const BulletinFile& b);

// Puts the files of a run in their places. Right before, the file each one
// replaces is compared once more with `neverReplaced`. A user break noticed
// up to the moment they take their places ends the run (255) with every old
// file kept; after it the run is done. A failure keeps every old file.
platform::FileResult completeBulletinFiles(std::span<BulletinFile* const> bulletins,
                                           std::span<const platform::FileIdentity> neverReplaced);

}  // namespace bulletin
