// Paths walked one name at a time from a directory held open. The programs
// follow links themselves (the bulletin's links are the sysop's set-up), so
// they apply the kernel's own caution to every link they meet, whatever the
// system is set to:
//
// - in a directory that is sticky and writable by others (like /tmp) a link
//   is followed only when it belongs to the running account or to the
//   directory's owner;
// - run as root, a link of another account is followed only to a file that
//   account owns (to a directory it owns, for a link to nothing yet);
// - a link on /proc is never followed: its text is not where it leads.
//
// Every name but the last is taken as it is spelled; the last is matched
// without case, as DOS matches it. Once walked, a name is used through the
// directory's descriptor, never looked up by its path again.
#pragma once

#include <fcntl.h>

#include <string>

#include "platform/files.h"

namespace platform {

struct WalkedName {
    // The directory the name lies in: held open, or AT_FDCWD for the
    // working directory, which needs no descriptor of its own.
    int directory = AT_FDCWD;
    // The last name, with every link followed and spelled as on disk; the
    // entry may not exist.
    std::string name;
};

// Walks `path` from the working directory. On success `walked` holds the
// directory, which the caller closes with closeWalkedDirectory. A failure is
// a missing directory (3), no handle left (4), or anything else (5), a link
// not followed among it, with its reason.
FileResult walkPath(const std::string& path, WalkedName& walked);
void closeWalkedDirectory(int directory);

// A directory that is sticky and writable by others, where no account may
// rely on a name staying what it was.
bool isStickyAndOpenToOthers(int directory);

// The file a name in a directory stands for itself (a link is not
// followed), and the directory's own; not known when there is none.
FileIdentity identityOfEntry(int directory, const std::string& name);
FileIdentity identityOfDirectory(int directory);

}  // namespace platform
