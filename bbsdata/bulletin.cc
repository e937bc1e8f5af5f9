/*
 * Creates, writes and completes a bulletin and, when asked for, a plain-text companion beside it.
 * createBulletin opens both files, writeBulletin sends bytes to the bulletin and keeps a copy for
 * the companion, and closeBulletin turns that copy into text and completes both files together. A
 * nonzero error from the platform calls takes the I/O-error stop at the caller's place.
 */
#include "bbsdata/bulletin.h"

#include "bbsdata/io_error_stop.h"
#include "bbsdata/plain_text.h"

namespace bbsdata {
namespace {

// The files of the run as they are open now: a file still open keeps its
// identity, which no new file can take meanwhile.
std::vector<platform::FileIdentity> filesNeverReplaced(DataFiles dataFiles, const ExclusionList& excluded) {
    std::vector<platform::FileIdentity> identities;
    for (const RecordFile* dataFile : dataFiles) identities.push_back(identityOf(*dataFile));
    for (platform::DataFile list : excluded.files) identities.push_back(platform::dataFileIdentity(list));
    return identities;
}

// The companion replaces neither a data file nor the bulletin itself.
void createCompanion(Bulletin& bulletin, const std::string& name,
                     const std::vector<platform::FileIdentity>& neverReplaced, const Where& where) {
    platform::BulletinFile companion;
    int error = platform::createBulletinFile(companion, name, neverReplaced);
    // Handed to the bulletin before the check below, so it already holds the open companion if
    // that check stops the run.
    if (error == 0) bulletin.companion = companion;
    if (error == 0 && platform::replaceOneFile(companion, bulletin.file)) error = platform::dos::AccessDenied;
    if (error != 0) ioErrorStop(error, where);
}

}  // namespace

BulletinNames bulletinNames(const std::string& bulletin, const platform::SysopOptions& options) {
    BulletinNames names{bulletin, std::nullopt};
    // A path given by the sysop wins over the name derived from the bulletin's.
    if (options.ascii) names.companion = options.asciiPath.value_or(companionNameFor(bulletin));
    return names;
}

void createBulletin(Bulletin& bulletin, const BulletinNames& names, DataFiles dataFiles, const ExclusionList& excluded,
                    const Where& where) {
    std::vector<platform::FileIdentity> neverReplaced = filesNeverReplaced(dataFiles, excluded);
    if (int error = platform::createBulletinFile(bulletin.file, names.bulletin, neverReplaced))
        ioErrorStop(error, where);
    if (names.companion) createCompanion(bulletin, *names.companion, neverReplaced, where);
}

void writeBulletin(Bulletin& bulletin, std::string_view bytes, const Where& where) {
    // The companion is rendered from the whole bulletin, since later bytes can move the cursor
    // back or clear the screen. Without a companion nothing is kept in memory.
    if (bulletin.companion) bulletin.written.append(bytes);
    if (int error = platform::writeBulletinFile(bulletin.file, bytes)) ioErrorStop(error, where);
}

void closeBulletin(Bulletin& bulletin, DataFiles dataFiles, const ExclusionList& excluded, const Where& where) {
    std::vector<platform::BulletinFile*> files = {&bulletin.file};
    if (bulletin.companion) {
        if (int error = platform::writeBulletinFile(*bulletin.companion, plainTextOf(bulletin.written)))
            ioErrorStop(error, where);
        files.push_back(&*bulletin.companion);
    }
    // The identities are gathered again rather than kept from createBulletin, because a data file
    // may have been reopened since. The exclusion files must therefore still be open here.
    if (int error = platform::completeBulletinFiles(files, filesNeverReplaced(dataFiles, excluded)))
        ioErrorStop(error, where);
}

}  // namespace bbsdata
