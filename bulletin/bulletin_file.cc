#include "bulletin/bulletin_file.h"

#include <vector>

#include "ending/program_end.h"
#include "ending/user_break.h"
#include "platform/process.h"

namespace bulletin {
namespace {

using platform::FileResult;

// Bytes are handed to the system this many at a time.
constexpr std::size_t WriteChunk = 64 * 1024;
// Another run copying into the same hard-linked bulletin holds its lock for
// as long as its copy takes; a lock held longer (a reader's, which needs no
// more than read access) is waited for two seconds, and then the bulletin
// is replaced by rename instead.
constexpr int LockRetryMilliseconds = 10;
constexpr int LockPatienceTries = 200;

// A failure says in words what was done to which file ("cannot write
// TODAY.ans: No space left on device").
FileResult concerning(const BulletinFile& bulletin, std::string_view doing, FileResult result) {
    if (!result) result.reason = std::string(doing) + " " + bulletin.name + ": " + result.reason;
    return result;
}

FileResult flushPending(BulletinFile& bulletin) {
    FileResult written = platform::writeTemporaryFile(bulletin.file, bulletin.pending);
    bulletin.pending.clear();
    return concerning(bulletin, "cannot write", written);
}

// The file under a bulletin's name must not be, or have become, a data file
// of the run.
FileResult checkTarget(const BulletinFile& bulletin, std::span<const platform::FileIdentity> neverReplaced) {
    if (platform::isOneOf(platform::identityOfTarget(bulletin.file), neverReplaced))
        return platform::failed(platform::dos::AccessDenied,
                                "cannot replace " + bulletin.name + ": it is a data file of the run, never replaced");
    return {};
}

// Every byte on the disk, and the bulletin checked once more.
FileResult finish(BulletinFile& bulletin, std::span<const platform::FileIdentity> neverReplaced) {
    if (FileResult flushed = flushPending(bulletin); !flushed) return flushed;
    if (FileResult synced = platform::syncTemporaryFile(bulletin.file); !synced)
        return concerning(bulletin, "cannot write", synced);
    return checkTarget(bulletin, neverReplaced);
}

// A Ctrl-C while another program holds the file ends this run at once.
FileResult prepare(BulletinFile& bulletin, std::span<const platform::FileIdentity> neverReplaced) {
    for (int tries = 0; tries < LockPatienceTries; ++tries) {
        platform::CopyLock lock;
        if (FileResult prepared = platform::prepareReplacement(bulletin.file, neverReplaced, lock); !prepared)
            return concerning(bulletin, "cannot replace", prepared);
        if (lock == platform::CopyLock::Taken) return {};
        ending::answerPendingBreak();
        platform::sleepMilliseconds(LockRetryMilliseconds);
    }
    platform::replaceByRenameInstead(bulletin.file);
    bulletin.noteOnSuccess = bulletin.name +
                             " is locked by another program: it was replaced by rename, and its other names keep "
                             "the old bulletin";
    platform::CopyLock unused;
    return concerning(bulletin, "cannot replace", platform::prepareReplacement(bulletin.file, neverReplaced, unused));
}

// What could not be put back, or taken away, in words that say where each
// file's bytes are now.
std::string notPutBackWords(const BulletinFile& bulletin, const platform::FileLeft& left) {
    if (left.noOldFile)
        return bulletin.name + " could not be taken away again (" + left.reason +
               "): it holds the new bulletin, where there was none";
    std::string holds = left.newFileWhole ? "the new bulletin" : "part of the new bulletin and part of the old";
    std::string old = left.path.empty() ? "the old one could not be kept" : "the old one is " + left.path;
    return bulletin.name + " could not be put back (" + left.reason + "): it holds " + holds + ", " + old;
}

std::string notDroppedWords(const BulletinFile& bulletin, const platform::FileLeft& left) {
    return "the old " + bulletin.name + " stays as " + left.path + ": it could not be removed (" + left.reason + ")";
}

// Once the commit is done, the notes of its files, and the leftovers of
// killed runs in their directories taken away.
void finishCommit(std::span<BulletinFile* const> bulletins, std::span<const platform::FileIdentity> neverReplaced) {
    for (BulletinFile* bulletin : bulletins)
        if (!bulletin->noteOnSuccess.empty()) ending::addToLastLine(bulletin->noteOnSuccess);
    std::vector<platform::TemporaryFile*> files;
    for (BulletinFile* bulletin : bulletins) files.push_back(&bulletin->file);
    platform::removeLeftoverTemporaries(files, neverReplaced);
}

bool copied(const BulletinFile* bulletin) { return platform::isCopiedInPlace(bulletin->file); }

// The copies first, while no temporary file has a name yet, so that even a
// killed run leaves none; then the new files named and exchanged for the
// old ones back to back; then the exchanges made durable. The first step
// that fails undoes every one before it; once all have succeeded the old
// files go.
FileResult putInPlace(std::span<BulletinFile* const> bulletins, std::span<const platform::FileIdentity> neverReplaced) {
    FileResult result;
    for (BulletinFile* bulletin : bulletins)
        if (result && copied(bulletin))
            result = concerning(*bulletin, "cannot write", platform::copyIntoPlace(bulletin->file));
    for (BulletinFile* bulletin : bulletins)
        if (result && !copied(bulletin))
            result = concerning(*bulletin, "cannot replace", platform::nameTemporaryFile(bulletin->file));
    for (BulletinFile* bulletin : bulletins)
        if (result && !copied(bulletin))
            result =
                concerning(*bulletin, "cannot replace", platform::exchangeIntoPlace(bulletin->file, neverReplaced));
    // Each directory once: a companion beside the bulletin needs no sync of
    // its own.
    for (std::size_t at = 0; at < bulletins.size(); ++at) {
        BulletinFile* bulletin = bulletins[at];
        auto syncedBefore = [&] {
            for (std::size_t earlier = 0; earlier < at; ++earlier)
                if (!copied(bulletins[earlier]) &&
                    platform::sameTargetDirectory(bulletins[earlier]->file, bulletin->file))
                    return true;
            return false;
        };
        if (result && !copied(bulletin) && !syncedBefore())
            result = concerning(*bulletin, "cannot replace", platform::syncDirectoryOf(bulletin->file));
    }
    // A file that cannot be put back is named in the failure's words, and
    // the others are put back still; the exit code stays the first failure's.
    for (auto bulletin = bulletins.rbegin(); bulletin != bulletins.rend(); ++bulletin) {
        if (result) {
            if (std::optional<platform::FileLeft> left = platform::dropReplacedFile((*bulletin)->file))
                ending::addToLastLine(notDroppedWords(**bulletin, *left));
        } else if (std::optional<platform::FileLeft> left = platform::undoReplacement((*bulletin)->file)) {
            result.reason += "; " + notPutBackWords(**bulletin, *left);
        }
    }
    if (result) finishCommit(bulletins, neverReplaced);
    return result;
}

}  // namespace

FileResult createBulletinFile(BulletinFile& bulletin, const std::string& name,
                              std::span<const platform::FileIdentity> neverReplaced) {
    bulletin.name = name;
    if (FileResult created = platform::createTemporaryFile(bulletin.file, name); !created)
        return concerning(bulletin, "cannot create", created);
    return checkTarget(bulletin, neverReplaced);
}

FileResult writeBulletinFile(BulletinFile& bulletin, std::string_view bytes) {
    // Many bytes at once go out as they are, not copied first.
    if (bulletin.pending.empty() && bytes.size() >= WriteChunk)
        return platform::writeTemporaryFile(bulletin.file, bytes);
    bulletin.pending.append(bytes);
    return bulletin.pending.size() >= WriteChunk ? flushPending(bulletin) : FileResult{};
}

bool replaceOneFile(const BulletinFile& a, const BulletinFile& b) { return platform::replaceOneFile(a.file, b.file); }

FileResult completeBulletinFiles(std::span<BulletinFile* const> bulletins,
                                 std::span<const platform::FileIdentity> neverReplaced) {
    FileResult result;
    // Each file's flush and fsync may take long: a break is answered before each.
    for (BulletinFile* bulletin : bulletins) {
        ending::answerPendingBreak();
        if (result) result = finish(*bulletin, neverReplaced);
    }
    for (BulletinFile* bulletin : bulletins)
        if (result) result = prepare(*bulletin, neverReplaced);
    // A break that came before the first file takes its place cancels the
    // run, also when a wait for another program ended in a failure; one
    // that comes from here on changes nothing: the run is done, and every
    // step after is undone only for a failure.
    ending::answerPendingBreak();
    if (result) {
        platform::stopAnsweringStops();
        result = putInPlace(bulletins, neverReplaced);
    }
    for (BulletinFile* bulletin : bulletins) {
        std::optional<platform::FileLeft> left = platform::releaseTemporaryFile(bulletin->file);
        if (!left) continue;
        std::string words = platform::temporaryFileLeftWords(*left);
        if (result) ending::addToLastLine(words);
        else result.reason += "; " + words;
    }
    return result;
}

}  // namespace bulletin
