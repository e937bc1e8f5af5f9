// The temporary file's calls on Windows (temporary_file_calls.h): paths
// named in full, a temporary file that goes with its handle until it is
// complete, and the old file kept under a second name by a hard link.
#include <string>

#include "platform/system_errors.h"
#include "platform/system_windows.h"
#include "platform/temporary_file_calls.h"

namespace platform {
namespace {

// The BBS may hold the bulletin open while it shows it to a caller, without
// letting others delete it; the replacement waits for it a little.
constexpr DWORD ReplaceRetryMilliseconds = 50;
constexpr DWORD ReplacePatienceMilliseconds = 2000;

struct SystemSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;  // the temporary file, until it is complete
    std::string path;                      // the file replaced, spelled as on disk
    std::string temporaryPath;
    std::string asidePath;
    FileIdentity newFile;
};
SystemSlot systemSlots[MostTemporaryFiles];

// The unfinished temporary files of the run, kept where the console's
// control handler, which runs on a thread of its own, can reach them; and
// an old file kept aside during the commit.
struct UnfinishedSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool markedForDeletion = false;
    wchar_t path[32768] = {};
    volatile LONG set = 0;
};
UnfinishedSlot unfinished[MostTemporaryFiles];
UnfinishedSlot keptAside[MostTemporaryFiles];

void remember(UnfinishedSlot& slot, HANDLE handle, bool markedForDeletion, const std::wstring& path) {
    if (path.size() >= std::size(slot.path)) return;
    slot.handle = handle;
    slot.markedForDeletion = markedForDeletion;
    path.copy(slot.path, path.size());
    slot.path[path.size()] = L'\0';
    InterlockedExchange(&slot.set, 1);
}

void forget(UnfinishedSlot& slot) {
    slot.handle = INVALID_HANDLE_VALUE;
    InterlockedExchange(&slot.set, 0);
}

void removeName(UnfinishedSlot& slot) {
    if (slot.set == 0) return;
    DeleteFileW(slot.path);
    forget(slot);
}

FileResult failedWith(int errorNumber) { return failed(errorNumber, systemMessage(GetLastError())); }

FileResult failedToOpen(DWORD error) { return failed(dosErrorOfOpen(static_cast<int>(error)), systemMessage(error)); }

// A file marked so goes with its last handle, however the process ends, even
// when it is terminated from outside.
bool markForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool heldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

bool nameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

const std::string& pathOf(int slot, EntryName which) {
    const SystemSlot& state = systemSlots[slot];
    switch (which) {
        case EntryName::Target:
            return state.path;
        case EntryName::Temporary:
            return state.temporaryPath;
        case EntryName::Aside:
            break;
    }
    return state.asidePath;
}

// The BBS may hold the old file open for a moment: the rename is tried
// again for a while.
BOOL moveWaitingForTheBbs(const std::string& from, const std::string& to, DWORD flags) {
    std::wstring source = wideText(from);
    std::wstring target = wideText(to);
    DWORD waited = 0;
    while (!MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
        if (!heldByAnotherProgram(GetLastError()) || waited >= ReplacePatienceMilliseconds) return FALSE;
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
    return TRUE;
}

}  // namespace

// Windows keeps no owners of the kind the programs look at.
bool anotherAccountsSpelling(int, EntryFacts&, std::string&) { return false; }

FileResult findTarget(int slot, const std::string& name, EntryFacts& target) {
    std::string resolved = resolvePathCaseBlind(name);
    systemSlots[slot].path = resolved.empty() ? name : resolved;
    target = lookAt(slot, EntryName::Target);
    return {};
}

// Opened for writing, as DOS opened it to empty it: refused when the file is
// protected or another program holds it without sharing; a device is no
// bulletin.
FileResult mayWriteTarget(int slot) {
    HANDLE handle = CreateFileW(wideText(systemSlots[slot].path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failedToOpen(GetLastError());
    bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    if (!onDisk) return failed(dos::AccessDenied, "not a regular file");
    return {};
}

// Windows has no file without a name; one marked for deletion goes with its
// handle instead.
FileResult startTemporary(int, TemporaryStart& start) {
    start = TemporaryStart::NamedNow;
    return {};
}

NameTry createNamedTemporary(int slot, const std::string& name, FileResult& failure) {
    SystemSlot& state = systemSlots[slot];
    std::string temporary = directoryPrefixOf(state.path) + name;
    std::wstring path = wideText(temporary);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS) return NameTry::Taken;
        failure = failedToOpen(error);
        return NameTry::Failed;
    }
    state.handle = handle;
    state.temporaryPath = temporary;
    remember(unfinished[slot], handle, markForDeletion(handle, true), path);
    return NameTry::Made;
}

bool temporaryMade(int slot) { return systemSlots[slot].handle != INVALID_HANDLE_VALUE; }

FileResult writeTemporary(int slot, std::string_view bytes) {
    if (!writeAll(systemSlots[slot].handle, bytes)) return failedWith(dos::DiskWriteError);
    return {};
}

FileResult syncTemporary(int slot) {
    if (!FlushFileBuffers(systemSlots[slot].handle)) return failedWith(dos::DiskWriteError);
    return {};
}

FileIdentity identityOf(int slot, EntryName which) { return identityOfPath(pathOf(slot, which)); }

FileIdentity identityOfTargetDirectory(int slot) { return identityOfPath(directoryOf(systemSlots[slot].path)); }

std::string targetName(int slot) { return nameOf(systemSlots[slot].path); }

// Windows keeps no hard links of the bulletin: it is always replaced.
bool lookAtLinks(int, LinkFacts&) { return false; }

FileResult openTargetForCopy(int, FileIdentity&, FileIdentity&, LinkFacts&) { return {}; }

void closeTargetForCopy(int) {}

FileResult lockTargetForCopy(int, CopyLock& lock) {
    lock = CopyLock::Taken;
    return {};
}

Step saveTargetBytes(int, FileResult&) { return Step::Done; }

NameTry saveTargetBytesUnder(int, const std::string&, FileResult&) { return NameTry::Made; }

FileResult reserveRoomInTarget(int) { return {}; }

FileResult copyIntoTarget(int) { return {}; }

bool putTargetBytesBack(int, FileResult&) { return true; }

bool copyNewBytesAgain(int) { return true; }

std::string savedBytesName(int) { return ""; }

NameTry nameSavedBytes(int, const std::string&, FileResult&) { return NameTry::Made; }

void keepOldFileName(int slot, EntryName which) {
    forget(which == EntryName::Aside ? keptAside[slot] : unfinished[slot]);
}

void giveUpCopy(int) {}

NameTry renameToKeptName(int slot, EntryName which, const std::string& name, FileResult& failure) {
    std::string& current = which == EntryName::Aside ? systemSlots[slot].asidePath : systemSlots[slot].temporaryPath;
    std::string kept = directoryPrefixOf(current) + name;
    if (!MoveFileExW(wideText(current).c_str(), wideText(kept).c_str(), MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (nameTaken(error)) return NameTry::Taken;
        failure = failedToOpen(error);
        return NameTry::Failed;
    }
    current = kept;
    return NameTry::Made;
}

// The BBS may hold the old file open without letting others replace it;
// that is waited for before any old file has changed, so that a file held
// for longer stops the run while every old file is whole.
FileResult waitUntilReplaceable(int slot) {
    std::wstring target = wideText(systemSlots[slot].path);
    DWORD waited = 0;
    while (true) {
        HANDLE handle = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return {};
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        if (!heldByAnotherProgram(error) || waited >= ReplacePatienceMilliseconds) return failedToOpen(error);
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
}

// The temporary file has its name from the start.
NameTry nameTemporary(int, const std::string&, FileResult&) { return NameTry::Made; }

// The file no longer goes with its handle, which is closed: a file open
// cannot be renamed over another.
FileResult closeTemporary(int slot) {
    SystemSlot& state = systemSlots[slot];
    UnfinishedSlot& kept = unfinished[slot];
    FileResult result;
    state.newFile = dataFileIdentity(DataFile{descriptorOf(state.handle)});
    if (kept.set != 0 && kept.markedForDeletion && !markForDeletion(state.handle, false))
        result = failedWith(dos::DiskWriteError);
    if (!CloseHandle(state.handle) && result) result = failedWith(dos::DiskWriteError);
    state.handle = INVALID_HANDLE_VALUE;
    kept.handle = INVALID_HANDLE_VALUE;
    return result;
}

// Windows keeps no owners of the kind the programs look at.
EntryFacts lookAt(int slot, EntryName which) {
    const std::string& path = pathOf(slot, which);
    DWORD attributes = GetFileAttributesW(wideText(path).c_str());
    EntryFacts facts;
    if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
    facts.exists = true;
    facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regularFile = !facts.directory;
    facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.identity = identityOfPath(path);
    return facts;
}

Step holdOldFile(int, const FileIdentity&) { return Step::Done; }

Step exchangeWithTarget(int, FileResult&) { return Step::Unsupported; }

Step createTargetFromTemporary(int slot, FileResult& failure) {
    if (!moveWaitingForTheBbs(pathOf(slot, EntryName::Temporary), systemSlots[slot].path, 0)) {
        DWORD error = GetLastError();
        if (nameTaken(error)) return Step::NameTaken;
        failure = failedToOpen(error);
        return Step::Failed;
    }
    forget(unfinished[slot]);
    return Step::Done;
}

Step linkTargetAside(int slot, const std::string& aside, FileResult&) {
    SystemSlot& state = systemSlots[slot];
    std::string asidePath = directoryPrefixOf(state.path) + aside;
    std::wstring wideAside = wideText(asidePath);
    if (!CreateHardLinkW(wideAside.c_str(), wideText(state.path).c_str(), nullptr)) {
        DWORD error = GetLastError();
        if (nameTaken(error)) return Step::NameTaken;
        if (error == ERROR_FILE_NOT_FOUND) return Step::NameGone;
        return Step::Unsupported;
    }
    state.asidePath = asidePath;
    remember(keptAside[slot], INVALID_HANDLE_VALUE, false, wideAside);
    return Step::Done;
}

Step renameTemporaryOverTarget(int slot, FileResult& failure) {
    if (!moveWaitingForTheBbs(pathOf(slot, EntryName::Temporary), systemSlots[slot].path, MOVEFILE_REPLACE_EXISTING)) {
        failure = failedToOpen(GetLastError());
        return Step::Failed;
    }
    forget(unfinished[slot]);
    return Step::Done;
}

// Nothing is exchanged on Windows.
bool exchangeBack(int, FileResult&) { return true; }

bool renameAsideOverTarget(int slot, FileResult& failure) {
    if (!moveWaitingForTheBbs(pathOf(slot, EntryName::Aside), systemSlots[slot].path, MOVEFILE_REPLACE_EXISTING)) {
        failure = failedToOpen(GetLastError());
        return false;
    }
    forget(keptAside[slot]);
    return true;
}

bool removeCreatedTarget(int slot, FileResult& failure) {
    if (!sameFile(identityOf(slot, EntryName::Target), systemSlots[slot].newFile)) return true;
    if (DeleteFileW(wideText(systemSlots[slot].path).c_str())) return true;
    failure = failedToOpen(GetLastError());
    return false;
}

bool dropReplacedName(int slot, EntryName which, FileResult& failure) {
    UnfinishedSlot& kept = which == EntryName::Aside ? keptAside[slot] : unfinished[slot];
    if (kept.set == 0) return true;
    bool removed = DeleteFileW(kept.path) != 0;
    if (!removed) failure = failedToOpen(GetLastError());
    forget(kept);
    return removed;
}

std::string pathBesideTarget(int slot, const std::string& name) {
    return directoryPrefixOf(systemSlots[slot].path) + name;
}

std::string entryName(int slot, EntryName which) { return nameOf(pathOf(slot, which)); }

std::string directoryOfTarget(int slot) { return directoryOf(systemSlots[slot].path); }

// The rename was made through to the disk.
FileResult syncTargetDirectory(int) { return {}; }

void removeLeftoverTemporaries(int, std::span<const FileIdentity>) {}

bool removeNewFileNames(int slot, FileResult& failure, std::string& name) {
    UnfinishedSlot& kept = unfinished[slot];
    if (kept.set == 0) return true;
    if (kept.handle != INVALID_HANDLE_VALUE) CloseHandle(kept.handle);
    kept.handle = INVALID_HANDLE_VALUE;
    systemSlots[slot].handle = INVALID_HANDLE_VALUE;
    bool removed = DeleteFileW(kept.path) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
    if (!removed) {
        failure = failedToOpen(GetLastError());
        name = nameOf(systemSlots[slot].temporaryPath);
    }
    forget(kept);
    return removed;
}

void releaseSlot(int slot) {
    SystemSlot& state = systemSlots[slot];
    if (state.handle != INVALID_HANDLE_VALUE) CloseHandle(state.handle);
    removeName(unfinished[slot]);
    removeName(keptAside[slot]);
    state = SystemSlot{};
}

// Closing the handle removes a file marked for deletion; the name is deleted
// as well for a file system that did not take the mark, or after the mark was
// lifted on completion.
void removeUnfinishedTemporaryFiles() {
    for (UnfinishedSlot& slot : unfinished) {
        if (slot.set == 0) continue;
        if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
        slot.handle = INVALID_HANDLE_VALUE;
        removeName(slot);
    }
    for (UnfinishedSlot& slot : keptAside) removeName(slot);
}

}  // namespace platform
