#include "bulletin/bulletin_file.h"

#include "platform/process.h"
#include "text/console.h"

namespace bulletin {
namespace {

using platform::FileResult;

// Bytes are handed to the system this many at a time.
constexpr std::size_t WriteChunk = 64 * 1024;
// Another run copying into the same hard-linked bulletin holds its lock for
// as long as its copy takes; a lock held longer (the BBS's own) is waited
// for ten seconds.
constexpr int LockRetryMilliseconds = 10;
constexpr int LockPatienceTries = 1000;

FileResult flushPending(BulletinFile& bulletin) {
    FileResult written = platform::writeTemporaryFile(bulletin.file, bulletin.pending);
    bulletin.pending.clear();
    return written;
}

// The file under a bulletin's name must not be, or have become, a data file
// of the run.
FileResult checkTarget(const BulletinFile& bulletin, std::span<const platform::FileIdentity> neverReplaced) {
    if (platform::isOneOf(platform::identityOfTarget(bulletin.file), neverReplaced))
        return platform::failed(platform::dos::AccessDenied, "a data file of the run");
    return {};
}

// Every byte on the disk, and the bulletin checked once more.
FileResult finish(BulletinFile& bulletin, std::span<const platform::FileIdentity> neverReplaced) {
    if (FileResult flushed = flushPending(bulletin); !flushed) return flushed;
    if (FileResult synced = platform::syncTemporaryFile(bulletin.file); !synced) return synced;
    return checkTarget(bulletin, neverReplaced);
}

// A Ctrl-C while another run holds the file ends this one at once.
FileResult lockForCopy(BulletinFile& bulletin) {
    for (int tries = 0; tries < LockPatienceTries; ++tries) {
        platform::CopyLock lock;
        if (FileResult locked = platform::lockForCopy(bulletin.file, lock); !locked) return locked;
        if (lock == platform::CopyLock::Taken) return {};
        text::answerPendingBreak();
        platform::sleepMilliseconds(LockRetryMilliseconds);
    }
    return platform::failed(platform::dos::AccessDenied, "held by another program");
}

FileResult makeReady(BulletinFile& bulletin) {
    bulletin.copiedInPlace = platform::isCopiedInPlace(bulletin.file);
    if (bulletin.copiedInPlace) return lockForCopy(bulletin);
    return platform::makeReadyForRename(bulletin.file);
}

// The copies first, since they take longest; then the renames, back to
// back; then the renames made durable.
FileResult putInPlace(std::span<BulletinFile* const> bulletins) {
    for (bool copies : {true, false}) {
        for (BulletinFile* bulletin : bulletins) {
            if (bulletin->copiedInPlace != copies) continue;
            if (FileResult put = platform::putInPlace(bulletin->file); !put) return put;
        }
    }
    for (BulletinFile* bulletin : bulletins) {
        if (bulletin->copiedInPlace) continue;
        if (FileResult synced = platform::syncDirectoryOf(bulletin->file); !synced) return synced;
    }
    return {};
}

// No signal may come between the last check and the new bulletins in their
// places; one that arrives meanwhile takes effect after them.
struct HeldSignals {
    HeldSignals() { platform::holdSignals(); }
    ~HeldSignals() { platform::releaseSignals(); }
};

}  // namespace

FileResult createBulletinFile(BulletinFile& bulletin, const std::string& name,
                              std::span<const platform::FileIdentity> neverReplaced) {
    if (FileResult created = platform::createTemporaryFile(bulletin.file, name); !created) return created;
    return checkTarget(bulletin, neverReplaced);
}

FileResult writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    // Many bytes at once go out as they are, not copied first.
    if (bulletin.pending.empty() && bytes.size() >= WriteChunk) return platform::writeTemporaryFile(bulletin.file, bytes);
    bulletin.pending.append(bytes);
    return bulletin.pending.size() >= WriteChunk ? flushPending(bulletin) : FileResult{};
}

bool replaceOneFile(const BulletinFile& a, const BulletinFile& b) { return platform::replaceOneFile(a.file, b.file); }

FileResult completeBulletinFiles(std::span<BulletinFile* const> bulletins,
                                 std::span<const platform::FileIdentity> neverReplaced) {
    for (BulletinFile* bulletin : bulletins)
        if (FileResult finished = finish(*bulletin, neverReplaced); !finished) return finished;
    for (BulletinFile* bulletin : bulletins)
        if (FileResult ready = makeReady(*bulletin); !ready) return ready;
    FileResult put;
    bool broken = false;
    {
        HeldSignals held;
        broken = platform::userBreakPending();
        if (!broken) {
            platform::stopAnsweringUserBreaks();
            put = putInPlace(bulletins);
        }
    }
    if (broken) text::answerPendingBreak();
    for (BulletinFile* bulletin : bulletins) platform::releaseTemporaryFile(bulletin->file);
    return put;
}

}  // namespace bulletin
