// The caller lines: the newest callers of LASTCALL.DAT, newest first, with
// the local logons of known users passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bbsdata/record_file.h"
#include "bulletin/bulletin.h"
#include "callers/name_set.h"
#include "callers/users_pass.h"
#include "options/exclusions.h"

namespace callers {

// What the walk knows of USERS.DAT: every name read so far, and the pass
// that read them. The file is read further only for an alias not seen yet.
struct UserLookup {
    NameSet namesSeen;
    UsersPass pass;
};

// USERS.DAT read on from where the look-ups left it, until a user named
// `alias` is found or the file ends.
bool readUsersUntil(std::string_view alias, bbsdata::RecordFile& users, UserLookup& lookup);

// Whether a user of that exact name (case and blanks count) is in USERS.DAT.
// An empty USERS.DAT knows only the empty alias. Asked for every call the
// walk visits, and nearly always answered by the names seen.
inline bool isKnownAlias(std::string_view alias, NameHash hash, bbsdata::RecordFile& users, UserLookup& lookup) {
    return contains(lookup.namesSeen, alias, hash) || readUsersUntil(alias, users, lookup);
}
inline bool isKnownAlias(std::string_view alias, bbsdata::RecordFile& users, UserLookup& lookup) {
    return isKnownAlias(alias, hashOfName(alias), users, lookup);
}

// The five-character speed text of a row of the speed table, if one matches.
std::optional<std::string_view> speedTextFor(std::string_view baud);

// One caller line, CR LF included.
std::string callerLine(const bbsdata::LastCallRecord& record, int lineNumber);
void writeCallerLine(bulletin::Bulletin& bulletin, const bbsdata::LastCallRecord& record, int lineNumber);

// Calls of `excluded` users are passed over like local logons of known users.
// Gives the pass over USERS.DAT that the look-ups read, for the footer.
UsersPass writeCallerLines(int callerCount, const options::ExclusionList& excluded, bbsdata::RecordFile& lastCalls,
                           bbsdata::RecordFile& users, bulletin::Bulletin& bulletin);

}  // namespace callers
