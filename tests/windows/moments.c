/* Runs a program and does to it, at moments of its run, what a BBS, a
   closing console or the task manager does, so that the tests can judge
   how the run ends. The steps are taken in order; then this program waits
   for the program and ends with its exit code, or with 125 when a step
   could not be taken.

   moments.exe STEP... -- PROGRAM ARGUMENT...

   hold FILE      FILE opened for reading and sharing everything, as a BBS
                  that shows it to a caller and lets it be replaced
   lock FILE      the same, sharing reading and writing only: it cannot be
                  replaced meanwhile
   release FILE   FILE held no longer (else until the end)
   run            the program started, with this program's standard handles
   names N        waits until N names of the temporary pattern (.bulletin.*)
                  are in the current directory
   replaced FILE  waits until FILE names another file than when this
                  program started
   event N        the console's event N (0 Ctrl-C, 1 Ctrl-Break, 2 the
                  console closed, 5 a logoff, 6 a shutdown) sent as Windows
                  sends it: a thread started in the program at CtrlRoutine;
                  the next step waits until a break's handler has answered
   meanwhile LINE another program run to its end meanwhile, LINE its
                  command line with commas between the words, its output
                  thrown away; one that ends with another exit code than 0
                  is a step not taken
   kill           the program terminated from outside */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#define MOST_FILES 16
#define STEP_PATIENCE_MS 60000

struct File {
    const wchar_t* name;
    HANDLE held;
    BY_HANDLE_FILE_INFORMATION atStart;
};
static struct File files[MOST_FILES];
static int fileCount;
static PROCESS_INFORMATION program;

static void giveUp(const wchar_t* what, const wchar_t* name) {
    fwprintf(stderr, L"moments: %ls %ls\n", what, name);
    if (program.hProcess != NULL) TerminateProcess(program.hProcess, 125);
    ExitProcess(125);
}

static struct File* fileNamed(const wchar_t* name) {
    for (int i = 0; i < fileCount; ++i)
        if (wcscmp(files[i].name, name) == 0) return &files[i];
    if (fileCount == MOST_FILES) giveUp(L"too many files:", name);
    files[fileCount].name = name;
    files[fileCount].held = INVALID_HANDLE_VALUE;
    return &files[fileCount++];
}

static BOOL identityOf(const wchar_t* name, BY_HANDLE_FILE_INFORMATION* information) {
    HANDLE handle = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE) return FALSE;
    BOOL known = GetFileInformationByHandle(handle, information);
    CloseHandle(handle);
    return known;
}

static BOOL sameFile(const BY_HANDLE_FILE_INFORMATION* a, const BY_HANDLE_FILE_INFORMATION* b) {
    return a->dwVolumeSerialNumber == b->dwVolumeSerialNumber && a->nFileIndexHigh == b->nFileIndexHigh &&
           a->nFileIndexLow == b->nFileIndexLow;
}

static void hold(const wchar_t* name, DWORD sharing) {
    struct File* file = fileNamed(name);
    file->held = CreateFileW(name, GENERIC_READ, sharing, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file->held == INVALID_HANDLE_VALUE) giveUp(L"cannot hold", name);
}

static BOOL enoughTemporaryNames(const wchar_t* wanted) {
    WIN32_FIND_DATAW entry;
    int count = 0;
    HANDLE listing = FindFirstFileW(L".bulletin.*", &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        for (count = 1; FindNextFileW(listing, &entry);) ++count;
        FindClose(listing);
    }
    return count >= _wtoi(wanted);
}

static BOOL replaced(const wchar_t* name) {
    struct File* file = fileNamed(name);
    BY_HANDLE_FILE_INFORMATION now;
    return identityOf(file->name, &now) && !sameFile(&now, &file->atStart);
}

/* A moment waited for while the program runs. */
static void waitUntil(BOOL (*moment)(const wchar_t*), const wchar_t* value, const wchar_t* what) {
    for (DWORD waited = 0; !moment(value); waited += 5) {
        if (program.hProcess == NULL || WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0 ||
            waited >= STEP_PATIENCE_MS)
            giveUp(what, value);
        Sleep(5);
    }
}

static void startProcess(wchar_t* line, HANDLE output, PROCESS_INFORMATION* started) {
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output != NULL ? output : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = output != NULL ? output : GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, started)) giveUp(L"cannot run", line);
}

static void start(wchar_t** words) {
    static wchar_t line[32768];
    line[0] = L'\0';
    for (; *words != NULL; ++words) {
        if (line[0] != L'\0') wcscat(line, L" ");
        BOOL quoted = wcschr(*words, L' ') != NULL;
        if (quoted) wcscat(line, L"\"");
        wcscat(line, *words);
        if (quoted) wcscat(line, L"\"");
    }
    startProcess(line, NULL, &program);
}

static void runMeanwhile(const wchar_t* words) {
    static wchar_t line[32768];
    wcsncpy(line, words, 32767);
    for (wchar_t* comma = wcschr(line, L','); comma != NULL; comma = wcschr(comma, L',')) *comma = L' ';
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE nowhere =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, NULL);
    PROCESS_INFORMATION other;
    startProcess(line, nowhere, &other);
    WaitForSingleObject(other.hProcess, INFINITE);
    DWORD exitCode = 125;
    GetExitCodeProcess(other.hProcess, &exitCode);
    CloseHandle(other.hThread);
    CloseHandle(other.hProcess);
    CloseHandle(nowhere);
    if (exitCode != 0) giveUp(L"the program run meanwhile failed:", words);
}

/* A break's thread ends once the programs' handler has noted it. The
   thread of another event notes it and then sleeps, as the handler does: a
   moment is left for it to run. */
static void sendEvent(const wchar_t* number) {
    LPTHREAD_START_ROUTINE ctrlRoutine =
        (LPTHREAD_START_ROUTINE)(void (*)(void))GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
    if (ctrlRoutine == NULL || program.hProcess == NULL) giveUp(L"cannot send the event", number);
    DWORD_PTR event = (DWORD_PTR)_wtoi(number);
    HANDLE thread = CreateRemoteThread(program.hProcess, NULL, 0, ctrlRoutine, (void*)event, 0, NULL);
    if (thread == NULL) giveUp(L"cannot send the event", number);
    BOOL userBreak = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (WaitForSingleObject(thread, userBreak ? STEP_PATIENCE_MS : 300) == WAIT_TIMEOUT && userBreak)
        giveUp(L"the break was not answered:", number);
    CloseHandle(thread);
}

int wmain(int argc, wchar_t** argv) {
    int end = 1;
    while (end < argc && wcscmp(argv[end], L"--") != 0) ++end;
    if (end + 1 >= argc) giveUp(L"usage:", L"moments.exe STEP... -- PROGRAM ARGUMENT...");
    for (int i = 1; i + 1 < end; ++i)
        if (wcscmp(argv[i], L"replaced") == 0) {
            struct File* file = fileNamed(argv[i + 1]);
            if (!identityOf(file->name, &file->atStart)) giveUp(L"no file", file->name);
        }
    for (int i = 1; i < end; ++i) {
        const wchar_t* step = argv[i];
        const wchar_t* value = i + 1 < end ? argv[i + 1] : L"";
        if (wcscmp(step, L"run") == 0) {
            start(argv + end + 1);
            continue;
        }
        if (wcscmp(step, L"kill") == 0) {
            TerminateProcess(program.hProcess, 1);
            WaitForSingleObject(program.hProcess, INFINITE);
            continue;
        }
        ++i;
        if (wcscmp(step, L"hold") == 0) {
            hold(value, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        } else if (wcscmp(step, L"lock") == 0) {
            hold(value, FILE_SHARE_READ | FILE_SHARE_WRITE);
        } else if (wcscmp(step, L"release") == 0) {
            struct File* file = fileNamed(value);
            CloseHandle(file->held);
            file->held = INVALID_HANDLE_VALUE;
        } else if (wcscmp(step, L"names") == 0) {
            waitUntil(enoughTemporaryNames, value, L"the program ended before its temporary names were");
        } else if (wcscmp(step, L"replaced") == 0) {
            waitUntil(replaced, value, L"the program ended before it replaced");
        } else if (wcscmp(step, L"event") == 0) {
            sendEvent(value);
        } else if (wcscmp(step, L"meanwhile") == 0) {
            runMeanwhile(value);
        } else {
            giveUp(L"no such step:", step);
        }
    }
    if (program.hProcess == NULL) giveUp(L"no program was run", L"");
    WaitForSingleObject(program.hProcess, INFINITE);
    DWORD exitCode = 125;
    GetExitCodeProcess(program.hProcess, &exitCode);
    for (int i = 0; i < fileCount; ++i)
        if (files[i].held != INVALID_HANDLE_VALUE) CloseHandle(files[i].held);
    return (int)exitCode;
}
