// The data-file lookup with hostile PATH and EVL values and file names, in a
// directory of a few files and a directory named like one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "callers/data_file_lookup.h"
#include "fuzz/fuzz_checks.h"
#include "platform/files.h"

namespace {

char boardPath[] = "/tmp/fuzz-lookup-XXXXXX";

// The board goes when the fuzzer ends.
void removeBoard() {
    if (chdir(boardPath) != 0) return;
    for (const char* file : {"USERS.DAT", "EVL/LASTCALL.DAT", "EVL/bbs.dat"}) unlink(file);
    for (const char* directory : {"EVL", "BBS.DAT"}) rmdir(directory);
    if (chdir("/") == 0) rmdir(boardPath);
}

void prepareBoard() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (mkdtemp(boardPath) == nullptr || chdir(boardPath) != 0) std::abort();
    std::atexit(removeBoard);
    mkdir("EVL", 0755);
    mkdir("BBS.DAT", 0755);
    std::ofstream("USERS.DAT") << "x";
    std::ofstream("EVL/LASTCALL.DAT") << "x";
    std::ofstream("EVL/bbs.dat") << "x";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareBoard();
    // Input: name, then PATH, then EVL, separated by zero bytes.
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t first = input.find('\0');
    std::size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    std::string name = input.substr(0, std::min<std::size_t>(first, 12));
    std::string path = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    std::string evl = second == std::string::npos ? "" : input.substr(second + 1);
    setenv("PATH", path.c_str(), 1);
    setenv("EVL", evl.c_str(), 1);
    const std::string searched = name.empty() ? "LASTCALL.DAT" : name;
    callers::FoundDataFile found = callers::findDataFile(searched);
    fuzzchecks::require(found.found == !found.path.empty());
    // The path found is whole: it names the file, under the name looked for.
    if (found.found) {
        platform::PathKind kind = platform::pathKind(found.path);
        fuzzchecks::require(kind == platform::PathKind::RegularFile || kind == platform::PathKind::Unknown);
        fuzzchecks::require(platform::equalIgnoringAsciiCase(platform::nameOf(found.path), platform::nameOf(searched)));
    }
    return 0;
}
