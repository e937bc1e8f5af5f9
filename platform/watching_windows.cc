/*
 * Watches directories for changes, waits for a request to end and runs this program again, all on
 * Win32 calls. watchDirectories keeps an overlapped read open on each directory it could open;
 * waitForChanges sleeps on the events of those reads together with the wake event, turns finished
 * reads into a Wakening and issues them again. Windows calls the console handler on a thread of
 * its own, which sets endAsked and signals wakeEvent, so takeEndRequests has to run before the
 * waits. runProgramAgain starts the same executable with other arguments, captures its output
 * through two pipes if asked, and waits for its exit code.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/process.h"
#include "platform/system_windows.h"
#include "platform/watching.h"

namespace platform {
namespace {

// Set on the console handler's thread and read on others, so both sides use Interlocked calls.
volatile LONG endAsked = 0;
HANDLE wakeEvent = nullptr;

// A directory whose notices are asked for: ReadDirectoryChangesW answers
// into the buffer when a name in it changes, and signals the event.
struct DirectoryNotices {
    WatchedDirectory asked;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The system writes into this and the buffer while a read is open, so the struct must not
    // move: it is made with new and held by pointer.
    OVERLAPPED pending{};
    // ReadDirectoryChangesW requires a buffer aligned to DWORD.
    alignas(DWORD) char buffer[16 * 1024];
};

struct Notices {
    // The list as last asked for, directories that could not be opened included; the next list is
    // compared with it.
    std::vector<WatchedDirectory> asked;
    std::vector<DirectoryNotices*> watched;
    bool stale = false;  // a directory could not be watched: asked again
};

Notices& notices() {
    static Notices all;
    return all;
}

void askForEnd() {
    // The flag is set before the event, so a thread that the event wakes already finds
    // endRequested true.
    InterlockedExchange(&endAsked, 1);
    if (wakeEvent != nullptr) SetEvent(wakeEvent);
}

// Ctrl-C and Ctrl-Break reach every program on the console, a refresh under
// way as well, which answers them as a break. When the console closes the
// process has a few seconds: the watch ends when the refresh has, and the
// system ends this thread with it.
BOOL WINAPI answerEndEvent(DWORD event) {
    bool userBreak = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (userBreak) noteBreakThread();
    askForEnd();
    // TRUE marks the event as handled; otherwise the default handler would end the process at
    // once.
    if (userBreak) return TRUE;
    // Once a handler returns from a close event the system ends the process, so this thread sleeps
    // to leave the refresh its time.
    Sleep(INFINITE);
    return TRUE;
}

constexpr DWORD ChangesNoticed = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// Issues one read and returns whether it was accepted; the answer comes later through the event.
// The event is manual-reset, so the signal of the last answer is cleared first. FALSE leaves
// subdirectories out.
bool askForNotices(DirectoryNotices& watched) {
    ResetEvent(watched.pending.hEvent);
    return ReadDirectoryChangesW(watched.handle, watched.buffer, sizeof watched.buffer, FALSE, ChangesNoticed, nullptr,
                                 &watched.pending, nullptr) != 0;
}

void stopWatching(DirectoryNotices* watched) {
    CancelIo(watched->handle);
    CloseHandle(watched->handle);
    CloseHandle(watched->pending.hEvent);
    delete watched;
}

DirectoryNotices* startWatching(const WatchedDirectory& directory) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return nullptr;
    // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS, and FILE_FLAG_OVERLAPPED lets the
    // read return before anything has changed. Sharing everything lets other programs go on
    // writing, renaming and deleting.
    HANDLE handle = CreateFileW(wideText(directory.directory).c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        CloseHandle(event);
        return nullptr;
    }
    auto* watched = new DirectoryNotices;
    watched->asked = directory;
    watched->handle = handle;
    watched->pending.hEvent = event;
    // The struct holds both handles by now, so stopWatching releases them along with it.
    if (!askForNotices(*watched)) {
        stopWatching(watched);
        return nullptr;
    }
    return watched;
}

// Names on Windows's file systems are one file whatever their case.
bool namesAWatchedFile(const DirectoryNotices& watched, const std::string& name) {
    for (const std::string& each : watched.asked.names)
        if (equalIgnoringAsciiCase(each, name)) return true;
    return false;
}

// The names a directory's answer holds; an empty answer means the system
// dropped notices.
void takeAnswer(DirectoryNotices& watched, Wakening& wakening) {
    DWORD got = 0;
    if (!GetOverlappedResult(watched.handle, &watched.pending, &got, FALSE) || got == 0) {
        wakening.noticesLost = true;
    } else {
        // Entries are chained: NextEntryOffset counts from the start of the current entry, and 0
        // marks the last one.
        for (DWORD at = 0;;) {
            FILE_NOTIFY_INFORMATION entry;
            std::memcpy(&entry, watched.buffer + at, sizeof entry);
            // FileNameLength counts bytes and the name has no terminator: 18 bytes make 9
            // characters, as in USERS.DAT.
            std::wstring name(entry.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), watched.buffer + at + offsetof(FILE_NOTIFY_INFORMATION, FileName),
                        entry.FileNameLength);
            if (namesAWatchedFile(watched, narrowText(name))) wakening.watchedFileNamed = true;
            else wakening.otherFileNamed = true;
            if (entry.NextEntryOffset == 0) break;
            at += entry.NextEntryOffset;
        }
    }
    // A read answers once, so it is issued again after each answer. If that fails, stale makes the
    // next watchDirectories open every directory anew.
    if (!askForNotices(watched)) notices().stale = true;
}

// A Windows command line that the C runtime splits back into the same words.
std::wstring quotedWord(const std::wstring& word) {
    // An empty word needs its quotes, or it would vanish from the command line.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: there a run of n becomes 2n + 1, so
        // one backslash and a quote become three and the quote. Before another character the run
        // stays as it was.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so a run at the end is doubled: a word ending in one backslash
    // gets two, and the quote still closes it.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring commandLineOf(const std::vector<std::string>& arguments) {
    std::wstring line = quotedWord(wideText(programNameAtStart()));
    for (const std::string& argument : arguments) line += L" " + quotedWord(wideText(argument));
    return line;
}

std::wstring pathOfThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length is a whole path. The buffer doubles until then: 260, 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Nulling the handle lets closePipes run after some ends were closed one by one.
void closeHandle(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

// Reads until every write end of the pipe is closed, so the caller must close its own copy of the
// writer first or this never returns.
std::string readToEnd(HANDLE& pipe) {
    std::string text;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0) text.append(block, got);
    closeHandle(pipe);
    return text;
}

bool inheritablePipe(HANDLE& reader, HANDLE& writer) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(&reader, &writer, &inherited, 64 * 1024)) return false;
    // Both ends are made inheritable; the reader is taken back so that the new process gets the
    // writer alone.
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// The two pipes of a captured run; a handle not made is null.
struct RunPipes {
    HANDLE outputReader = nullptr;
    HANDLE outputWriter = nullptr;
    HANDLE errorReader = nullptr;
    HANDLE errorWriter = nullptr;
};

bool makePipes(RunPipes& pipes) {
    return inheritablePipe(pipes.outputReader, pipes.outputWriter) &&
           inheritablePipe(pipes.errorReader, pipes.errorWriter);
}

void closePipes(RunPipes& pipes) {
    for (HANDLE* handle : {&pipes.outputReader, &pipes.outputWriter, &pipes.errorReader, &pipes.errorWriter})
        closeHandle(*handle);
}

void takeProblem(const std::string& what, DWORD error, ChildRun& run) {
    run.ending = ChildEnding::NotStarted;
    run.problem = what + ": " + systemMessage(error);
}

}  // namespace

void takeEndRequests() {
    // Made before the handler is registered, so that the first event already finds it. It is
    // auto-reset: one wait uses up the signal, while endAsked stays set.
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(answerEndEvent, TRUE);
}

// Exchanging 0 for 0 changes nothing; it serves as an atomic read.
bool endRequested() { return InterlockedCompareExchange(&endAsked, 0, 0) != 0; }

// An unchanged list keeps its open reads, so changes between two waits are still reported.
// Otherwise all are closed and started again. False means that no directory could be watched; if
// only some failed, the others are watched and stale brings a new attempt at the next call.
bool watchDirectories(const std::vector<WatchedDirectory>& directories) {
    Notices& all = notices();
    if (!all.stale && all.asked == directories) return true;
    for (DirectoryNotices* watched : all.watched) stopWatching(watched);
    all.watched.clear();
    all.asked = directories;
    all.stale = false;
    for (const WatchedDirectory& directory : directories) {
        if (DirectoryNotices* watched = startWatching(directory)) all.watched.push_back(watched);
        else all.stale = true;
    }
    return !all.watched.empty();
}

void waitForEnd(int milliseconds) {
    // An earlier wait may have used up the event's signal, so the flag is asked first.
    if (endRequested()) return;
    if (wakeEvent != nullptr) WaitForSingleObject(wakeEvent, static_cast<DWORD>(milliseconds));
    else Sleep(static_cast<DWORD>(milliseconds));
}

Wakening waitForChanges(int milliseconds) {
    Notices& all = notices();
    Wakening wakening;
    std::vector<HANDLE> waits = {wakeEvent};
    for (DirectoryNotices* watched : all.watched) waits.push_back(watched->pending.hEvent);
    if (!endRequested() && waits.size() <= MAXIMUM_WAIT_OBJECTS)
        WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, static_cast<DWORD>(milliseconds));
    // The wait above names one event at most, though several directories may have answered, so
    // each is tested without waiting. Their events are manual-reset and still signalled here.
    for (DirectoryNotices* watched : all.watched)
        if (WaitForSingleObject(watched->pending.hEvent, 0) == WAIT_OBJECT_0) takeAnswer(*watched, wakening);
    return wakening;
}

// Read through a handle that asks for the attributes alone, which no BBS's
// sharing mode refuses.
FileState fileStateOf(const std::string& path) {
    FileState state;
    HANDLE handle = CreateFileW(wideText(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A file that cannot be opened gives the default state, just as a missing one does.
    if (handle == INVALID_HANDLE_VALUE) return state;
    FileStamp stamp = dataFileStamp(DataFile{descriptorOf(handle)});
    CloseHandle(handle);
    state.exists = true;
    state.identity = stamp.identity;
    state.size = stamp.size;
    // FILETIME counts 100-nanosecond steps.
    state.writtenNanoseconds = stamp.written * 100;
    state.changedNanoseconds = stamp.changed * 100;
    return state;
}

// Counts from the system's start, so setting the clock does not move it; it advances in steps of
// some 10 to 16 milliseconds.
std::int64_t steadyMilliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

std::string localDateAndTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

// CreateProcessW says at once when the program cannot start: no new process
// speaks for it.
ChildRun runProgramAgain(std::string_view, const std::vector<std::string>& arguments, ChildOutput output) {
    ChildRun run;
    RunPipes pipes;
    if (output == ChildOutput::Captured && !makePipes(pipes)) {
        DWORD error = GetLastError();
        closePipes(pipes);
        takeProblem("cannot make a pipe", error, run);
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // This flag replaces all three standard handles at once, so those not captured are passed on
    // explicitly.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    bool captured = output == ChildOutput::Captured;
    startup.hStdOutput = captured ? pipes.outputWriter : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = captured ? pipes.errorWriter : GetStdHandle(STD_ERROR_HANDLE);
    std::wstring program = pathOfThisProgram();
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring line = commandLineOf(arguments);
    PROCESS_INFORMATION started{};
    BOOL created =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    // Taken before the handles are closed, since those calls can change the last error.
    DWORD error = GetLastError();
    closeHandle(pipes.outputWriter);
    closeHandle(pipes.errorWriter);
    if (!created) {
        closePipes(pipes);
        takeProblem("cannot start a process", error, run);
        return run;
    }
    if (captured) {
        // The run writes its console to standard error, and at most a line
        // to standard output after it: the pipe holds that line meanwhile.
        run.standardError = readToEnd(pipes.errorReader);
        run.standardOutput = readToEnd(pipes.outputReader);
    }
    // Until the process has ended, GetExitCodeProcess would give STILL_ACTIVE instead of its exit
    // code.
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(started.hProcess, &exitCode);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    run.exitCode = exitCode;
    return run;
}

}  // namespace platform
