#include <string>

#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/system_errors.h"
#include "platform/system_windows.h"

namespace platform {
namespace {

constexpr std::size_t WriteChunk = 64 * 1024;
constexpr int TemporaryNameTries = 100;

// The BBS may hold the bulletin open while it shows it to a caller, without
// letting others delete it; the replacement waits for it a little.
constexpr DWORD ReplaceRetryMilliseconds = 50;
constexpr DWORD ReplacePatienceMilliseconds = 2000;

// The unfinished temporary files of the run (a bulletin and its companion),
// kept where the console's control handler, which runs on a thread of its
// own, can reach them.
struct UnfinishedSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool markedForDeletion = false;
    wchar_t path[32768] = {};
    volatile LONG set = 0;
};
constexpr int MostUnfinished = 2;
UnfinishedSlot unfinished[MostUnfinished];

UnfinishedSlot* rememberUnfinished(HANDLE handle, bool markedForDeletion, const std::wstring& path) {
    for (UnfinishedSlot& slot : unfinished) {
        if (slot.set != 0 || path.size() >= std::size(slot.path)) continue;
        slot.handle = handle;
        slot.markedForDeletion = markedForDeletion;
        path.copy(slot.path, path.size());
        slot.path[path.size()] = L'\0';
        InterlockedExchange(&slot.set, 1);
        return &slot;
    }
    return nullptr;
}

UnfinishedSlot* slotOf(HANDLE handle) {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set != 0 && slot.handle == handle) return &slot;
    return nullptr;
}

int lastDosErrorOfOpen(const std::string& path) {
    return dosErrorOfOpen(static_cast<int>(GetLastError()), path);
}

// A file marked so goes with its last handle, however the process ends, even
// when it is terminated from outside.
bool markForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

int checkExistingTarget(const std::string& target, std::span<const FileIdentity> dataFiles) {
    std::wstring path = wideText(target);
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing directory shows when the temporary file is made beside it.
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return dos::AccessDenied;
    // Opened for writing, as DOS opened it to empty it: refused when the file
    // is protected or another program holds it without sharing.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastDosErrorOfOpen(target);
    bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    FileIdentity identity = dataFileIdentity(DataFile{descriptorOf(handle)});
    CloseHandle(handle);
    if (!onDisk || isOneOf(identity, dataFiles)) return dos::AccessDenied;
    return 0;
}

std::string temporaryPathFor(const std::string& target, int attempt) {
    return directoryPrefixOf(target) + "." + nameOf(target) + "." + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(attempt);
}

bool writeAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        auto wanted = static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), wanted, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

int flushPending(BulletinFile& bulletin) {
    bool written = writeAll(handleOf(bulletin.descriptor), bulletin.pending);
    bulletin.pending.clear();
    return written ? 0 : dos::DiskWriteError;
}

// Every byte on the disk, and the file no longer to go with its handle.
int finishBulletin(BulletinFile& bulletin) {
    if (bulletin.descriptor == -1) return dos::FileNotOpen;
    HANDLE handle = handleOf(bulletin.descriptor);
    UnfinishedSlot* slot = slotOf(handle);
    int error = flushPending(bulletin);
    if (error == 0 && !FlushFileBuffers(handle)) error = dos::DiskWriteError;
    if (error == 0 && slot != nullptr && slot->markedForDeletion && !markForDeletion(handle, false))
        error = dos::DiskWriteError;
    if (!CloseHandle(handle) && error == 0) error = dos::DiskWriteError;
    bulletin.descriptor = -1;
    if (slot != nullptr) slot->handle = INVALID_HANDLE_VALUE;
    return error;
}

// The file under the bulletin's name may have changed since the bulletin was
// created: it must not have become a data file of the run.
int checkTargetAgain(const BulletinFile& bulletin, std::span<const FileIdentity> dataFiles) {
    return isOneOf(identityOfPath(bulletin.path), dataFiles) ? dos::AccessDenied : 0;
}

bool heldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

int replaceBulletin(const BulletinFile& bulletin) {
    std::wstring temporary = wideText(bulletin.temporaryPath);
    std::wstring target = wideText(bulletin.path);
    DWORD waited = 0;
    while (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (!heldByAnotherProgram(error) || waited >= ReplacePatienceMilliseconds)
            return dosErrorOfOpen(static_cast<int>(error), bulletin.path);
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set != 0 && temporary == slot.path) InterlockedExchange(&slot.set, 0);
    return 0;
}

}  // namespace

int createBulletinFile(BulletinFile& bulletin, const std::string& name, std::span<const FileIdentity> dataFiles) {
    std::string resolved = resolvePathCaseBlind(name);
    std::string target = resolved.empty() ? name : resolved;
    if (nameOf(target).empty()) return dos::PathNotFound;
    if (int error = checkExistingTarget(target, dataFiles)) return error;

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string temporary;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < TemporaryNameTries; ++attempt) {
        temporary = temporaryPathFor(target, attempt);
        std::wstring path = wideText(temporary);
        handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            return dosErrorOfOpen(static_cast<int>(error), target);
    }
    if (handle == INVALID_HANDLE_VALUE) return dos::AccessDenied;

    bulletin.descriptor = descriptorOf(handle);
    bulletin.path = target;
    bulletin.temporaryPath = temporary;
    bulletin.pending.clear();
    rememberUnfinished(handle, markForDeletion(handle, true), wideText(temporary));
    return 0;
}

int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    if (bulletin.descriptor == -1) return dos::FileNotOpen;
    // Many bytes at once go out as they are, not copied first.
    if (bulletin.pending.empty() && bytes.size() >= WriteChunk)
        return writeAll(handleOf(bulletin.descriptor), bytes) ? 0 : dos::DiskWriteError;
    bulletin.pending.append(bytes);
    return bulletin.pending.size() >= WriteChunk ? flushPending(bulletin) : 0;
}

int completeBulletinFiles(std::span<BulletinFile* const> bulletins, std::span<const FileIdentity> dataFiles) {
    for (BulletinFile* bulletin : bulletins)
        if (int error = finishBulletin(*bulletin)) return error;
    for (BulletinFile* bulletin : bulletins)
        if (int error = checkTargetAgain(*bulletin, dataFiles)) return error;
    answerPendingBreak();
    stopAnsweringUserBreaks();
    for (BulletinFile* bulletin : bulletins)
        if (int error = replaceBulletin(*bulletin)) return error;
    return 0;
}

// Closing the handle removes a file marked for deletion; the name is deleted
// as well for a file system that did not take the mark, or after the mark was
// lifted on completion.
void removeUnfinishedBulletin() {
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
void removeUnfinishedBulletinFromSignal() {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set != 0) DeleteFileW(slot.path);
}

}  // namespace platform
