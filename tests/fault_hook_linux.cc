// A library preloaded into the programs by the tests (LD_PRELOAD) so that a
// fault happens at one exact moment of a run: a signal as the bulletin is
// renamed, LASTCALL.DAT removed just after the walk opened it, a failed
// fsync. Timers cannot hit such moments; a call the program makes can.
//
// It is built without 64-bit offsets and times, so that it sees every entry
// point of a call as the C library names them on 32-bit and 64-bit systems
// alike (pread and pread64; fcntl, fcntl64 and, with 64-bit times on a
// 32-bit system, __fcntl_time64), and wraps each.
//
// BULLETINS_FAULTS holds faults separated by ";", each
//
//   EVENT:NAME:COUNT:ACTION[:ARGUMENT...]
//
// EVENT   open    before an open of a path       opened  after a successful open
//         read    before a read of a file        write   before a write to a file
//                                                        (write or pwrite)
//         fsync   before an fsync                close   before a close
//         rename  before a rename onto a path    link    before a link onto a path
//         truncate before an ftruncate           lock    before a record lock is set
//         exchange before a rename that exchanges two names or refuses to
//                 replace one (renameat2), and then its rename event
//         readlink before a link's text is read
//         notices before a watch asks for notices of changed files (inotify);
//                 its NAME is "inotify"
//         pipe    before a pipe is made; its NAME is "pipe"
//         fork    before a process is started; its NAME is "fork"
//         unlink  before a name is removed
//         allocate before room is taken for a file (fallocate)
//         flock   before a whole-file lock is taken or given back (flock)
//         exec    before a process starts a program (execv), in that
//                 process, which counts from where its parent had counted
// NAME    a pattern (fnmatch, without case) for the last name of the path;
//         for a file's events the path it has now (/proc/self/fd), so that
//         an unnamed temporary file is "#*" and "*" is any file. Standard
//         input, output and error are never counted.
// COUNT   the fault happens at the COUNTth matching event, once; +COUNT
//         counts only the events after the list's first fault happened
//         ("read:*:+1:mark:FILE": FILE made if anything is read after it).
// ACTION  signal:N            send signal N to the program, as another
//                             program would
//         fail:ERRNO          the call fails with that errno (a number)
//         unlink:PATH         remove PATH
//         chmod:MODE:PATH     MODE in octal
//         rename:FROM:TO      put FROM in the place of TO
//         exchange:A:B        swap the names A and B at once, as another
//                             account's renameat2 would
//         mkdir:PATH          make the directory PATH
//         symlink:TEXT:PATH   make a link PATH that holds TEXT
//         truncate:SIZE:PATH  cut PATH to SIZE bytes
//         scribble:NAME       try to write into every open file whose last
//                             name matches NAME, as a stray write would
//         mark:FILE           create FILE, and go on
//         pause:FILE          create FILE and wait until someone removes it,
//                             so that a test can act at this very moment
//         crash               fault on a bad address, as a bug would
//         fill:PATH           write PATH until its disk is full, as another
//                             program on the disk might
//
// BULLETINS_FAULT_TRACE names a file to which every event is appended as it
// comes, a line "EVENT NAME" each, and a line "fault" after the line of an
// event at which a fault happened: a test reads from it which events a run
// has, and which came after a fault.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

enum class Event {
    Open,
    Opened,
    Read,
    Write,
    Fsync,
    Close,
    Rename,
    Link,
    Truncate,
    Lock,
    Exchange,
    Readlink,
    Notices,
    Pipe,
    Fork,
    Unlink,
    Allocate,
    Flock,
    Exec
};

struct Fault {
    Event event;
    std::string pattern;
    int count = 0;
    bool afterTheFirst = false;  // +COUNT
    int seen = 0;
    bool happened = false;
    std::vector<std::string> action;  // the action's name and its arguments
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool eventNamed(const std::string& name, Event& event) {
    static const std::pair<const char*, Event> names[] = {
        {"open", Event::Open},       {"opened", Event::Opened},     {"read", Event::Read},
        {"write", Event::Write},     {"fsync", Event::Fsync},       {"close", Event::Close},
        {"rename", Event::Rename},   {"link", Event::Link},         {"truncate", Event::Truncate},
        {"lock", Event::Lock},       {"exchange", Event::Exchange}, {"readlink", Event::Readlink},
        {"notices", Event::Notices}, {"pipe", Event::Pipe},         {"fork", Event::Fork},
        {"unlink", Event::Unlink},   {"allocate", Event::Allocate}, {"flock", Event::Flock},
        {"exec", Event::Exec}};
    for (const auto& [text, value] : names)
        if (name == text) {
            event = value;
            return true;
        }
    return false;
}

std::vector<Fault>& faults() {
    static std::vector<Fault> all = [] {
        std::vector<Fault> parsed;
        const char* setting = std::getenv("BULLETINS_FAULTS");
        if (setting == nullptr || *setting == '\0') return parsed;
        for (const std::string& text : split(setting, ';')) {
            std::vector<std::string> fields = split(text, ':');
            Fault fault;
            if (fields.size() < 4 || !eventNamed(fields[0], fault.event)) {
                std::fprintf(stderr, "fault hook: cannot read \"%s\"\n", text.c_str());
                std::_Exit(121);
            }
            fault.pattern = fields[1];
            fault.afterTheFirst = fields[2].starts_with('+');
            fault.count = std::atoi(fields[2].c_str() + (fault.afterTheFirst ? 1 : 0));
            fault.action.assign(fields.begin() + 3, fields.end());
            parsed.push_back(fault);
        }
        return parsed;
    }();
    return all;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const char* eventName(Event event) {
    static const char* const names[] = {"open", "opened",   "read",     "write",    "fsync",    "close",   "rename",
                                        "link", "truncate", "lock",     "exchange", "readlink", "notices", "pipe",
                                        "fork", "unlink",   "allocate", "flock",    "exec"};
    return names[static_cast<int>(event)];
}

// The trace's descriptor, opened with the real call at the first event.
int traceDescriptor() {
    static int descriptor = [] {
        const char* path = std::getenv("BULLETINS_FAULT_TRACE");
        if (path == nullptr || *path == '\0') return -1;
        return next<int (*)(int, const char*, int, ...)>("openat")(AT_FDCWD, path,
                                                                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return descriptor;
}

void trace(const std::string& line) {
    int descriptor = traceDescriptor();
    if (descriptor < 0) return;
    std::string text = line + "\n";
    (void)!next<ssize_t (*)(int, const void*, size_t)>("write")(descriptor, text.data(), text.size());
}

std::string lastName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathOfDescriptor(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    ssize_t length = next<ssize_t (*)(const char*, char*, size_t)>("readlink")(link, target, sizeof target - 1);
    if (length < 0) return "";
    return std::string(target, static_cast<std::size_t>(length));
}

void scribbleInto(const std::string& pattern) {
    for (int descriptor = STDERR_FILENO + 1; descriptor < 1024; ++descriptor) {
        std::string name = lastName(pathOfDescriptor(descriptor));
        if (!name.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            (void)!next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(descriptor, "scribbled", 9, 0);
    }
}

// Made with the real calls, which count as no event.
void createMarker(const std::string& path) {
    int descriptor = next<int (*)(int, const char*, int, ...)>("openat")(AT_FDCWD, path.c_str(),
                                                                         O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (descriptor >= 0) next<int (*)(int)>("close")(descriptor);
}

void pauseUntilRemoved(const std::string& path) {
    createMarker(path);
    struct timespec moment = {0, 1000000};
    while (access(path.c_str(), F_OK) == 0) nanosleep(&moment, nullptr);
}

// The system call itself, which counts as no event.
void exchangeNames(const std::string& a, const std::string& b) {
    constexpr unsigned Exchange = 2;  // RENAME_EXCHANGE
    syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), Exchange);
}

// Queued with sigqueue, the signal reaches the program as one another
// program sent (SI_QUEUE): a plain kill of its own would read as the
// system's answer to one of its own writes, for SIGPIPE and SIGXFSZ.
void sendSignal(int signalNumber) {
    union sigval nothing {};
    sigqueue(getpid(), signalNumber, nothing);
}

void fillDisk(const std::string& path) {
    int descriptor = next<int (*)(int, const char*, int, ...)>("openat")(
        AT_FDCWD, path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    static const char block[4096] = {};
    while (next<ssize_t (*)(int, const void*, size_t)>("write")(descriptor, block, sizeof block) > 0) {}
    next<int (*)(int)>("close")(descriptor);
}

// A write through a null pointer: the system's own SIGSEGV for a fault,
// as a bug of the program would raise it.
void crash() {
    volatile int* nowhere = nullptr;
    *nowhere = 0;
}

// Carries out the action of a fault; returns the errno the call is to fail
// with, or 0 when the call goes ahead.
int act(const std::vector<std::string>& action) {
    auto argument = [&](std::size_t i) { return i < action.size() ? action[i] : std::string(); };
    const std::string& name = action[0];
    if (name == "signal") sendSignal(std::atoi(argument(1).c_str()));
    else if (name == "fail") return std::atoi(argument(1).c_str());
    else if (name == "unlink") next<int (*)(const char*)>("unlink")(argument(1).c_str());
    else if (name == "chmod")
        chmod(argument(2).c_str(), static_cast<mode_t>(std::strtol(argument(1).c_str(), nullptr, 8)));
    else if (name == "rename")
        next<int (*)(const char*, const char*)>("rename")(argument(1).c_str(), argument(2).c_str());
    else if (name == "exchange") exchangeNames(argument(1), argument(2));
    else if (name == "mkdir") mkdir(argument(1).c_str(), 0755);
    else if (name == "symlink") (void)!symlink(argument(1).c_str(), argument(2).c_str());
    else if (name == "truncate") (void)!truncate(argument(2).c_str(), std::atoll(argument(1).c_str()));
    else if (name == "scribble") scribbleInto(argument(1));
    else if (name == "mark") createMarker(argument(1));
    else if (name == "pause") pauseUntilRemoved(argument(1));
    else if (name == "crash") crash();
    else if (name == "fill") fillDisk(argument(1));
    return 0;
}

// Counts the event for every fault that matches it and acts on those whose
// moment has come. An event counts for +COUNT only when the first fault
// happened at an earlier one.
int happen(Event event, const std::string& path) {
    int error = 0;
    std::string name = lastName(path);
    trace(std::string(eventName(event)) + " " + name);
    std::vector<Fault>& all = faults();
    bool firstHappened = !all.empty() && all.front().happened;
    for (Fault& fault : all) {
        if (fault.event != event || fnmatch(fault.pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        if (fault.afterTheFirst && !firstHappened) continue;
        if (++fault.seen != fault.count) continue;
        fault.happened = true;
        trace("fault");
        if (int failure = act(fault.action)) error = failure;
    }
    return error;
}

int happenOnDescriptor(Event event, int descriptor) {
    if (descriptor <= STDERR_FILENO || (faults().empty() && traceDescriptor() < 0)) return 0;
    if (descriptor == traceDescriptor()) return 0;
    return happen(event, pathOfDescriptor(descriptor));
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int openedAt(const char* real, int directory, const char* path, int flags, mode_t mode) {
    using OpenAt = int (*)(int, const char*, int, ...);
    if (int error = happen(Event::Open, path)) {
        errno = error;
        return -1;
    }
    int descriptor = next<OpenAt>(real)(directory, path, flags, mode);
    if (descriptor >= 0) {
        if (int error = happen(Event::Opened, path)) {
            next<int (*)(int)>("close")(descriptor);
            // A create that fails leaves no file behind.
            if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
                next<int (*)(int, const char*, int)>("unlinkat")(directory, path, 0);
            errno = error;
            return -1;
        }
    }
    return descriptor;
}

bool setsRecordLock(int command) {
#ifdef F_SETLK64
    if (command == F_SETLK64 || command == F_SETLKW64) return true;
#endif
    return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK || command == F_OFD_SETLKW;
}

int lockedFcntl(const char* real, int descriptor, int command, void* argument) {
    bool setsLock = setsRecordLock(command);
    if (setsLock) {
        if (int error = happenOnDescriptor(Event::Lock, descriptor)) {
            errno = error;
            return -1;
        }
    }
    return next<int (*)(int, int, void*)>(real)(descriptor, command, argument);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt("openat64", AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt("openat64", directory, path, flags, mode);
}

int __open_2(const char* path, int flags) { return openedAt("openat", AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openedAt("openat64", AT_FDCWD, path, flags, 0); }

ssize_t read(int descriptor, void* buffer, size_t size) {
    if (int error = happenOnDescriptor(Event::Read, descriptor)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t)>("read")(descriptor, buffer, size);
}

ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
    if (int error = happenOnDescriptor(Event::Read, descriptor)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(descriptor, buffer, size, offset);
}

ssize_t pread64(int descriptor, void* buffer, size_t size, off64_t offset) {
    if (int error = happenOnDescriptor(Event::Read, descriptor)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(descriptor, buffer, size, offset);
}

ssize_t write(int descriptor, const void* buffer, size_t size) {
    if (int error = happenOnDescriptor(Event::Write, descriptor)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, const void*, size_t)>("write")(descriptor, buffer, size);
}

ssize_t pwrite(int descriptor, const void* buffer, size_t size, off_t offset) {
    if (int error = happenOnDescriptor(Event::Write, descriptor)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(descriptor, buffer, size, offset);
}

ssize_t pwrite64(int descriptor, const void* buffer, size_t size, off64_t offset) {
    if (int error = happenOnDescriptor(Event::Write, descriptor)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(descriptor, buffer, size, offset);
}

int fsync(int descriptor) {
    if (int error = happenOnDescriptor(Event::Fsync, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int)>("fsync")(descriptor);
}

int close(int descriptor) {
    if (int error = happenOnDescriptor(Event::Close, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int)>("close")(descriptor);
}

int rename(const char* from, const char* to) {
    if (int error = happen(Event::Rename, to)) {
        errno = error;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (int error = happen(Event::Rename, to)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDirectory, from, toDirectory, to);
}

int ftruncate(int descriptor, off_t length) {
    if (int error = happenOnDescriptor(Event::Truncate, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, off_t)>("ftruncate")(descriptor, length);
}

int ftruncate64(int descriptor, off64_t length) {
    if (int error = happenOnDescriptor(Event::Truncate, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, off64_t)>("ftruncate64")(descriptor, length);
}

int fcntl(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return lockedFcntl("fcntl", descriptor, command, argument);
}

int fcntl64(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return lockedFcntl("fcntl64", descriptor, command, argument);
}

// A 32-bit system's programs built with 64-bit times call this one.
int __fcntl_time64(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return lockedFcntl("__fcntl_time64", descriptor, command, argument);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    if (int error = happen(Event::Link, to)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDirectory, from, toDirectory, to,
                                                                            flags);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    if (int error = happen(Event::Exchange, to)) {
        errno = error;
        return -1;
    }
    if (int error = happen(Event::Rename, to)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDirectory, from, toDirectory,
                                                                                    to, flags);
}

// A link read through a descriptor of its own (an empty name) is named by
// the path it has.
ssize_t readlinkat(int directory, const char* path, char* buffer, size_t size) {
    std::string name = path[0] == '\0' ? pathOfDescriptor(directory) : std::string(path);
    if (int error = happen(Event::Readlink, name)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat")(directory, path, buffer, size);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    if (int error = happen(Event::Readlink, path)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, buffer, size);
}

int pipe(int ends[2]) {
    if (int error = happen(Event::Pipe, "pipe")) {
        errno = error;
        return -1;
    }
    return next<int (*)(int*)>("pipe")(ends);
}

int pipe2(int ends[2], int flags) {
    if (int error = happen(Event::Pipe, "pipe")) {
        errno = error;
        return -1;
    }
    return next<int (*)(int*, int)>("pipe2")(ends, flags);
}

pid_t fork() {
    if (int error = happen(Event::Fork, "fork")) {
        errno = error;
        return -1;
    }
    return next<pid_t (*)()>("fork")();
}

int unlinkat(int directory, const char* path, int flags) {
    if (int error = happen(Event::Unlink, path)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, const char*, int)>("unlinkat")(directory, path, flags);
}

int unlink(const char* path) {
    if (int error = happen(Event::Unlink, path)) {
        errno = error;
        return -1;
    }
    return next<int (*)(const char*)>("unlink")(path);
}

int fallocate(int descriptor, int mode, off_t offset, off_t length) {
    if (int error = happenOnDescriptor(Event::Allocate, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, int, off_t, off_t)>("fallocate")(descriptor, mode, offset, length);
}

int fallocate64(int descriptor, int mode, off64_t offset, off64_t length) {
    if (int error = happenOnDescriptor(Event::Allocate, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, int, off64_t, off64_t)>("fallocate64")(descriptor, mode, offset, length);
}

int flock(int descriptor, int operation) {
    if (int error = happenOnDescriptor(Event::Flock, descriptor)) {
        errno = error;
        return -1;
    }
    return next<int (*)(int, int)>("flock")(descriptor, operation);
}

int execv(const char* path, char* const arguments[]) {
    if (int error = happen(Event::Exec, path)) {
        errno = error;
        return -1;
    }
    return next<int (*)(const char*, char* const[])>("execv")(path, arguments);
}

int inotify_init1(int flags) {
    if (int error = happen(Event::Notices, "inotify")) {
        errno = error;
        return -1;
    }
    return next<int (*)(int)>("inotify_init1")(flags);
}

}  // extern "C"
