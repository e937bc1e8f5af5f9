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
// Every entry is checked and used as one object: the link whose owner is
// checked is the link whose text is read, and a directory is entered by
// the very entry that was checked, so that a name swapped meanwhile leads
// nowhere new. Where the system cannot hold an entry without opening it
// (Linux's O_PATH), the name is looked at again once its link is read.
//
// Every name but the last is taken as it is spelled; the last is matched
// without case, as DOS matches it. Once walked, a name is used through the
// directory's descriptor, never looked up by its path again.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"

namespace platform {

// What the walk does with the entry it ends in.
enum class LastEntry {
    Looked,  // only looked at, never opened
    Opened,  // opened for reading, without waiting for a writer and without
             // becoming the program's terminal
};

struct WalkedName {
    // The directory the name lies in: held open, or AT_FDCWD for the
    // working directory, which needs no descriptor of its own.
    int directory = AT_FDCWD;
    // The last name, with every link followed and spelled as on disk.
    std::string name;
    // The entry itself as the walk found it (never a link): whether it is
    // there, its status, and a descriptor of it: opened as asked, or for
    // LastEntry::Looked one that only holds it (-1 where the system has
    // none). An open that failed leaves -1 and its errno in openError.
    bool exists = false;
    struct stat status {};
    int descriptor = -1;
    int openError = 0;
};

// Walks `path` from the working directory. On success `walked` holds the
// directory and the entry, which the caller gives back with
// releaseWalkedName. A failure is a missing directory (3), no handle left
// (4), or anything else (5), a link not followed among it, with its reason
// and, for a link refused or a name that changed as it was walked, what
// refused it.
FileResult walkPath(const std::string& path, LastEntry last, WalkedName& walked);
void releaseWalkedName(WalkedName& walked);
void closeWalkedDirectory(int directory);

// Whether the running account may write the entry the walk ended in, as an
// open for writing would decide: asked of the entry itself where the walk
// holds it.
bool accountMayWrite(const WalkedName& walked);

// An account as a sysop knows it: its name and number, "nobody (65534)",
// or the number alone when it has no name.
std::string accountDescription(uid_t account);

// A directory that is sticky and writable by others, where no account may
// rely on a name staying what it was.
bool isStickyAndOpenToOthers(const struct stat& directory);
bool isStickyAndOpenToOthers(int directory);
// A directory that an account other than the running one may write: its
// owner, or its group or everyone by its permissions.
bool othersMayWrite(const struct stat& directory);
bool statusOfDirectory(int directory, struct stat& status);

// The file a name in a directory stands for itself (a link is not
// followed), and the directory's own; not known when there is none.
FileIdentity identityOfEntry(int directory, const std::string& name);
FileIdentity identityOfDirectory(int directory);
FileIdentity identityOfStatus(const struct stat& status);

}  // namespace platform
