// On Windows the DOS rules hold as they are: drive letters, "\" between
// names, ";" between list elements, names without case, the read-only
// attribute. Windows itself matches names without case.
#include <algorithm>

#include "platform/files.h"
#include "platform/system_errors.h"
#include "platform/system_windows.h"

namespace platform {
namespace {

// DOS marks a volume label so; Win32 no longer names the attribute.
constexpr DWORD VolumeLabelAttribute = 0x8;

// ReadFile takes a 32-bit count.
constexpr std::size_t ReadChunk = 1u << 30;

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

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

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
std::string findExistingFile(const std::string& path) { return pathKind(path) == PathKind::RegularFile ? path : ""; }

// Windows matches the name without case itself; a device has a name of its
// own (NUL, COM1), never a data file's.
NotAFile findWhatIsNotAFile(const std::string& path) {
    switch (pathKind(path)) {
        case PathKind::Directory:
            return {NotAFileKind::Directory, resolvePathCaseBlind(path)};
        case PathKind::Other:
            return {NotAFileKind::Other, resolvePathCaseBlind(path)};
        default:
            return {};
    }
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

// A directory is opened with no access at all, which reads nothing in it.
FileIdentity directoryIdentity(const std::string& path) {
    return pathKind(path) == PathKind::Directory ? identityOfPath(path) : FileIdentity{};
}

std::string systemMessage(DWORD error) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

namespace {

FileRefusal refusalOfOpen(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return FileRefusal::Permission;
        case ERROR_WRITE_PROTECT:
            return FileRefusal::ReadOnlyFileSystem;
        default:
            return FileRefusal::Other;
    }
}

FileResult failedToOpen(DWORD error) {
    return failed(dosErrorOfOpen(static_cast<int>(error)), systemMessage(error), refusalOfOpen(error));
}

FileResult notAFile(const char* reason) { return failed(dos::AccessDenied, reason, FileRefusal::NotAFile); }

// The file opened for reading, opened once more for reading and writing,
// as DOS opened a data file, and closed at once: refused when the file is
// read-only, not the account's to write, or held by the BBS without
// sharing. Asked of the very file that is read, whatever its name stands
// for by now.
FileResult checkAsReadWriteOpen(HANDLE opened) {
    HANDLE handle = ReOpenFile(opened, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (handle == INVALID_HANDLE_VALUE) return failedToOpen(GetLastError());
    CloseHandle(handle);
    return {};
}

// Shared as the BBS shares its files: it may go on reading, writing and even
// replacing them while the program reads them. A pipe or a device opens
// without waiting, and is refused; so is a directory.
FileResult openForReading(const std::string& path, DataFileAccess access, DataFile& file) {
    DWORD refusedAttributes = access == DataFileAccess::ReadWrite ? FILE_ATTRIBUTE_READONLY : 0;
    HANDLE handle =
        CreateFileW(wideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && pathKind(path) == PathKind::Directory) return notAFile("Is a directory");
        return failedToOpen(error);
    }
    BY_HANDLE_FILE_INFORMATION information;
    FileResult result;
    if (GetFileType(handle) != FILE_TYPE_DISK) result = notAFile("not a regular file");
    else if (!GetFileInformationByHandle(handle, &information)) result = failedToOpen(GetLastError());
    else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) result = notAFile("Is a directory");
    else if ((information.dwFileAttributes & refusedAttributes) != 0)
        result = failed(dos::AccessDenied, std::string(ReadOnlyAttribute), FileRefusal::ReadOnlyAttribute);
    else if (access == DataFileAccess::ReadWrite) result = checkAsReadWriteOpen(handle);
    if (!result) {
        CloseHandle(handle);
        return result;
    }
    file = DataFile{descriptorOf(handle)};
    return {};
}

}  // namespace

FileResult openSysopFile(const std::string& path, DataFile& file) {
    return openForReading(path, DataFileAccess::ReadOnly, file);
}

// Windows refuses a write open of a read-only file by itself, but not every
// file system does (Wine run as root): the attribute is refused as well.
FileResult openDataFile(const std::string& path, DataFileAccess access, DataFile& file) {
    return openForReading(path, access, file);
}

FileResult dataFileSize(DataFile file, std::int64_t& size) {
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(handleOf(file.descriptor), &bytes))
        return failed(dos::ReadPastEnd, systemMessage(GetLastError()));
    size = bytes.QuadPart;
    return {};
}

FileResult readDataFileAt(DataFile file, std::int64_t position, std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        auto offset = static_cast<std::uint64_t>(position) + got;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        auto wanted = static_cast<DWORD>(std::min(buffer.size() - got, ReadChunk));
        DWORD read = 0;
        if (!ReadFile(handleOf(file.descriptor), buffer.data() + got, wanted, &read, &at)) {
            DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            return failed(dos::ReadPastEnd, systemMessage(error));
        }
        if (read == 0) break;
        got += read;
    }
    return {};
}

FileResult closeDataFile(DataFile file) {
    if (!CloseHandle(handleOf(file.descriptor))) return failed(dos::DiskWriteError, systemMessage(GetLastError()));
    return {};
}

FileIdentity dataFileIdentity(DataFile file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(file.descriptor), &information)) return {};
    std::uint64_t index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return {information.dwVolumeSerialNumber, index, true};
}

FileStamp dataFileStamp(DataFile file) {
    FILE_BASIC_INFO times;
    LARGE_INTEGER bytes;
    HANDLE handle = handleOf(file.descriptor);
    FileStamp stamp;
    stamp.identity = dataFileIdentity(file);
    if (!stamp.identity.known || !GetFileSizeEx(handle, &bytes) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        return {};
    stamp.size = bytes.QuadPart;
    stamp.written = times.LastWriteTime.QuadPart;
    stamp.changed = times.ChangeTime.QuadPart;
    stamp.known = true;
    return stamp;
}

}  // namespace platform
