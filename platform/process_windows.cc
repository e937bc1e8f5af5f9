#include "platform/process.h"
#include "platform/system_windows.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

volatile LONG breakPending = 0;
volatile LONG breaksAnswered = 1;

struct StandardError {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool isConsole = false;
    bool takesTerminalSequences = false;
    DWORD originalMode = 0;
};
StandardError standardError;

BOOL WINAPI answerControlEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&breakPending, 1);
        return TRUE;
    }
    // The console is closing, or the user logs off, or Windows shuts down:
    // the process ends after this, and its unfinished bulletin with it.
    deleteUnfinishedTemporaryNames();
    return FALSE;
}

// A console that understands the terminal sequences (Windows 10 and later)
// gets the terminal form; an older one gets the log form.
void setUpStandardError() {
    standardError.handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(standardError.handle, &mode)) return;
    standardError.isConsole = true;
    standardError.originalMode = mode;
    standardError.takesTerminalSequences =
        SetConsoleMode(standardError.handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void restoreStandardError() {
    if (standardError.takesTerminalSequences) SetConsoleMode(standardError.handle, standardError.originalMode);
}

// The console takes UTF-16, whatever its code page is set to.
void writeConsole(HANDLE handle, std::string_view utf8) {
    if (utf8.empty()) return;
    int size = static_cast<int>(utf8.size());
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    std::wstring_view rest = text;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0)
            return;
        rest.remove_prefix(written);
    }
}

}  // namespace

bool writeAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        auto wanted = static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), wanted, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

void startProcess() {
    // A drive without a disk on PATH fails the lookup there instead of
    // waiting for someone to answer a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(answerControlEvent, TRUE);
    setUpStandardError();
}

// Windows matches the names of environment variables without case.
std::string environmentValue(std::string_view name) {
    std::wstring wideName = wideText(name);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return "";
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length >= size) return "";
    value.resize(length);
    return narrowText(value);
}

// The current drive and its current directory: C:\BBS, or C:\ at the root.
std::string currentDirectory() {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(size, L'\0');
    DWORD length = GetCurrentDirectoryW(size, directory.data());
    if (length == 0 || length >= size) return ".";
    directory.resize(length);
    return narrowText(directory);
}

// Standard output is a terminal to bulletin-view alone: its console, asked
// once, must take the sequences as the console of standard error does.
bool isTerminal(StandardStream stream) {
    if (stream == StandardStream::Error) return standardError.takesTerminalSequences;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) &&
           SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void writeStandardError(std::string_view bytes) {
    if (standardError.isConsole) writeConsole(standardError.handle, bytes);
    else (void)writeAll(standardError.handle, bytes);
}

void writeStandardOutput(std::string_view bytes) { (void)writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

// The console's control handler only notes a break while the bulletins take
// their places: there is nothing to hold.
void holdSignals() {}
void releaseSignals() {}

void sleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

bool userBreakPending() { return breakPending != 0 && breaksAnswered != 0; }

void stopAnsweringUserBreaks() { InterlockedExchange(&breaksAnswered, 0); }

void exitProcess(int exitCode, std::string_view standardOutputLine, std::string_view standardErrorLine) {
    removeUnfinishedTemporaryFiles();
    restoreStandardError();
    writeStandardOutput(standardOutputLine);
    writeStandardError(standardErrorLine);
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace platform
