// One pass over USERS.DAT serves the walk's look-ups and the footer's
// totals. The walk reads the users only as far as its look-ups need; the
// footer needs every one of them. Both add up the users' megabytes as they
// read, so that a footer that finds USERS.DAT still as the walk found it
// reads only the users after the walk's last one: on a big board the
// biggest file is read once, not twice.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"
#include "platform/files.h"

namespace callers {

// Megabytes as the totals count them: each user's bytes divided first.
struct UserMegabytes {
    std::int64_t uploaded = 0;
    std::int64_t downloaded = 0;
};

struct UsersPass {
    std::int64_t recordsRead = 0;  // from the first user on
    UserMegabytes megabytes;       // of the users read
    platform::FileStamp stamp;     // USERS.DAT as the pass found it at its start
};

// The pass that the last open or reset of USERS.DAT began. One that has
// already moved on is never taken over.
UsersPass usersPassOf(const bbsdata::RecordFile& users);

// The next user of the pass, counted in.
bbsdata::RecordBytes readUser(bbsdata::RecordFile& users, UsersPass& pass,
                              const ending::Where& where = ending::Where::current());

// USERS.DAT opened again for a pass over all of it, as a reset opens it.
// When it is still the file `earlier` read, unchanged since `earlier`
// began, the new pass takes over what `earlier` read and goes on after it;
// otherwise it starts at the first user.
UsersPass reopenGoingOnAfter(bbsdata::RecordFile& users, const UsersPass& earlier);

}  // namespace callers
