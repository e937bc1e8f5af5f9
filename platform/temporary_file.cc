// The temporary file and its commit, written once over the calls of each
// system (temporary_file_calls.h): the temporary names,
// DOS's rules for replacing a file and the project's own against another
// account's moves, and the order and the tries of the commit's steps.
#include "platform/temporary_file.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/temporary_file_calls.h"

namespace platform {
namespace {

constexpr int TemporaryNameTries = 100;
// A name that another program makes or takes away between the commit's
// last look and its rename is looked at again, this many times.
constexpr int ReplaceTries = 10;

// Tries `attempt` with one free name after another; the name it made.
template <typename Attempt>
FileResult withFreeName(std::string& made, Attempt attempt, std::string_view suffix = {}) {
    for (int tries = 0; tries < TemporaryNameTries; ++tries) {
        std::string name = temporaryName() + std::string(suffix);
        FileResult failure;
        NameTry tried = attempt(name, failure);
        if (tried == NameTry::Failed) return failure;
        if (tried == NameTry::Made) {
            made = name;
            return {};
        }
    }
    return failed(dos::AccessDenied, "no free temporary name");
}

// In a directory that is sticky and open to others, a file of another
// account than the running one and the directory's owner may have been put
// there to be written by the run: it is not replaced, and nothing of it
// (its owner, mode or access list) goes to a file the run writes.
FileResult refuseAnotherAccountsFile(const EntryFacts& entry, const std::string& name) {
    if (!entry.anotherAccountsInOpenDirectory) return {};
    return failed(dos::AccessDenied, "the file there, " + name + ", belongs to another account, " + entry.ownerName +
                                         ", in a sticky directory open to all");
}

// Beside the name's own spelling, another account's file under it in
// another case: a DOS reader of the directory may be shown either.
FileResult refuseAnotherAccountsSpelling(SystemFile& system) {
    EntryFacts found;
    std::string spelling;
    if (!anotherAccountsSpelling(system, found, spelling)) return {};
    return refuseAnotherAccountsFile(found, spelling);
}

// What DOS refuses when it creates a file over an existing one: a directory,
// anything but a plain file, a read-only file, a file the account may not
// write.
FileResult checkExistingTarget(SystemFile& system, const EntryFacts& target) {
    if (FileResult refused = refuseAnotherAccountsSpelling(system); !refused) return refused;
    if (!target.exists) return {};
    if (target.directory) return failed(dos::AccessDenied, "Is a directory");
    if (!target.regularFile) return failed(dos::AccessDenied, "not a regular file");
    if (FileResult refused = refuseAnotherAccountsFile(target, targetName(system)); !refused) return refused;
    if (target.readOnly) return failed(dos::AccessDenied, "the file there is read-only");
    return mayWriteTarget(system);
}

// What a name stands for when the new file takes it, and what the old file
// was once it has: a plain file, no data file of the run, not another
// account's.
FileResult checkReplaceable(SystemFile& system, const EntryFacts& entry, std::span<const FileIdentity> neverReplaced) {
    if (!entry.regularFile) return failed(dos::AccessDenied, "not a regular file");
    if (isOneOf(entry.identity, neverReplaced))
        return failed(dos::AccessDenied, "it is a data file of the run, never replaced");
    return refuseAnotherAccountsFile(entry, targetName(system));
}

// The old file keeps its hard links unless another account may have
// planted one of them to have the run write a file of its choice: in a
// sticky directory open to others always, and in any directory another
// account may write unless the file is its owner's, or the running
// account's. Root's own files count as no one's: they are what a planted
// name would lead to.
bool keepsHardLinks(const LinkFacts& file) {
    if (!file.regularFile || file.links <= 1 || file.stickyAndOpenToOthers) return false;
    if (!file.othersMayWriteDirectory) return true;
    return (file.ownedByDirectoryOwner && !file.directoryOwnedByRoot) ||
           (file.ownedByRunningAccount && !file.runningAsRoot);
}

// The old file, opened for the copy: the very file whose links were
// judged, and no data file of the run. One that changed meanwhile is
// replaced by rename instead.
FileResult openForCopy(TemporaryFile& file, std::span<const FileIdentity> neverReplaced) {
    if (file.copyGivenUp) return {};
    LinkFacts links;
    if (!lookAtLinks(*file.system, links) || !keepsHardLinks(links)) return {};
    FileIdentity judged;
    FileIdentity opened;
    LinkFacts openedLinks;
    if (FileResult open = openTargetForCopy(*file.system, judged, opened, openedLinks); !open) return open;
    if (!sameFile(opened, judged) || !keepsHardLinks(openedLinks)) {
        closeTargetForCopy(*file.system);
        return {};
    }
    if (isOneOf(opened, neverReplaced)) {
        closeTargetForCopy(*file.system);
        return failed(dos::AccessDenied, "it is a data file of the run, never replaced");
    }
    file.copiedInPlace = true;
    return {};
}

// A second name for the old file, under one free name or another.
Step keepTargetAside(const TemporaryFile& file, FileResult& failure) {
    for (int tries = 0; tries < TemporaryNameTries; ++tries) {
        Step linked = linkTargetAside(*file.system, temporaryName(), failure);
        if (linked != Step::NameTaken) return linked;
    }
    failure = failed(dos::AccessDenied, "no free temporary name");
    return Step::Failed;
}

// Where the names cannot be exchanged at once, the old file first gets a
// second name, and the new one is renamed over the first; where the file
// system gives no second names, the old file cannot be kept.
Step replaceKeepingAside(TemporaryFile& file, FileResult& failure) {
    Step linked = keepTargetAside(file, failure);
    if (linked != Step::Done && linked != Step::Unsupported) return linked;
    Step renamed = renameTemporaryOverTarget(*file.system, failure);
    if (renamed != Step::Done) {
        FileResult dropped;
        std::string aside = entryName(*file.system, EntryName::Aside);
        if (linked == Step::Done && !dropReplacedName(*file.system, EntryName::Aside, dropped))
            failure.reason += "; " + temporaryFileLeftWords({dropped.reason, pathBesideTarget(*file.system, aside)});
        return renamed;
    }
    file.replaced = linked == Step::Done ? Replaced::KeptAside : Replaced::Overwritten;
    return Step::Done;
}

// How one try of a replacement ended.
enum class Try { Done, LookAgain };

Try failedTry(FileResult& result, FileResult failure) {
    result = std::move(failure);
    return Try::Done;
}

// Nothing under the name: the new file takes it, unless another program
// has made one meanwhile.
Try tryCreating(TemporaryFile& file, FileResult& result) {
    if (FileResult refused = refuseAnotherAccountsSpelling(*file.system); !refused) return failedTry(result, refused);
    FileResult failure;
    Step created = createTargetFromTemporary(*file.system, failure);
    if (created == Step::NameTaken) return Try::LookAgain;
    if (created != Step::Done) return failedTry(result, failure);
    file.replaced = Replaced::Created;
    return Try::Done;
}

// The name looked at, then exchanged (or the old file kept aside and the
// new one renamed over it); what came out must pass the checks too, or the
// step is undone.
Try tryReplacing(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, FileResult& result) {
    EntryFacts current = lookAt(*file.system, EntryName::Target);
    if (!current.exists) return tryCreating(file, result);
    if (FileResult checked = checkReplaceable(*file.system, current, neverReplaced); !checked)
        return failedTry(result, checked);
    if (FileResult refused = refuseAnotherAccountsSpelling(*file.system); !refused) return failedTry(result, refused);
    FileResult failure;
    Step replaced = holdOldFile(*file.system, current.identity);
    if (replaced == Step::Done) replaced = exchangeWithTarget(*file.system, failure);
    if (replaced == Step::Done) file.replaced = Replaced::Exchanged;
    if (replaced == Step::Unsupported) replaced = replaceKeepingAside(file, failure);
    if (replaced == Step::NameGone) return Try::LookAgain;
    if (replaced != Step::Done) return failedTry(result, failure);
    if (file.replaced == Replaced::Overwritten) return Try::Done;
    EntryFacts moved =
        lookAt(*file.system, file.replaced == Replaced::Exchanged ? EntryName::Temporary : EntryName::Aside);
    if (!moved.exists) return Try::Done;
    if (FileResult checked = checkReplaceable(*file.system, moved, neverReplaced); !checked) {
        if (std::optional<FileLeft> left = undoReplacement(file))
            checked.reason += "; it could not be put back (" + left->reason + "), and stays as " + left->path;
        return failedTry(result, checked);
    }
    return Try::Done;
}

// A temporary file named with its first bytes is made now, so that a run
// stopped before leaves none.
FileResult makeNamedTemporaryNow(TemporaryFile& file) {
    if (temporaryMade(*file.system)) return {};
    if (file.start != TemporaryStart::NamedLater) return failed(dos::FileNotOpen, "the temporary file was not made");
    return withFreeName(file.temporaryName, [&](const std::string& name, FileResult& why) {
        return createNamedTemporary(*file.system, name, why);
    });
}

// The old bytes of a copied file kept aside until the commit is done, to be
// put back if a later step fails: in a file without a name where the file
// system allows, otherwise under a temporary name.
FileResult saveOldBytes(const TemporaryFile& file) {
    FileResult failure;
    Step saved = saveTargetBytes(*file.system, failure);
    if (saved != Step::Unsupported) return saved == Step::Done ? FileResult{} : failure;
    std::string name;
    return withFreeName(name, [&](const std::string& candidate, FileResult& why) {
        return saveTargetBytesUnder(*file.system, candidate, why);
    });
}

// An old file kept for the sysop, under a name of its own where it can have
// one, else under its temporary name; the name it has.
std::string keep(const TemporaryFile& file, EntryName which) {
    keepOldFileName(*file.system, which);
    std::string current = entryName(*file.system, which);
    std::string kept = current + std::string(KeptNameSuffix);
    FileResult unused;
    return renameToKeptName(*file.system, which, kept, unused) == NameTry::Made ? kept : current;
}

// What an old file's name holds once undoing its step failed: kept for the
// sysop.
FileLeft keptUnder(const TemporaryFile& file, EntryName which, const FileResult& failure) {
    return {failure.reason, pathBesideTarget(*file.system, keep(file, which))};
}

// The old bytes of a copied file back in it. When that fails the file gets
// the new bytes whole again, and the old ones a name where they had none.
std::optional<FileLeft> putOldBytesBack(const TemporaryFile& file) {
    FileResult failure;
    if (putTargetBytesBack(*file.system, failure)) return std::nullopt;
    FileLeft left{failure.reason, {}, false, copyNewBytesAgain(*file.system)};
    std::string name;
    if (!savedBytesName(*file.system).empty()) {
        name = keep(file, EntryName::Aside);
    } else {
        FileResult named = withFreeName(
            name,
            [&](const std::string& candidate, FileResult& why) { return nameSavedBytes(*file.system, candidate, why); },
            KeptNameSuffix);
        if (!named) name.clear();
        keepOldFileName(*file.system, EntryName::Aside);
    }
    if (!name.empty()) left.path = pathBesideTarget(*file.system, name);
    return left;
}

// A temporary file's names that hold only new bytes, removed.
std::optional<FileLeft> removeNewFiles(SystemFile& system) {
    FileResult failure;
    std::string name;
    if (removeNewFileNames(system, failure, name)) return std::nullopt;
    return FileLeft{failure.reason, pathBesideTarget(system, name)};
}

// The temporary file started in the target's directory: a directory that
// refuses it is named with the reason.
FileResult startTemporaryIn(TemporaryFile& file) {
    FileResult result = startTemporary(*file.system, file.start);
    if (result && file.start == TemporaryStart::NamedNow) {
        result = withFreeName(file.temporaryName, [&](const std::string& temporary, FileResult& why) {
            return createNamedTemporary(*file.system, temporary, why);
        });
    }
    if (!result && result.refusal == FileRefusal::Permission)
        result.reason += ": this account may not create files in " + directoryOfTarget(*file.system);
    return result;
}

}  // namespace

std::string temporaryName() {
    static std::minstd_rand numbers(std::random_device{}() ^
                                    static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char digits[TemporaryNameDigits + 1];
    std::snprintf(digits, sizeof digits, "%06x", static_cast<unsigned>(numbers() & 0xFFFFFFu));
    return std::string(TemporaryNamePrefix) + digits;
}

FileResult createTemporaryFile(TemporaryFile& file, const std::string& name) {
    file = TemporaryFile{};
    file.system = newSystemFile();
    if (!file.system) return failed(dos::TooManyOpenFiles, "too many bulletin files");
    EntryFacts target;
    FileResult result = findTarget(*file.system, name, target);
    if (result) result = checkExistingTarget(*file.system, target);
    if (result) result = startTemporaryIn(file);
    if (!result) file = TemporaryFile{};
    return result;
}

FileIdentity identityOfTarget(const TemporaryFile& file) { return identityOf(*file.system, EntryName::Target); }

bool replaceOneFile(const TemporaryFile& a, const TemporaryFile& b) {
    FileIdentity first = identityOfTarget(a);
    FileIdentity second = identityOfTarget(b);
    if (first.known || second.known) return sameFile(first, second);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(targetName(*a.system), targetName(*b.system)) &&
           sameFile(identityOfTargetDirectory(*a.system), identityOfTargetDirectory(*b.system));
}

FileResult writeTemporaryFile(TemporaryFile& file, std::string_view bytes) {
    if (FileResult made = makeNamedTemporaryNow(file); !made) return made;
    return writeTemporary(*file.system, bytes);
}

FileResult syncTemporaryFile(TemporaryFile& file) {
    if (FileResult made = makeNamedTemporaryNow(file); !made) return made;
    return syncTemporary(*file.system);
}

FileResult prepareReplacement(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, CopyLock& lock) {
    lock = CopyLock::Taken;
    if (!file.copiedInPlace) {
        if (FileResult opened = openForCopy(file, neverReplaced); !opened) return opened;
        if (!file.copiedInPlace) return waitUntilReplaceable(*file.system);
    }
    if (FileResult locked = lockTargetForCopy(*file.system, lock); !locked || lock == CopyLock::HeldByAnother)
        return locked;
    if (FileResult saved = saveOldBytes(file); !saved) return saved;
    // The room is taken before any byte goes in, so that a full disk stops
    // the copy while the old file is still whole.
    return reserveRoomInTarget(*file.system);
}

bool isCopiedInPlace(const TemporaryFile& file) { return file.copiedInPlace; }

void replaceByRenameInstead(TemporaryFile& file) {
    file.copiedInPlace = false;
    file.copyGivenUp = true;
    giveUpCopy(*file.system);
}

FileResult copyIntoPlace(TemporaryFile& file) {
    file.copyStarted = true;
    return copyIntoTarget(*file.system);
}

FileResult nameTemporaryFile(TemporaryFile& file) {
    if (file.temporaryName.empty()) {
        FileResult named = withFreeName(file.temporaryName, [&](const std::string& name, FileResult& why) {
            return nameTemporary(*file.system, name, why);
        });
        if (!named) return named;
    }
    return closeTemporary(*file.system);
}

FileResult exchangeIntoPlace(TemporaryFile& file, std::span<const FileIdentity> neverReplaced) {
    FileResult result;
    for (int tries = 0; tries < ReplaceTries; ++tries)
        if (tryReplacing(file, neverReplaced, result) == Try::Done) return result;
    return failed(dos::AccessDenied, "changed by another program as it was replaced");
}

FileResult syncDirectoryOf(TemporaryFile& file) { return syncTargetDirectory(*file.system); }

bool sameTargetDirectory(const TemporaryFile& a, const TemporaryFile& b) {
    return sameFile(identityOfTargetDirectory(*a.system), identityOfTargetDirectory(*b.system));
}

std::string temporaryFileLeftWords(const FileLeft& left) {
    return "the temporary file " + left.path + " could not be removed (" + left.reason + ")";
}

std::optional<FileLeft> undoReplacement(TemporaryFile& file) {
    std::optional<FileLeft> left;
    if (file.copyStarted) {
        left = putOldBytesBack(file);
        file.copyStarted = false;
    }
    FileResult failure;
    switch (file.replaced) {
        case Replaced::Exchanged:
            if (!exchangeBack(*file.system, failure)) left = keptUnder(file, EntryName::Temporary, failure);
            break;
        case Replaced::KeptAside:
            if (!renameAsideOverTarget(*file.system, failure)) left = keptUnder(file, EntryName::Aside, failure);
            break;
        case Replaced::Created:
            if (!removeCreatedTarget(*file.system, failure)) left = FileLeft{failure.reason, {}, true};
            break;
        case Replaced::Overwritten:
            left = FileLeft{"the file system gives no second names, where the old one could have waited", {}};
            break;
        case Replaced::Nothing:
            break;
    }
    file.replaced = Replaced::Nothing;
    return left;
}

std::optional<FileLeft> dropReplacedFile(TemporaryFile& file) {
    std::optional<FileLeft> left;
    for (EntryName which : {EntryName::Temporary, EntryName::Aside}) {
        std::string name = entryName(*file.system, which);
        FileResult failure;
        if (!dropReplacedName(*file.system, which, failure))
            left = FileLeft{failure.reason, pathBesideTarget(*file.system, name)};
    }
    file.replaced = Replaced::Nothing;
    return left;
}

void removeLeftoverTemporaries(std::span<TemporaryFile* const> files, std::span<const FileIdentity> kept) {
    std::vector<FileIdentity> cleaned;
    for (TemporaryFile* file : files) {
        FileIdentity directory = identityOfTargetDirectory(*file->system);
        if (isOneOf(directory, cleaned)) continue;
        cleaned.push_back(directory);
        platform::removeLeftoverTemporaries(*file->system, kept);
    }
}

std::optional<FileLeft> releaseTemporaryFile(TemporaryFile& file) {
    if (!file.system) return std::nullopt;
    std::optional<FileLeft> left = removeNewFiles(*file.system);
    file = TemporaryFile{};
    return left;
}

std::string removeUnfinishedTemporaryFilesSaying() {
    std::string words;
    for (SystemFile* system : systemFilesInUse())
        if (std::optional<FileLeft> left = removeNewFiles(*system))
            words += (words.empty() ? "" : "; ") + temporaryFileLeftWords(*left);
    return words;
}

}  // namespace platform
