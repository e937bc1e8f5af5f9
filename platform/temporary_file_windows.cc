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

struct OpenTemporary {
    bool inUse = false;
    HANDLE handle = INVALID_HANDLE_VALUE;  // the temporary file, until it is complete
    std::string path;                      // the file replaced, spelled as on disk
    std::string temporaryPath;
};
OpenTemporary openTemporaries[MostTemporaryFiles];

// The unfinished temporary files of the run, kept where the console's
// control handler, which runs on a thread of its own, can reach them.
struct UnfinishedSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool markedForDeletion = false;
    wchar_t path[32768] = {};
    volatile LONG set = 0;
};
UnfinishedSlot unfinished[MostTemporaryFiles];

OpenTemporary& stateOf(const TemporaryFile& file) { return openTemporaries[file.slot]; }

void rememberUnfinished(int index, HANDLE handle, bool markedForDeletion, const std::wstring& path) {
    UnfinishedSlot& slot = unfinished[index];
    if (path.size() >= std::size(slot.path)) return;
    slot.handle = handle;
    slot.markedForDeletion = markedForDeletion;
    path.copy(slot.path, path.size());
    slot.path[path.size()] = L'\0';
    InterlockedExchange(&slot.set, 1);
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
    rememberUnfinished(index, handle, markForDeletion(handle, true), wideText(temporary));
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

// Windows keeps no hard links of the bulletin: it is always replaced.
bool isCopiedInPlace(const TemporaryFile&) { return false; }

FileResult lockForCopy(TemporaryFile&, CopyLock& lock) {
    lock = CopyLock::Taken;
    return {};
}

// The file no longer goes with its handle, which is closed: a file open
// cannot be renamed over another.
FileResult makeReadyForRename(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    UnfinishedSlot& slot = unfinished[file.slot];
    FileResult result;
    if (slot.set != 0 && slot.markedForDeletion && !markForDeletion(state.handle, false))
        result = failedWith(dos::DiskWriteError);
    if (!CloseHandle(state.handle) && result) result = failedWith(dos::DiskWriteError);
    state.handle = INVALID_HANDLE_VALUE;
    slot.handle = INVALID_HANDLE_VALUE;
    return result;
}

FileResult putInPlace(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    std::wstring temporary = wideText(state.temporaryPath);
    std::wstring target = wideText(state.path);
    DWORD waited = 0;
    while (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (!heldByAnotherProgram(error) || waited >= ReplacePatienceMilliseconds) return failedToOpen(error);
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
    InterlockedExchange(&unfinished[file.slot].set, 0);
    return {};
}

// The rename was made through to the disk.
FileResult syncDirectoryOf(TemporaryFile&) { return {}; }

void releaseTemporaryFile(TemporaryFile& file) {
    OpenTemporary& state = stateOf(file);
    UnfinishedSlot& slot = unfinished[file.slot];
    if (state.handle != INVALID_HANDLE_VALUE) CloseHandle(state.handle);
    if (slot.set != 0) DeleteFileW(slot.path);
    slot.handle = INVALID_HANDLE_VALUE;
    InterlockedExchange(&slot.set, 0);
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
        DeleteFileW(slot.path);
        InterlockedExchange(&slot.set, 0);
    }
}

// From the console's control handler, while the program may still write: the
// names are deleted, and the files go when the ending process closes them.
void deleteUnfinishedTemporaryNames() {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set != 0) DeleteFileW(slot.path);
}

}  // namespace platform
