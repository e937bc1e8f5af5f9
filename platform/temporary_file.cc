// The temporary file and its commit, written once over the calls of each
// system (temporary_file_calls.h): the slots of a run, the temporary names,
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

// Where the old file is once the new one has its name.
enum class Replaced {
    Nothing,
    Exchanged,    // under the temporary file's name, the names swapped at once
    KeptAside,    // under a second name it was given before the rename
    Overwritten,  // nowhere: the file system gives no second names
    Created,      // there was none
};

struct Slot {
    bool inUse = false;
    TemporaryStart start = TemporaryStart::Unnamed;
    std::string temporaryName;  // empty while the temporary file has no name
    bool copiedInPlace = false;
    bool copyGivenUp = false;
    bool copyStarted = false;
    Replaced replaced = Replaced::Nothing;
};
Slot slots[MostTemporaryFiles];

Slot& slotOf(const TemporaryFile& file) { return slots[file.slot]; }

int freeSlot() {
    for (int slot = 0; slot < MostTemporaryFiles; ++slot)
        if (!slots[slot].inUse) return slot;
    return -1;
}

// Tries `attempt` with one free name after another; the name it made.
template <typename Attempt>
FileResult withFreeName(std::string& made, Attempt attempt) {
    for (int tries = 0; tries < TemporaryNameTries; ++tries) {
        std::string name = temporaryName();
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
FileResult refuseAnotherAccountsSpelling(int slot) {
    EntryFacts found;
    std::string spelling;
    if (!anotherAccountsSpelling(slot, found, spelling)) return {};
    return refuseAnotherAccountsFile(found, spelling);
}

// What DOS refuses when it creates a file over an existing one: a directory,
// anything but a plain file, a read-only file, a file the account may not
// write.
FileResult checkExistingTarget(int slot, const EntryFacts& target) {
    if (FileResult refused = refuseAnotherAccountsSpelling(slot); !refused) return refused;
    if (!target.exists) return {};
    if (target.directory) return failed(dos::AccessDenied, "Is a directory");
    if (!target.regularFile) return failed(dos::AccessDenied, "not a regular file");
    if (FileResult refused = refuseAnotherAccountsFile(target, targetName(slot)); !refused) return refused;
    if (target.readOnly) return failed(dos::AccessDenied, "the file there is read-only");
    return mayWriteTarget(slot);
}

// What a name stands for when the new file takes it, and what the old file
// was once it has: a plain file, no data file of the run, not another
// account's.
FileResult checkReplaceable(int slot, const EntryFacts& entry, std::span<const FileIdentity> neverReplaced) {
    if (!entry.regularFile) return failed(dos::AccessDenied, "not a regular file");
    if (isOneOf(entry.identity, neverReplaced))
        return failed(dos::AccessDenied, "it is a data file of the run, never replaced");
    return refuseAnotherAccountsFile(entry, targetName(slot));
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
FileResult openForCopy(const TemporaryFile& file, std::span<const FileIdentity> neverReplaced) {
    if (slotOf(file).copyGivenUp) return {};
    LinkFacts links;
    if (!lookAtLinks(file.slot, links) || !keepsHardLinks(links)) return {};
    FileIdentity judged;
    FileIdentity opened;
    LinkFacts openedLinks;
    if (FileResult open = openTargetForCopy(file.slot, judged, opened, openedLinks); !open) return open;
    if (!sameFile(opened, judged) || !keepsHardLinks(openedLinks)) {
        closeTargetForCopy(file.slot);
        return {};
    }
    if (isOneOf(opened, neverReplaced)) {
        closeTargetForCopy(file.slot);
        return failed(dos::AccessDenied, "it is a data file of the run, never replaced");
    }
    slotOf(file).copiedInPlace = true;
    return {};
}

// A second name for the old file, under one free name or another.
Step keepTargetAside(const TemporaryFile& file, FileResult& failure) {
    for (int tries = 0; tries < TemporaryNameTries; ++tries) {
        Step linked = linkTargetAside(file.slot, temporaryName(), failure);
        if (linked != Step::NameTaken) return linked;
    }
    failure = failed(dos::AccessDenied, "no free temporary name");
    return Step::Failed;
}

// Where the names cannot be exchanged at once, the old file first gets a
// second name, and the new one is renamed over the first; where the file
// system gives no second names, the old file cannot be kept.
Step replaceKeepingAside(const TemporaryFile& file, FileResult& failure) {
    Slot& slot = slotOf(file);
    Step linked = keepTargetAside(file, failure);
    if (linked != Step::Done && linked != Step::Unsupported) return linked;
    Step renamed = renameTemporaryOverTarget(file.slot, failure);
    if (renamed != Step::Done) {
        FileResult dropped;
        std::string aside = entryName(file.slot, EntryName::Aside);
        if (linked == Step::Done && !dropReplacedName(file.slot, EntryName::Aside, dropped))
            failure.reason += "; the temporary file " + pathBesideTarget(file.slot, aside) + " could not be removed (" +
                              dropped.reason + ")";
        return renamed;
    }
    slot.replaced = linked == Step::Done ? Replaced::KeptAside : Replaced::Overwritten;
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
    if (FileResult refused = refuseAnotherAccountsSpelling(file.slot); !refused) return failedTry(result, refused);
    FileResult failure;
    Step created = createTargetFromTemporary(file.slot, failure);
    if (created == Step::NameTaken) return Try::LookAgain;
    if (created != Step::Done) return failedTry(result, failure);
    slotOf(file).replaced = Replaced::Created;
    return Try::Done;
}

// The name looked at, then exchanged (or the old file kept aside and the
// new one renamed over it); what came out must pass the checks too, or the
// step is undone.
Try tryReplacing(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, FileResult& result) {
    Slot& slot = slotOf(file);
    EntryFacts current = lookAt(file.slot, EntryName::Target);
    if (!current.exists) return tryCreating(file, result);
    if (FileResult checked = checkReplaceable(file.slot, current, neverReplaced); !checked)
        return failedTry(result, checked);
    if (FileResult refused = refuseAnotherAccountsSpelling(file.slot); !refused) return failedTry(result, refused);
    FileResult failure;
    Step replaced = holdOldFile(file.slot, current.identity);
    if (replaced == Step::Done) replaced = exchangeWithTarget(file.slot, failure);
    if (replaced == Step::Done) slot.replaced = Replaced::Exchanged;
    if (replaced == Step::Unsupported) replaced = replaceKeepingAside(file, failure);
    if (replaced == Step::NameGone) return Try::LookAgain;
    if (replaced != Step::Done) return failedTry(result, failure);
    if (slot.replaced == Replaced::Overwritten) return Try::Done;
    EntryFacts moved =
        lookAt(file.slot, slot.replaced == Replaced::Exchanged ? EntryName::Temporary : EntryName::Aside);
    if (!moved.exists) return Try::Done;
    if (FileResult checked = checkReplaceable(file.slot, moved, neverReplaced); !checked) {
        if (std::optional<FileLeft> left = undoReplacement(file))
            checked.reason += "; it could not be put back (" + left->reason + "), and stays as " + left->path;
        return failedTry(result, checked);
    }
    return Try::Done;
}

// A temporary file named with its first bytes is made now, so that a run
// stopped before leaves none.
FileResult makeNamedTemporaryNow(TemporaryFile& file) {
    Slot& slot = slotOf(file);
    if (temporaryMade(file.slot)) return {};
    if (slot.start != TemporaryStart::NamedLater) return failed(dos::FileNotOpen, "the temporary file was not made");
    return withFreeName(slot.temporaryName, [&](const std::string& name, FileResult& why) {
        return createNamedTemporary(file.slot, name, why);
    });
}

// The old bytes of a copied file kept aside until the commit is done, to be
// put back if a later step fails: in a file without a name where the file
// system allows, otherwise under a temporary name.
FileResult saveOldBytes(const TemporaryFile& file) {
    FileResult failure;
    Step saved = saveTargetBytes(file.slot, failure);
    if (saved != Step::Unsupported) return saved == Step::Done ? FileResult{} : failure;
    std::string name;
    return withFreeName(name, [&](const std::string& candidate, FileResult& why) {
        return saveTargetBytesUnder(file.slot, candidate, why);
    });
}

// What an old file's name holds once undoing its step failed: kept under
// its temporary name for the sysop.
FileLeft keptUnder(const TemporaryFile& file, EntryName which, const FileResult& failure) {
    keepOldFileName(file.slot, which);
    return {failure.reason, pathBesideTarget(file.slot, entryName(file.slot, which))};
}

// The old bytes of a copied file back in it. When that fails the file gets
// the new bytes whole again, and the old ones a name where they had none.
std::optional<FileLeft> putOldBytesBack(const TemporaryFile& file) {
    FileResult failure;
    if (putTargetBytesBack(file.slot, failure)) return std::nullopt;
    FileLeft left{failure.reason, {}, false, copyNewBytesAgain(file.slot)};
    std::string name = savedBytesName(file.slot);
    if (name.empty()) {
        FileResult named = withFreeName(name, [&](const std::string& candidate, FileResult& why) {
            return nameSavedBytes(file.slot, candidate, why);
        });
        if (!named) name.clear();
    }
    keepOldFileName(file.slot, EntryName::Aside);
    if (!name.empty()) left.path = pathBesideTarget(file.slot, name);
    return left;
}

// A temporary file's names that hold only new bytes, removed.
std::optional<FileLeft> removeNewFiles(int slot) {
    FileResult failure;
    std::string name;
    if (removeNewFileNames(slot, failure, name)) return std::nullopt;
    return FileLeft{failure.reason, pathBesideTarget(slot, name)};
}

// The temporary file started in the target's directory: a directory that
// refuses it is named with the reason.
FileResult startTemporaryIn(int index, Slot& slot) {
    FileResult result = startTemporary(index, slot.start);
    if (result && slot.start == TemporaryStart::NamedNow) {
        result = withFreeName(slot.temporaryName, [&](const std::string& temporary, FileResult& why) {
            return createNamedTemporary(index, temporary, why);
        });
    }
    if (!result && result.refusal == FileRefusal::Permission)
        result.reason += ": this account may not create files in " + directoryOfTarget(index);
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
    int index = freeSlot();
    if (index < 0) return failed(dos::TooManyOpenFiles, "too many bulletin files");
    Slot& slot = slots[index];
    EntryFacts target;
    FileResult result = findTarget(index, name, target);
    if (result) result = checkExistingTarget(index, target);
    if (result) result = startTemporaryIn(index, slot);
    if (!result) {
        releaseSlot(index);
        slot = Slot{};
        return result;
    }
    slot.inUse = true;
    file.slot = index;
    return {};
}

FileIdentity identityOfTarget(const TemporaryFile& file) { return identityOf(file.slot, EntryName::Target); }

bool replaceOneFile(const TemporaryFile& a, const TemporaryFile& b) {
    FileIdentity first = identityOfTarget(a);
    FileIdentity second = identityOfTarget(b);
    if (first.known || second.known) return sameFile(first, second);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(targetName(a.slot), targetName(b.slot)) &&
           sameFile(identityOfTargetDirectory(a.slot), identityOfTargetDirectory(b.slot));
}

FileResult writeTemporaryFile(TemporaryFile& file, std::string_view bytes) {
    if (FileResult made = makeNamedTemporaryNow(file); !made) return made;
    return writeTemporary(file.slot, bytes);
}

FileResult syncTemporaryFile(TemporaryFile& file) {
    if (FileResult made = makeNamedTemporaryNow(file); !made) return made;
    return syncTemporary(file.slot);
}

FileResult prepareReplacement(TemporaryFile& file, std::span<const FileIdentity> neverReplaced, CopyLock& lock) {
    Slot& slot = slotOf(file);
    lock = CopyLock::Taken;
    if (!slot.copiedInPlace) {
        if (FileResult opened = openForCopy(file, neverReplaced); !opened) return opened;
        if (!slot.copiedInPlace) return waitUntilReplaceable(file.slot);
    }
    if (FileResult locked = lockTargetForCopy(file.slot, lock); !locked || lock == CopyLock::HeldByAnother)
        return locked;
    if (FileResult saved = saveOldBytes(file); !saved) return saved;
    // The room is taken before any byte goes in, so that a full disk stops
    // the copy while the old file is still whole.
    return reserveRoomInTarget(file.slot);
}

bool isCopiedInPlace(const TemporaryFile& file) { return slotOf(file).copiedInPlace; }

void replaceByRenameInstead(TemporaryFile& file) {
    Slot& slot = slotOf(file);
    slot.copiedInPlace = false;
    slot.copyGivenUp = true;
    giveUpCopy(file.slot);
}

FileResult copyIntoPlace(TemporaryFile& file) {
    slotOf(file).copyStarted = true;
    return copyIntoTarget(file.slot);
}

FileResult nameTemporaryFile(TemporaryFile& file) {
    Slot& slot = slotOf(file);
    if (slot.temporaryName.empty()) {
        FileResult named = withFreeName(slot.temporaryName, [&](const std::string& name, FileResult& why) {
            return nameTemporary(file.slot, name, why);
        });
        if (!named) return named;
    }
    return closeTemporary(file.slot);
}

FileResult exchangeIntoPlace(TemporaryFile& file, std::span<const FileIdentity> neverReplaced) {
    FileResult result;
    for (int tries = 0; tries < ReplaceTries; ++tries)
        if (tryReplacing(file, neverReplaced, result) == Try::Done) return result;
    return failed(dos::AccessDenied, "changed by another program as it was replaced");
}

FileResult syncDirectoryOf(TemporaryFile& file) { return syncTargetDirectory(file.slot); }

bool sameTargetDirectory(const TemporaryFile& a, const TemporaryFile& b) {
    return sameFile(identityOfTargetDirectory(a.slot), identityOfTargetDirectory(b.slot));
}

std::optional<FileLeft> undoReplacement(TemporaryFile& file) {
    Slot& slot = slotOf(file);
    std::optional<FileLeft> left;
    if (slot.copyStarted) {
        left = putOldBytesBack(file);
        slot.copyStarted = false;
    }
    FileResult failure;
    switch (slot.replaced) {
        case Replaced::Exchanged:
            if (!exchangeBack(file.slot, failure)) left = keptUnder(file, EntryName::Temporary, failure);
            break;
        case Replaced::KeptAside:
            if (!renameAsideOverTarget(file.slot, failure)) left = keptUnder(file, EntryName::Aside, failure);
            break;
        case Replaced::Created:
            if (!removeCreatedTarget(file.slot, failure)) left = FileLeft{failure.reason, {}, true};
            break;
        case Replaced::Nothing:
        case Replaced::Overwritten:
            break;
    }
    slot.replaced = Replaced::Nothing;
    return left;
}

std::optional<FileLeft> dropReplacedFile(TemporaryFile& file) {
    std::optional<FileLeft> left;
    for (EntryName which : {EntryName::Temporary, EntryName::Aside}) {
        std::string name = entryName(file.slot, which);
        FileResult failure;
        if (!dropReplacedName(file.slot, which, failure))
            left = FileLeft{failure.reason, pathBesideTarget(file.slot, name)};
    }
    slotOf(file).replaced = Replaced::Nothing;
    return left;
}

void removeLeftoverTemporaries(std::span<TemporaryFile* const> files, std::span<const FileIdentity> kept) {
    std::vector<FileIdentity> cleaned;
    for (TemporaryFile* file : files) {
        FileIdentity directory = identityOfTargetDirectory(file->slot);
        if (isOneOf(directory, cleaned)) continue;
        cleaned.push_back(directory);
        platform::removeLeftoverTemporaries(file->slot, kept);
    }
}

std::optional<FileLeft> releaseTemporaryFile(TemporaryFile& file) {
    std::optional<FileLeft> left = removeNewFiles(file.slot);
    releaseSlot(file.slot);
    slotOf(file) = Slot{};
    file.slot = -1;
    return left;
}

std::string removeUnfinishedTemporaryFilesSaying() {
    std::string words;
    for (int slot = 0; slot < MostTemporaryFiles; ++slot) {
        if (!slots[slot].inUse) continue;
        if (std::optional<FileLeft> left = removeNewFiles(slot))
            words += (words.empty() ? "" : "; ") + std::string("the temporary file ") + left->path +
                     " could not be removed (" + left->reason + ")";
    }
    return words;
}

}  // namespace platform
