#include <cstdio>
#include <string>

#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/system_errors.h"
#include "platform/system_windows.h"

namespace platform {
namespace {

constexpr std::size_t WriteChunk = 64 * 1024;
constexpr int TemporaryNameTries = 100;
// Short and of one length, so that a bulletin's name may be as long as the
// file system allows: the temporary file is named in the same directory.
constexpr std::string_view TemporaryNamePrefix = ".bulletin.";

// The BBS may hold the bulletin open while it shows it to a caller, without
// letting others delete it; the replacement waits for it a little.
constexpr DWORD ReplaceRetryMilliseconds = 50;
constexpr DWORD ReplacePatienceMilliseconds = 2000;

// The bulletin and its companions.
constexpr int MostBulletins = 4;

struct OpenBulletin {
    bool inUse = false;
    HANDLE handle = INVALID_HANDLE_VALUE;  // the temporary file, until it is complete
    std::string path;                      // the file replaced, spelled as on disk
    std::string temporaryPath;
    std::string pending;  // written bytes not yet handed to the system
};
OpenBulletin openBulletins[MostBulletins];

// The unfinished temporary files of the run, kept where the console's
// control handler, which runs on a thread of its own, can reach them.
struct UnfinishedSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool markedForDeletion = false;
    wchar_t path[32768] = {};
    volatile LONG set = 0;
};
UnfinishedSlot unfinished[MostBulletins];

OpenBulletin& stateOf(const BulletinFile& bulletin) { return openBulletins[bulletin.slot]; }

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
    for (int slot = 0; slot < MostBulletins; ++slot)
        if (!openBulletins[slot].inUse) return slot;
    return -1;
}

int lastDosErrorOfOpen() { return dosErrorOfOpen(static_cast<int>(GetLastError())); }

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
    if (handle == INVALID_HANDLE_VALUE) return lastDosErrorOfOpen();
    bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    FileIdentity identity = dataFileIdentity(DataFile{descriptorOf(handle)});
    CloseHandle(handle);
    if (!onDisk || isOneOf(identity, dataFiles)) return dos::AccessDenied;
    return 0;
}

// A name of the temporary-file pattern that no file is likely to have yet.
std::string temporaryPathFor(const std::string& target, int attempt) {
    ULONGLONG mixed = GetTickCount64() ^ (static_cast<ULONGLONG>(GetCurrentProcessId()) << 12) ^
                      (static_cast<ULONGLONG>(attempt) * 2654435761ull);
    char digits[7];
    std::snprintf(digits, sizeof digits, "%06llx", mixed & 0xFFFFFFull);
    return directoryPrefixOf(target) + std::string(TemporaryNamePrefix) + digits;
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

int flushPending(OpenBulletin& state) {
    bool written = writeAll(state.handle, state.pending);
    state.pending.clear();
    return written ? 0 : dos::DiskWriteError;
}

// Every byte on the disk, and the file no longer to go with its handle.
int finishBulletin(int index, OpenBulletin& state) {
    if (state.handle == INVALID_HANDLE_VALUE) return dos::FileNotOpen;
    UnfinishedSlot& slot = unfinished[index];
    int error = flushPending(state);
    if (error == 0 && !FlushFileBuffers(state.handle)) error = dos::DiskWriteError;
    if (error == 0 && slot.set != 0 && slot.markedForDeletion && !markForDeletion(state.handle, false))
        error = dos::DiskWriteError;
    if (!CloseHandle(state.handle) && error == 0) error = dos::DiskWriteError;
    state.handle = INVALID_HANDLE_VALUE;
    slot.handle = INVALID_HANDLE_VALUE;
    return error;
}

// The file under the bulletin's name may have changed since the bulletin was
// created: it must not have become a data file of the run.
int checkTargetAgain(const OpenBulletin& state, std::span<const FileIdentity> dataFiles) {
    return isOneOf(identityOfPath(state.path), dataFiles) ? dos::AccessDenied : 0;
}

bool heldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

int replaceBulletin(int index, const OpenBulletin& state) {
    std::wstring temporary = wideText(state.temporaryPath);
    std::wstring target = wideText(state.path);
    DWORD waited = 0;
    while (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (!heldByAnotherProgram(error) || waited >= ReplacePatienceMilliseconds)
            return dosErrorOfOpen(static_cast<int>(error));
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
    InterlockedExchange(&unfinished[index].set, 0);
    return 0;
}

void releaseSlot(int index) {
    OpenBulletin& state = openBulletins[index];
    UnfinishedSlot& slot = unfinished[index];
    if (state.handle != INVALID_HANDLE_VALUE) CloseHandle(state.handle);
    if (slot.set != 0) DeleteFileW(slot.path);
    slot.handle = INVALID_HANDLE_VALUE;
    InterlockedExchange(&slot.set, 0);
    state = OpenBulletin{};
}

}  // namespace

int createBulletinFile(BulletinFile& bulletin, const std::string& name, std::span<const FileIdentity> dataFiles) {
    std::string resolved = resolvePathCaseBlind(name);
    std::string target = resolved.empty() ? name : resolved;
    if (nameOf(target).empty()) return dos::PathNotFound;
    int index = freeSlot();
    if (index < 0) return dos::TooManyOpenFiles;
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
            return dosErrorOfOpen(static_cast<int>(error));
    }
    if (handle == INVALID_HANDLE_VALUE) return dos::AccessDenied;

    OpenBulletin& state = openBulletins[index];
    state.inUse = true;
    state.handle = handle;
    state.path = target;
    state.temporaryPath = temporary;
    rememberUnfinished(index, handle, markForDeletion(handle, true), wideText(temporary));
    bulletin.slot = index;
    return 0;
}

int writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    if (bulletin.slot < 0 || stateOf(bulletin).handle == INVALID_HANDLE_VALUE) return dos::FileNotOpen;
    OpenBulletin& state = stateOf(bulletin);
    // Many bytes at once go out as they are, not copied first.
    if (state.pending.empty() && bytes.size() >= WriteChunk)
        return writeAll(state.handle, bytes) ? 0 : dos::DiskWriteError;
    state.pending.append(bytes);
    return state.pending.size() >= WriteChunk ? flushPending(state) : 0;
}

bool replaceOneFile(const BulletinFile& a, const BulletinFile& b) {
    const std::string& first = stateOf(a).path;
    const std::string& second = stateOf(b).path;
    FileIdentity firstFile = identityOfPath(first);
    FileIdentity secondFile = identityOfPath(second);
    if (firstFile.known || secondFile.known) return sameFile(firstFile, secondFile);
    // Two names that differ only in case are one name to the BBS.
    return equalIgnoringAsciiCase(nameOf(first), nameOf(second)) &&
           sameFile(identityOfPath(directoryOf(first)), identityOfPath(directoryOf(second)));
}

int completeBulletinFiles(std::span<BulletinFile* const> bulletins, std::span<const FileIdentity> dataFiles) {
    for (BulletinFile* bulletin : bulletins)
        if (bulletin->slot < 0) return dos::FileNotOpen;
    for (BulletinFile* bulletin : bulletins)
        if (int error = finishBulletin(bulletin->slot, stateOf(*bulletin))) return error;
    for (BulletinFile* bulletin : bulletins)
        if (int error = checkTargetAgain(stateOf(*bulletin), dataFiles)) return error;
    answerPendingBreak();
    stopAnsweringUserBreaks();
    int error = 0;
    for (BulletinFile* bulletin : bulletins)
        if (error == 0) error = replaceBulletin(bulletin->slot, stateOf(*bulletin));
    for (BulletinFile* bulletin : bulletins) releaseSlot(bulletin->slot);
    return error;
}

// Closing the handle removes a file marked for deletion; the name is deleted
// as well for a file system that did not take the mark, or after the mark was
// lifted on completion.
void removeUnfinishedBulletins() {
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
void removeUnfinishedBulletinsFromSignal() {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.set != 0) DeleteFileW(slot.path);
}

}  // namespace platform
