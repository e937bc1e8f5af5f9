// The walk of a path through links whose texts come from hostile bytes: in
// a small tree of a directory, a sticky directory and files, with links of
// the running account and, where it can be had, of another one. Whatever
// the texts, the walk ends, keeps no descriptor it does not hand over, and
// hands over only a name in a directory it holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "platform/path_walk_posix.h"

namespace {

const char* const LinkNames[] = {"l0", "l1", "dir/l2", "sticky/s0"};
char treePath[] = "/tmp/fuzz-path-walk-XXXXXX";

// The tree goes when the fuzzer ends.
void removeTree() {
    if (chdir(treePath) != 0) return;
    for (const char* name : LinkNames) unlink(name);
    unlink("file");
    unlink("dir/file");
    rmdir("dir");
    rmdir("sticky");
    if (chdir("/") == 0) rmdir(treePath);
}

void prepareTree() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (mkdtemp(treePath) == nullptr || chdir(treePath) != 0) std::abort();
    std::atexit(removeTree);
    mkdir("dir", 0755);
    mkdir("sticky", 01777);
    chmod("sticky", 01777);
    std::ofstream("file") << "x";
    std::ofstream("dir/file") << "x";
}

// The lowest free descriptor: the same before and after a walk whose
// directory is closed again.
int lowestFreeDescriptor() {
    int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(descriptor);
    return descriptor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareTree();
    // Input: the texts of the four links, then the path, separated by zero bytes.
    std::vector<std::string> parts(1);
    for (std::size_t at = 0; at < size && at < 4096; ++at) {
        if (data[at] == 0 && parts.size() < 5) parts.emplace_back();
        else parts.back() += static_cast<char>(data[at]);
    }
    parts.resize(5);
    for (std::size_t link = 0; link < 4; ++link) {
        unlink(LinkNames[link]);
        if (!parts[link].empty() && symlink(parts[link].c_str(), LinkNames[link]) == 0 && link == 3 && geteuid() == 0)
            lchown(LinkNames[link], 65534, 65534);
    }
    int freeBefore = lowestFreeDescriptor();
    platform::WalkedName walked;
    platform::FileResult result = platform::walkPath(parts[4], platform::LastEntry::Looked, walked);
    if (result) {
        fuzzchecks::require(walked.directory == AT_FDCWD || walked.directory >= 0);
        fuzzchecks::require(!walked.name.empty());
        struct stat status;
        fuzzchecks::require(walked.directory == AT_FDCWD || fstat(walked.directory, &status) == 0);
        fuzzchecks::require(walked.directory == AT_FDCWD || S_ISDIR(status.st_mode));
        platform::releaseWalkedName(walked);
    } else {
        fuzzchecks::require(result.errorNumber >= platform::dos::FileNotFound &&
                            result.errorNumber <= platform::dos::AccessDenied);
        fuzzchecks::require(!result.reason.empty());
    }
    fuzzchecks::require(lowestFreeDescriptor() == freeBefore);
    return 0;
}
