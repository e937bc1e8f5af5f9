// The temporary file's calls on Windows (temporary_file_calls.h): paths
// named in full, a temporary file that goes with its handle until it is
// complete, and the old file kept under a second name by a hard link.
//
// Every temporary name of a run is held by a handle on its file, for
// reading only and sharing everything, so that neither the BBS nor the
// run's own renames are refused for it. Another run's cleaning opens a name
// with sharing refused, which fails while any program has the file open:
// what it may open so is a leftover of a run that died.
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/system_errors.h"
#include "platform/system_windows.h"
#include "platform/temporary_file_calls.h"

namespace platform {
namespace {

// The new file's temporary name, removed however the run ends: kept in
// room of its own, so that the last step of an ending, which takes no
// memory, can remove it.
struct UnfinishedName {
    bool set = false;
    wchar_t path[32768] = {};
};

}  // namespace

// The system's part of one temporary file: the paths it names, the handles
// it holds.
struct SystemFile {
    std::string path;                           // the file replaced, spelled as on disk
    HANDLE writing = INVALID_HANDLE_VALUE;      // the temporary file, until it is complete
    bool markedForDeletion = false;             // and meanwhile goes with that handle
    HANDLE newFileHeld = INVALID_HANDLE_VALUE;  // then, while it has its temporary name
    std::string temporaryPath;
    FileIdentity newFile;
    // The old file, held from before it gets its second name until that
    // name is gone; the second name, while the run must drop it or keep it.
    HANDLE oldFileHeld = INVALID_HANDLE_VALUE;
    FileIdentity oldFile;
    std::string asidePath;
    bool asideNamed = false;
    // Its name in the registry, which the ending reaches.
    UnfinishedName* unfinished = nullptr;
};

namespace {

// The BBS may hold the bulletin open while it shows it to a caller, without
// letting others delete it; the replacement waits for it a little.
constexpr DWORD ReplaceRetryMilliseconds = 50;
constexpr DWORD ReplacePatienceMilliseconds = 2000;
constexpr DWORD ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A new file's temporary name for each file of the run, claimed by its
// SystemFile.
struct RegisteredFile {
    UnfinishedName name;
    SystemFile* owner = nullptr;
};
RegisteredFile registry[MostTemporaryFiles];

void remember(UnfinishedName& name, const std::wstring& path) {
    if (path.size() >= std::size(name.path)) return;
    path.copy(name.path, path.size());
    name.path[path.size()] = L'\0';
    name.set = true;
}

void closeHandle(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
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

bool nameMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

const std::string& pathOf(SystemFile& state, EntryName which) {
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

// The directory the target lies in, in full and ending in its separator,
// as the sysop finds it whatever the current directory of a cron job is.
std::wstring fullDirectoryOf(SystemFile& state) {
    std::wstring path = wideText(state.path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return wideText(directoryPrefixOf(state.path));
    full.resize(length);
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

// The BBS may hold the old file open for a moment: a step refused for that
// (`tryOnce` gives the system's error, or 0 once it is done) is tried again
// for a while. The last try's error, or 0.
template <typename Try>
DWORD waitingForTheBbs(bool (*refusedForAMoment)(DWORD), Try tryOnce) {
    DWORD waited = 0;
    DWORD error = tryOnce();
    while (refusedForAMoment(error) && waited < ReplacePatienceMilliseconds) {
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
        error = tryOnce();
    }
    return error;
}

DWORD moveWaitingForTheBbs(const std::string& from, const std::string& to, DWORD flags) {
    std::wstring source = wideText(from);
    std::wstring target = wideText(to);
    return waitingForTheBbs(heldByAnotherProgram, [&] {
        return MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    });
}

bool sharingRefused(DWORD error) { return error == ERROR_SHARING_VIOLATION; }

// A second name waits for a program that shares nothing for a moment
// (another run's cleaning, holding the directory).
DWORD linkWaitingForTheBbs(const std::string& link, const std::string& existing) {
    std::wstring name = wideText(link);
    std::wstring file = wideText(existing);
    return waitingForTheBbs(sharingRefused,
                            [&] { return CreateHardLinkW(name.c_str(), file.c_str(), nullptr) ? 0 : GetLastError(); });
}

// The system's error, or 0 once the name is gone.
DWORD removeName(const std::string& path) {
    if (DeleteFileW(wideText(path).c_str())) return 0;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

HANDLE openDirectory(const std::wstring& directory, DWORD access, DWORD sharing) {
    return CreateFileW((directory.empty() ? std::wstring(L".") : directory).c_str(), access, sharing, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A run that lets go of a hold for a moment holds the directory for adding
// names, sharing everything; the cleaning holds it for listing, sharing
// reading only. The two never meet, and each lasts a moment: the run waits
// for the cleaning, the cleaning passes a name by.
HANDLE holdDirectoryForNames(SystemFile& state) {
    std::wstring directory = fullDirectoryOf(state);
    ULONGLONG start = GetTickCount64();
    while (true) {
        HANDLE held = openDirectory(directory, FILE_ADD_FILE, ShareEverything);
        if (held != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            GetTickCount64() - start >= ReplacePatienceMilliseconds)
            return held;
        Sleep(1);
    }
}

HANDLE holdForReading(const std::string& path) {
    return CreateFileW(wideText(path).c_str(), GENERIC_READ, ShareEverything, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The old file under its second name, held again once the rename is over.
void holdOldFileAside(SystemFile& state) {
    HANDLE held = holdForReading(state.asidePath);
    if (held != INVALID_HANDLE_VALUE && !sameFile(dataFileIdentity(DataFile{descriptorOf(held)}), state.oldFile))
        closeHandle(held);
    state.oldFileHeld = held;
}

// The new file has the target's name now: its temporary name is gone, and
// it is the BBS's bulletin, which the run no longer holds.
void newFileInPlace(SystemFile& state) {
    (*state.unfinished).set = false;
    closeHandle(state.newFileHeld);
}

// The new file's name taken away, its handles closed first, so that a file
// marked for deletion goes at once. Takes no memory.
bool removeUnfinishedName(SystemFile& state, DWORD& error) {
    UnfinishedName& name = (*state.unfinished);
    if (!name.set) return true;
    closeHandle(state.writing);
    closeHandle(state.newFileHeld);
    name.set = false;
    if (DeleteFileW(name.path) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    error = GetLastError();
    return false;
}

// The temporary name's pattern: the prefix and six small hexadecimal digits.
bool isTemporaryName(std::wstring_view name) {
    if (name.size() != TemporaryNamePrefix.size() + static_cast<std::size_t>(TemporaryNameDigits)) return false;
    for (std::size_t at = 0; at < TemporaryNamePrefix.size(); ++at)
        if (name[at] != static_cast<wchar_t>(TemporaryNamePrefix[at])) return false;
    for (wchar_t c : name.substr(TemporaryNamePrefix.size()))
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    return true;
}

bool isRegularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & NotAFile) == 0;
}

// A leftover goes only when no program has its file open (it opens with no
// sharing at all), it is a regular file and no file of the run; it goes
// through that very handle, so that no file that takes the name meanwhile
// is hit. Never while a run has let go of a hold in the directory.
void removeIfLeftover(const std::wstring& directory, const std::wstring& name, std::span<const FileIdentity> kept) {
    HANDLE listing = openDirectory(directory, FILE_LIST_DIRECTORY, FILE_SHARE_READ);
    if (listing == INVALID_HANDLE_VALUE) return;
    HANDLE file = CreateFileW((directory + name).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (isRegularFile(file) && !isOneOf(dataFileIdentity(DataFile{descriptorOf(file)}), kept))
            markForDeletion(file, true);
        CloseHandle(file);
    }
    CloseHandle(listing);
}

}  // namespace

// Windows keeps no owners of the kind the programs look at.
bool anotherAccountsSpelling(SystemFile&, EntryFacts&, std::string&) { return false; }

FileResult findTarget(SystemFile& state, const std::string& name, EntryFacts& target) {
    std::string resolved = resolvePathCaseBlind(name);
    state.path = resolved.empty() ? name : resolved;
    target = lookAt(state, EntryName::Target);
    return {};
}

// Opened for writing, as DOS opened it to empty it: refused when the file is
// protected or another program holds it without sharing; a device is no
// bulletin.
FileResult mayWriteTarget(SystemFile& state) {
    HANDLE handle = CreateFileW(wideText(state.path).c_str(), GENERIC_WRITE, ShareEverything, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failedToOpen(GetLastError());
    bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    if (!onDisk) return failed(dos::AccessDenied, "not a regular file");
    return {};
}

// Windows has no file without a name; one marked for deletion goes with its
// handle instead.
FileResult startTemporary(SystemFile&, TemporaryStart& start) {
    start = TemporaryStart::NamedNow;
    return {};
}

// The name and its handle come into being at once: the name is held from
// its first moment.
NameTry createNamedTemporary(SystemFile& state, const std::string& name, FileResult& failure) {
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
    state.writing = handle;
    state.markedForDeletion = markForDeletion(handle, true);
    state.temporaryPath = temporary;
    remember((*state.unfinished), path);
    return NameTry::Made;
}

bool temporaryMade(SystemFile& state) { return state.writing != INVALID_HANDLE_VALUE; }

FileResult writeTemporary(SystemFile& state, std::string_view bytes) {
    if (!writeAll(state.writing, bytes)) return failedWith(dos::DiskWriteError);
    return {};
}

FileResult syncTemporary(SystemFile& state) {
    if (!FlushFileBuffers(state.writing)) return failedWith(dos::DiskWriteError);
    return {};
}

FileIdentity identityOf(SystemFile& state, EntryName which) { return identityOfPath(pathOf(state, which)); }

FileIdentity identityOfTargetDirectory(SystemFile& state) { return identityOfPath(directoryOf(state.path)); }

std::string targetName(SystemFile& state) { return nameOf(state.path); }

// Windows keeps no hard links of the bulletin: it is always replaced.
bool lookAtLinks(SystemFile&, LinkFacts&) { return false; }

FileResult openTargetForCopy(SystemFile&, FileIdentity&, FileIdentity&, LinkFacts&) { return {}; }

void closeTargetForCopy(SystemFile&) {}

FileResult lockTargetForCopy(SystemFile&, CopyLock& lock) {
    lock = CopyLock::Taken;
    return {};
}

Step saveTargetBytes(SystemFile&, FileResult&) { return Step::Done; }

NameTry saveTargetBytesUnder(SystemFile&, const std::string&, FileResult&) { return NameTry::Made; }

FileResult reserveRoomInTarget(SystemFile&) { return {}; }

FileResult copyIntoTarget(SystemFile&) { return {}; }

bool putTargetBytesBack(SystemFile&, FileResult&) { return true; }

bool copyNewBytesAgain(SystemFile&) { return true; }

std::string savedBytesName(SystemFile&) { return ""; }

NameTry nameSavedBytes(SystemFile&, const std::string&, FileResult&) { return NameTry::Made; }

// The name stays when the run ends, and the run holds it until then.
void keepOldFileName(SystemFile& state, EntryName which) {
    if (which == EntryName::Aside) state.asideNamed = false;
    else (*state.unfinished).set = false;
}

void giveUpCopy(SystemFile&) {}

NameTry renameToKeptName(SystemFile& state, EntryName which, const std::string& name, FileResult& failure) {
    std::string& current = which == EntryName::Aside ? state.asidePath : state.temporaryPath;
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
FileResult waitUntilReplaceable(SystemFile& state) {
    std::wstring target = wideText(state.path);
    DWORD waited = 0;
    while (true) {
        HANDLE handle = CreateFileW(target.c_str(), DELETE, ShareEverything, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return {};
        }
        DWORD error = GetLastError();
        // A break while the BBS holds the file is answered at once, by the
        // commit's next step.
        if (error == ERROR_FILE_NOT_FOUND || stopPending()) return {};
        if (!heldByAnotherProgram(error) || waited >= ReplacePatienceMilliseconds) return failedToOpen(error);
        Sleep(ReplaceRetryMilliseconds);
        waited += ReplaceRetryMilliseconds;
    }
}

// The temporary file has its name from the start.
NameTry nameTemporary(SystemFile&, const std::string&, FileResult&) { return NameTry::Made; }

// The file no longer goes with its handle. It is held for reading from
// before the writing handle goes, which would refuse the BBS a file it
// reads once it is the bulletin.
FileResult closeTemporary(SystemFile& state) {
    FileResult result;
    state.newFile = dataFileIdentity(DataFile{descriptorOf(state.writing)});
    if (state.markedForDeletion && !markForDeletion(state.writing, false)) result = failedWith(dos::DiskWriteError);
    state.newFileHeld = ReOpenFile(state.writing, GENERIC_READ, ShareEverything, 0);
    if (!CloseHandle(state.writing) && result) result = failedWith(dos::DiskWriteError);
    state.writing = INVALID_HANDLE_VALUE;
    return result;
}

// Windows keeps no owners of the kind the programs look at.
EntryFacts lookAt(SystemFile& state, EntryName which) {
    const std::string& path = pathOf(state, which);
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

// For reading and sharing everything, as the temporary names are held; a
// file that cannot be opened so is not held.
Step holdOldFile(SystemFile& state, const FileIdentity& expected) {
    closeHandle(state.oldFileHeld);
    state.oldFile = expected;
    HANDLE old = holdForReading(state.path);
    if (old == INVALID_HANDLE_VALUE) return nameMissing(GetLastError()) ? Step::NameGone : Step::Done;
    if (!sameFile(dataFileIdentity(DataFile{descriptorOf(old)}), expected)) {
        CloseHandle(old);
        return Step::NameGone;
    }
    state.oldFileHeld = old;
    return Step::Done;
}

Step exchangeWithTarget(SystemFile&, FileResult&) { return Step::Unsupported; }

Step createTargetFromTemporary(SystemFile& state, FileResult& failure) {
    if (DWORD error = moveWaitingForTheBbs(pathOf(state, EntryName::Temporary), state.path, 0)) {
        if (nameTaken(error)) return Step::NameTaken;
        failure = failedToOpen(error);
        return Step::Failed;
    }
    newFileInPlace(state);
    return Step::Done;
}

// A file held too long by another program is a failure before the old file
// changed; a file system without second names answers otherwise.
Step linkTargetAside(SystemFile& state, const std::string& aside, FileResult& failure) {
    std::string asidePath = directoryPrefixOf(state.path) + aside;
    if (DWORD error = linkWaitingForTheBbs(asidePath, state.path)) {
        if (nameTaken(error)) return Step::NameTaken;
        if (error == ERROR_FILE_NOT_FOUND) return Step::NameGone;
        if (error != ERROR_SHARING_VIOLATION) return Step::Unsupported;
        failure = failedToOpen(error);
        return Step::Failed;
    }
    state.asidePath = asidePath;
    state.asideNamed = true;
    return Step::Done;
}

// Windows refuses to rename a file over one that is open, by this run too:
// for each try the old file's hold is let go and taken again under its
// second name, with the directory held meanwhile.
Step renameTemporaryOverTarget(SystemFile& state, FileResult& failure) {
    std::wstring source = wideText(state.temporaryPath);
    std::wstring target = wideText(state.path);
    DWORD error = waitingForTheBbs(heldByAnotherProgram, [&] {
        HANDLE directory = state.asideNamed ? holdDirectoryForNames(state) : INVALID_HANDLE_VALUE;
        closeHandle(state.oldFileHeld);
        DWORD refused = MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                            ? 0
                            : GetLastError();
        if (state.asideNamed) holdOldFileAside(state);
        closeHandle(directory);
        return refused;
    });
    if (error != 0) {
        failure = failedToOpen(error);
        return Step::Failed;
    }
    newFileInPlace(state);
    return Step::Done;
}

// Nothing is exchanged on Windows.
bool exchangeBack(SystemFile&, FileResult&) { return true; }

// Over the new file, which no handle of the run holds; the old file's hold
// goes once it has its name again, and stays when it cannot.
bool renameAsideOverTarget(SystemFile& state, FileResult& failure) {
    if (DWORD error = moveWaitingForTheBbs(state.asidePath, state.path, MOVEFILE_REPLACE_EXISTING)) {
        failure = failedToOpen(error);
        return false;
    }
    state.asideNamed = false;
    closeHandle(state.oldFileHeld);
    return true;
}

bool removeCreatedTarget(SystemFile& state, FileResult& failure) {
    if (!sameFile(identityOf(state, EntryName::Target), state.newFile)) return true;
    DWORD error = removeName(state.path);
    if (error != 0) failure = failedToOpen(error);
    return error == 0;
}

// On Windows only the second name holds an old file. It is deleted while
// still held, so that no other run's cleaning takes it first; a name that
// cannot be deleted stays held until the run ends.
bool dropReplacedName(SystemFile& state, EntryName which, FileResult& failure) {
    if (which != EntryName::Aside || !state.asideNamed) return true;
    state.asideNamed = false;
    if (DWORD error = removeName(state.asidePath)) {
        failure = failedToOpen(error);
        return false;
    }
    closeHandle(state.oldFileHeld);
    return true;
}

std::string pathBesideTarget(SystemFile& state, const std::string& name) {
    return narrowText(fullDirectoryOf(state)) + name;
}

std::string entryName(SystemFile& state, EntryName which) { return nameOf(pathOf(state, which)); }

std::string directoryOfTarget(SystemFile& state) {
    std::string directory = narrowText(fullDirectoryOf(state));
    return directory.size() > 3 ? directory.substr(0, directory.size() - 1) : directory;
}

// The rename was made through to the disk.
FileResult syncTargetDirectory(SystemFile&) { return {}; }

void removeLeftoverTemporaries(SystemFile& state, std::span<const FileIdentity> kept) {
    std::wstring directory = fullDirectoryOf(state);
    std::wstring pattern = directory + std::wstring(TemporaryNamePrefix.begin(), TemporaryNamePrefix.end()) + L"*";
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        if (isTemporaryName(entry.cFileName)) removeIfLeftover(directory, entry.cFileName, kept);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

bool removeNewFileNames(SystemFile& state, FileResult& failure, std::string& name) {
    DWORD error = 0;
    if (removeUnfinishedName(state, error)) return true;
    failure = failedToOpen(error);
    name = nameOf(state.temporaryPath);
    return false;
}

SystemFileHandle newSystemFile() {
    for (RegisteredFile& registered : registry) {
        if (registered.owner != nullptr) continue;
        registered.owner = new SystemFile;
        registered.owner->unfinished = &registered.name;
        return SystemFileHandle(registered.owner);
    }
    return nullptr;
}

std::vector<SystemFile*> systemFilesInUse() {
    std::vector<SystemFile*> files;
    for (RegisteredFile& registered : registry)
        if (registered.owner != nullptr) files.push_back(registered.owner);
    return files;
}

// The old file's second name is never removed here: it is dropped once the
// commit is done, or kept for the sysop.
void SystemFileRelease::operator()(SystemFile* state) const {
    DWORD ignored = 0;
    removeUnfinishedName(*state, ignored);
    for (HANDLE* handle : {&state->writing, &state->newFileHeld, &state->oldFileHeld}) closeHandle(*handle);
    for (RegisteredFile& registered : registry)
        if (registered.owner == state) registered.owner = nullptr;
    delete state;
}

// Closing the handle removes a file marked for deletion; the name is deleted
// as well for a file system that did not take the mark, or after the mark was
// lifted on completion.
void removeUnfinishedTemporaryFiles() {
    for (RegisteredFile& registered : registry) {
        DWORD ignored = 0;
        if (registered.owner != nullptr) removeUnfinishedName(*registered.owner, ignored);
    }
}

}  // namespace platform
