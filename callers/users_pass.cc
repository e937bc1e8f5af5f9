/*
 * Reads USERS.DAT record by record while adding up megabytes, and can resume an earlier pass after
 * a reopen.
 */
#include "callers/users_pass.h"

#include "bbsdata/byte_reader.h"
#include "bbsdata/records.h"

namespace callers {

UsersPass usersPassOf(const bbsdata::RecordFile& users) {
    UsersPass pass;
    if (users.isOpen && users.position == 0) pass.stamp = users.passStamp;
    return pass;
}

bbsdata::RecordBytes readUser(bbsdata::RecordFile& users, UsersPass& pass, const ending::Where& where) {
    bbsdata::RecordBytes user = bbsdata::readRecord(users, where);
    ++pass.recordsRead;
    // Divided per user, so two uploads of 1,500,000 bytes count as 2, not 3.
    pass.megabytes.uploaded += bbsdata::readI32(user, bbsdata::user::UploadBytes) / 1000000;
    pass.megabytes.downloaded += bbsdata::readI32(user, bbsdata::user::DownloadBytes) / 1000000;
    return user;
}

UsersPass reopenGoingOnAfter(bbsdata::RecordFile& users, const UsersPass& earlier) {
    bbsdata::reopen(users);
    UsersPass pass = usersPassOf(users);
    // A changed stamp drops the earlier sums, and the count starts again from nothing.
    if (!platform::sameStamp(pass.stamp, earlier.stamp)) return pass;
    bbsdata::skipRecordsRead(users, earlier.recordsRead);
    return earlier;
}

}  // namespace callers
