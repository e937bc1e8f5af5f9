#include <algorithm>

#include "platform/process.h"
#include "platform/system_windows.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

volatile LONG userBreak = 0;
volatile LONG consoleEvent = -1;
volatile LONG stopsAnswered = 1;

// The threads the system started here to answer Ctrl-C and Ctrl-Break, each
// noted before its handler says anything; more than this many presses
// before the end are not waited for.
constexpr LONG MostBreakThreads = 16;
HANDLE breakThreads[MostBreakThreads];
volatile LONG breakThreadsNoted = 0;
// A break's thread ends a moment after its handler returns.
constexpr DWORD BreakThreadPatienceMilliseconds = 2000;

struct StandardError {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool isConsole = false;
    bool takesTerminalSequences = false;
    DWORD originalMode = 0;
};
StandardError standardError;

// The console is closing, the user logs off, or Windows shuts down: the
// system ends the process once this handler returns, or a few seconds
// later. The run answers the stop at its next step and ends itself
// meanwhile; one that has begun its commit completes it first.
BOOL WINAPI answerControlEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        noteBreakThread();
        InterlockedExchange(&userBreak, 1);
        return TRUE;
    }
    InterlockedCompareExchange(&consoleEvent, static_cast<LONG>(event), -1);
    Sleep(INFINITE);
    return TRUE;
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

// The process ends only once every break's thread has: a thread that the
// exit ends half-way through its own end can leave a lock of the C library
// beneath held (under Wine, the loader's lock of glibc), and the exit then
// waits on it until the process is killed.
void waitForBreakThreads() {
    LONG noted = std::min(InterlockedCompareExchange(&breakThreadsNoted, 0, 0), MostBreakThreads);
    for (LONG each = 0; each < noted; ++each)
        if (breakThreads[each] != nullptr) WaitForSingleObject(breakThreads[each], BreakThreadPatienceMilliseconds);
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

void noteBreakThread() {
    LONG slot = InterlockedIncrement(&breakThreadsNoted) - 1;
    if (slot >= MostBreakThreads) return;
    HANDLE thread = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0))
        InterlockedExchangePointer(&breakThreads[slot], thread);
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

void sleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

PendingStop pendingStop() {
    if (stopsAnswered == 0) return {};
    if (userBreak != 0) return {true, true, CTRL_C_EVENT};
    if (consoleEvent >= 0) return {true, false, static_cast<int>(consoleEvent)};
    return {};
}

bool stopPending() { return pendingStop().pending; }

void stopAnsweringStops() { InterlockedExchange(&stopsAnswered, 0); }

std::string stopDescription(const PendingStop& stop) {
    switch (stop.code) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return "Ctrl-C";
        case CTRL_LOGOFF_EVENT:
            return "the user logging off";
        case CTRL_SHUTDOWN_EVENT:
            return "Windows shutting down";
        default:
            return "the console closing";
    }
}

void exitProcess(int exitCode, std::string_view standardOutputLine, std::string_view standardErrorLine) {
    removeUnfinishedTemporaryFiles();
    restoreStandardError();
    writeStandardOutput(standardOutputLine);
    writeStandardError(standardErrorLine);
    waitForBreakThreads();
    ExitProcess(static_cast<UINT>(exitCode));
}

// The exit code of a process that the console's event ended.
void exitProcessByStop(const PendingStop&, std::string_view standardErrorLine) {
    exitProcess(static_cast<int>(STATUS_CONTROL_C_EXIT), {}, standardErrorLine);
}

}  // namespace platform
