// On Windows the DOS rules hold as they are: drive letters, "\" between
// names, ";" between list elements, names without case, the read-only
// attribute. Windows itself matches names without case.
#include <algorithm>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/system_errors.h"
#include "platform/system_windows.h"

namespace platform {
namespace {

// DOS marks a volume label so; Win32 no longer names the attribute.
constexpr DWORD VolumeLabelAttribute = 0x8;

// ReadFile takes a 32-bit count.
constexpr std::size_t ReadChunk = 1u << 30;

int lastDosErrorOfOpen() { return dosErrorOfOpen(static_cast<int>(GetLastError())); }

}  // namespace

std::wstring wideText(std::string_view text) {
    if (text.empty()) return L"";
    int size = static_cast<int>(text.size());
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrowText(std::wstring_view text) {
    if (text.empty()) return "";
    int size = static_cast<int>(text.size());
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string directoryPrefixOf(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

int dosErrorOfOpen(int systemError) {
    switch (static_cast<DWORD>(systemError)) {
        case ERROR_FILE_NOT_FOUND:
            return dos::FileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return dos::PathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES:
            return dos::TooManyOpenFiles;
        default:  // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, a refused name
            return dos::AccessDenied;
    }
}

char directoryListSeparator() { return ';'; }

// "C:\EVL" and "C:\EVL\" give C:\EVL\NAME, a bare drive "D:" gives D:NAME in
// that drive's current directory, and an empty element \NAME at the root.
std::string joinListElement(std::string_view element, std::string_view name) {
    std::string candidate(element);
    if (candidate.empty() || (candidate.back() != '\\' && candidate.back() != ':')) candidate += '\\';
    candidate += name;
    return candidate;
}

PathKind pathKind(const std::string& path) {
    if (path.empty()) return PathKind::Missing;
    DWORD attributes = GetFileAttributesW(wideText(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
    if ((attributes & VolumeLabelAttribute) != 0) return PathKind::Other;
    return PathKind::RegularFile;
}

// The spelling on disk of the path's last name, which a replaced bulletin
// keeps as DOS kept it.
std::string resolvePathCaseBlind(const std::string& path) {
    if (pathKind(path) == PathKind::Missing) return "";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wideText(path).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return path;
    FindClose(search);
    return directoryPrefixOf(path) + narrowText(entry.cFileName);
}

// The candidate as it was built: DOS shows a found file by the name it was
// looked up under, whatever its spelling on disk.
std::string findExistingFile(const std::string& path) {
    return pathKind(path) == PathKind::RegularFile ? path : "";
}

FileIdentity identityOfPath(const std::string& path) {
    // Directories open only with backup semantics.
    HANDLE handle = CreateFileW(wideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    FileIdentity identity = dataFileIdentity(DataFile{descriptorOf(handle)});
    CloseHandle(handle);
    return identity;
}

namespace {

std::string systemMessage(DWORD error) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

}  // namespace

SysopFileOpening openSysopFile(const std::string& path) {
    // Shared as the BBS shares its files; a pipe or a device opens without
    // waiting, and is refused below.
    HANDLE handle = CreateFileW(wideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && pathKind(path) == PathKind::Directory) return {{}, "Is a directory"};
        return {{}, systemMessage(error)};
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return {{}, "not a regular file"};
    }
    return {DataFile{descriptorOf(handle)}, ""};
}

namespace {

// Opened for reading and writing, as DOS opened a data file, and closed at
// once: refused when the file is read-only, not the account's to write, or
// held by the BBS without sharing.
int checkAsReadWriteOpen(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    CloseHandle(handle);
    return 0;
}

}  // namespace

DataFileOpening openDataFile(const std::string& path, DataFileAccess access) {
    std::wstring widePath = wideText(path);
    if (access == DataFileAccess::ReadWrite) {
        if (int error = checkAsReadWriteOpen(widePath)) return {{}, dosErrorOfOpen(error)};
    }
    // The BBS may go on reading, writing and even replacing its files while
    // the program reads them.
    HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {{}, lastDosErrorOfOpen()};
    // Windows refuses a write open of a read-only file by itself, but not
    // every file system does (Wine run as root); a device is no data file.
    BY_HANDLE_FILE_INFORMATION information;
    DWORD refused = FILE_ATTRIBUTE_DIRECTORY | (access == DataFileAccess::ReadWrite ? FILE_ATTRIBUTE_READONLY : 0);
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & refused) != 0) {
        CloseHandle(handle);
        return {{}, dos::AccessDenied};
    }
    return {DataFile{descriptorOf(handle)}, 0};
}

std::int64_t dataFileSize(DataFile file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(file.descriptor), &size)) return -1;
    return size.QuadPart;
}

std::int64_t readDataFileAt(DataFile file, std::int64_t position, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        auto offset = static_cast<std::uint64_t>(position) + done;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        auto wanted = static_cast<DWORD>(std::min(buffer.size() - done, ReadChunk));
        DWORD got = 0;
        if (!ReadFile(handleOf(file.descriptor), buffer.data() + done, wanted, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

bool closeDataFile(DataFile file) { return CloseHandle(handleOf(file.descriptor)) != 0; }

FileIdentity dataFileIdentity(DataFile file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(file.descriptor), &information)) return {};
    std::uint64_t index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return {information.dwVolumeSerialNumber, index, true};
}

}  // namespace platform
