#include <cstdio>
#include <string>

#include "platform/system_errors.h"
#include "platform/system_windows.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

constexpr int TemporaryNameTries = 100;
// Short and of one length, so that a bulletin's name may be as long as the
// file system allows: the temporary file is named in the same directory.
constexpr std::string_view TemporaryNamePrefix = ".bulletin.";

// The BBS may hold the bulletin open while it shows it to a caller, without
// letting others delete it; the replacement waits for it a little.
constexpr DWORD ReplaceRetryMilliseconds = 50;
constexpr DWORD ReplacePatienceMilliseconds = 2000;

// The bulletin and its companions.
constexpr int MostTemporaryFiles = 4;

// A name that another program makes or takes away between the commit's
// last look and its rename is looked at again, this many times.
constexpr int ReplaceTries = 10;

// Where the old file is once the new one has its name.
enum class Replaced {
    Nothing,
    KeptAside,    // under a second name it was given before the rename
    Overwritten,  // nowhere: the file system gives no second names
    Created,      // there was none
};

struct OpenTemporary {
    bool inUse = false;
    HANDLE handle = INVALID_HANDLE_VALUE;  // the temporary file, until it is complete
    std::string path;                      // the file replaced, spelled as on disk
    std::string temporaryPath;
    FileIdentity newFile;
    Replaced replaced = Replaced::Nothing;
    std::string asidePath;
};
OpenTemporary openTemporaries[MostTemporaryFiles];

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

OpenTemporary& stateOf(const TemporaryFile& file) { return openTemporaries[file.slot]; }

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

int freeSlot() {
    for (int slot = 0; slot < MostTemporaryFiles; ++slot)
        if (!openTemporaries[slot].inUse) return slot;
    return -1;
}

FileResult failedWith(int errorNumber) { return failed(errorNumber, systemMessage(GetLastError())); }

FileResult failedToOpen(DWORD error) { return failed(dosErrorOfOpen(static_cast<int>(error)), systemMessage(error)); }

// A file marked so goes with its last handle, however the process ends, even
// when it is terminated from outside.
bool markForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

FileResult checkExistingTarget(const std::string& target) {
    std::wstring path = wideText(target);
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing directory shows when the temporary file is made beside it.
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return failed(dos::AccessDenied, "a directory");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return failed(dos::AccessDenied, "read-only");
    // Opened for writing, as DOS opened it to empty it: refused when the file
    // is protected or another program holds it without sharing; a device is
    // no bulletin.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failedToOpen(GetLastError());
    bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    if (!onDisk) return failed(dos::AccessDenied, "not a regular file");
    return {};
}

// A name of the temporary-file pattern that no file is likely to have yet.
std::string temporaryPathFor(const std::string& target, int attempt) {
    ULONGLONG mixed = GetTickCount64() ^ (static_cast<ULONGLONG>(GetCurrentProcessId()) << 12) ^
                      (static_cast<ULONGLONG>(attempt) * 2654435761ull);
    char digits[7];
    std::snprintf(digits, sizeof digits, "%06llx", mixed & 0xFFFFFFull);
    return directoryPrefixOf(target) + std::string(TemporaryNamePrefix) + digits;
}

bool heldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

}  // namespace

FileResult createTemporaryFile(TemporaryFile& file, const std::string& name) {
    std::string resolved = resolvePathCaseBlind(name);
    std::string target = resolved.empty() ? name : resolved;
    if (nameOf(target).empty()) return failed(dos::PathNotFound, "no file name");
    int index = freeSlot();
    if (index < 0) return failed(dos::TooManyOpenFiles, "too many bulletin files");
    if (FileResult checked = checkExistingTarget(target); !checked) return checked;

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string temporary;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < TemporaryNameTries; ++attempt) {
        temporary = temporaryPathFor(target, attempt);
        std::wstring path = wideText(temporary);
        handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) return failedToOpen(error);
    }
    if (handle == INVALID_HANDLE_VALUE) return failed(dos::AccessDenied, "no free temporary name");

    OpenTemporary& state = openTemporaries[index];
    state.inUse = true;
    state.handle = handle;
    state.path = target;
    state.temporaryPath = temporary;
    remember(unfinished[index], handle, markForDeletion(handle, true), wideText(temporary));
    file.slot = index;
    return {};
}

FileIdentity identityOfTarget(const TemporaryFile& file) { return identityOfPath(stateOf(file).path); }

bool replaceOneFile(const TemporaryFile& a, const TemporaryFile& b) {
    const std::string& first = stateOf(a).path;
    const std::string& second = stateOf(b).path;
    FileIdentity firstFile = identityOfPath(first);
    FileIdentity secondFile = identityOfPath(second);
    if (firstFile.known || secondFile.known) return sameFile(firstFile, secondFile);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(nameOf(first), nameOf(second)) &&
           sameFile(identityOfPath(directoryOf(first)), identityOfPath(directoryOf(second)));
}

FileResult writeTemporaryFile(TemporaryFile& file, std::string_view bytes) {
    OpenTemporary& state = stateOf(file);
    if (state.handle == INVALID_HANDLE_VALUE) return failed(dos::FileNotOpen);
    if (!writeAll(state.handle, bytes)) return failedWith(dos::DiskWriteError);
    return {};
}

FileResult syncTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.handle == INVALID_HANDLE_VALUE) return failed(dos::FileNotOpen);
    if (!FlushFileBuffers(state.handle)) return failedWith(dos::DiskWriteError);
    return {};
}

// Windows keeps no hard links of the bulletin: it is always replaced. The
// BBS may hold the old file open without letting others replace it; that
// is waited for here, before any old file has changed, so that a file held
// for longer stops the run while every old file is whole.
FileResult prepareReplacement(TemporaryFile& file, std::span<const FileIdentity>, CopyLock& lock) {
    lock = CopyLock::Taken;
    std::wstring target = wideText(stateOf(file).path);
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

bool isCopiedInPlace(const TemporaryFile&) { return false; }

FileResult copyIntoPlace(TemporaryFile&) { return {}; }

// The file no longer goes with its handle, which is closed: a file open
// cannot be renamed over another.
FileResult nameTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    UnfinishedSlot& slot = unfinished[file.slot];
    FileResult result;
    state.newFile = dataFileIdentity(DataFile{descriptorOf(state.handle)});
    if (slot.set != 0 && slot.markedForDeletion && !markForDeletion(state.handle, false))
        result = failedWith(dos::DiskWriteError);
    if (!CloseHandle(state.handle) && result) result = failedWith(dos::DiskWriteError);
    state.handle = INVALID_HANDLE_VALUE;
    slot.handle = INVALID_HANDLE_VALUE;
    return result;
}

namespace {

// The BBS may hold the old file open for a moment: the rename is tried
// again for a while.
BOOL moveWaitingForTheBbs(const std::wstring& from, const std::wstring& to, DWORD flags) {
    DWORD waited = 0;
    while (!MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
        if (!heldByAnotherProgram(GetLastError()) || waited >= ReplacePatienceMilliseconds) return FALSE;
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
    return TRUE;
}

// What the name stands for, and may be replaced: a file, no directory, and
// no data file of the run.
FileResult checkReplaceable(const std::string& path, std::span<const FileIdentity> neverReplaced) {
    DWORD attributes = GetFileAttributesW(wideText(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed(dos::AccessDenied, "a directory");
    if (isOneOf(identityOfPath(path), neverReplaced)) return failed(dos::AccessDenied, "a data file of the run");
    return {};
}

// The old file first gets a second name, a hard link, so that the commit can
// put it back; a file system without hard links replaces it for good.
BOOL replaceKeepingAside(OpenTemporary& state, int slot) {
    std::wstring target = wideText(state.path);
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        std::string aside = temporaryPathFor(state.path, attempt + TemporaryNameTries);
        std::wstring wideAside = wideText(aside);
        if (!CreateHardLinkW(wideAside.c_str(), target.c_str(), nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
            if (error == ERROR_FILE_NOT_FOUND) return FALSE;
            if (!moveWaitingForTheBbs(wideText(state.temporaryPath), target, MOVEFILE_REPLACE_EXISTING)) return FALSE;
            state.replaced = Replaced::Overwritten;
            return TRUE;
        }
        state.asidePath = aside;
        remember(keptAside[slot], INVALID_HANDLE_VALUE, false, wideAside);
        if (!moveWaitingForTheBbs(wideText(state.temporaryPath), target, MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            removeName(keptAside[slot]);
            SetLastError(error);
            return FALSE;
        }
        state.replaced = Replaced::KeptAside;
        return TRUE;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
}

bool nameStandsForNothing(DWORD error) { return error == ERROR_FILE_NOT_FOUND; }

}  // namespace

FileResult exchangeIntoPlace(TemporaryFile& file, std::span<const FileIdentity> neverReplaced) {
    OpenTemporary& state = stateOf(file);
    std::wstring temporary = wideText(state.temporaryPath);
    std::wstring target = wideText(state.path);
    for (int tries = 0; tries < ReplaceTries; ++tries) {
        if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES && nameStandsForNothing(GetLastError())) {
            if (moveWaitingForTheBbs(temporary, target, 0)) {
                state.replaced = Replaced::Created;
                forget(unfinished[file.slot]);
                return {};
            }
            DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
            return failedToOpen(error);
        }
        if (FileResult checked = checkReplaceable(state.path, neverReplaced); !checked) return checked;
        if (!replaceKeepingAside(state, file.slot)) {
            DWORD error = GetLastError();
            if (nameStandsForNothing(error)) continue;
            return failedToOpen(error);
        }
        forget(unfinished[file.slot]);
        // What went aside must pass the checks too, or it is put back.
        if (state.replaced != Replaced::KeptAside) return {};
        FileResult kept = checkReplaceable(state.asidePath, neverReplaced);
        if (!kept) undoReplacement(file);
        return kept;
    }
    return failed(dos::AccessDenied, "changed by another program as it was replaced");
}

// The rename was made through to the disk.
FileResult syncDirectoryOf(TemporaryFile&) { return {}; }

void undoReplacement(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    std::wstring target = wideText(state.path);
    if (state.replaced == Replaced::KeptAside &&
        moveWaitingForTheBbs(wideText(state.asidePath), target, MOVEFILE_REPLACE_EXISTING))
        forget(keptAside[file.slot]);
    if (state.replaced == Replaced::Created && sameFile(identityOfPath(state.path), state.newFile))
        DeleteFileW(target.c_str());
    state.replaced = Replaced::Nothing;
}

void dropReplacedFile(TemporaryFile& file) {
    removeName(keptAside[file.slot]);
    stateOf(file).replaced = Replaced::Nothing;
}

void releaseTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    if (state.handle != INVALID_HANDLE_VALUE) CloseHandle(state.handle);
    removeName(unfinished[file.slot]);
    removeName(keptAside[file.slot]);
    state = OpenTemporary{};
    file.slot = -1;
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

// From the console's control handler, while the program may still write: the
// names are deleted, and the files go when the ending process closes them.
void deleteUnfinishedTemporaryNames() {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set != 0) DeleteFileW(slot.path);
    for (UnfinishedSlot& slot : keptAside)
        if (slot.set != 0) DeleteFileW(slot.path);
}

}  // namespace platform
