#include "bbsdata/bulletin.h"

#include "bbsdata/io_error_stop.h"
#include "bbsdata/plain_text.h"

namespace bbsdata {
namespace {

void addIdentities(std::vector<platform::FileIdentity>& identities, DataFiles dataFiles) {
    for (const RecordFile* dataFile : dataFiles) identities.push_back(identityOf(*dataFile));
}

// The companion replaces neither a data file nor the bulletin itself.
void createCompanion(Bulletin& bulletin, const std::string& name, const Where& where) {
    platform::BulletinFile companion;
    int error = platform::createBulletinFile(companion, name, bulletin.dataFiles);
    if (error == 0 && platform::namesOneFile(companion.path, bulletin.file.path)) error = platform::dos::AccessDenied;
    bulletin.companion = companion;
    if (error != 0) ioErrorStop(error, where);
}

}  // namespace

BulletinNames bulletinNames(const std::string& bulletin, const platform::SysopOptions& options) {
    BulletinNames names{bulletin, std::nullopt};
    if (options.ascii) names.companion = options.asciiPath.value_or(companionNameFor(bulletin));
    return names;
}

void createBulletin(Bulletin& bulletin, const BulletinNames& names, DataFiles dataFiles, const Where& where) {
    addIdentities(bulletin.dataFiles, dataFiles);
    if (int error = platform::createBulletinFile(bulletin.file, names.bulletin, bulletin.dataFiles))
        ioErrorStop(error, where);
    if (names.companion) createCompanion(bulletin, *names.companion, where);
}

void writeBulletin(Bulletin& bulletin, std::string_view bytes, const Where& where) {
    if (bulletin.companion) bulletin.written.append(bytes);
    if (int error = platform::writeBulletinFile(bulletin.file, bytes)) ioErrorStop(error, where);
}

void closeBulletin(Bulletin& bulletin, DataFiles openedSince, const Where& where) {
    addIdentities(bulletin.dataFiles, openedSince);
    std::vector<platform::BulletinFile*> files = {&bulletin.file};
    if (bulletin.companion) {
        if (int error = platform::writeBulletinFile(*bulletin.companion, plainTextOf(bulletin.written)))
            ioErrorStop(error, where);
        files.push_back(&*bulletin.companion);
    }
    if (int error = platform::completeBulletinFiles(files, bulletin.dataFiles)) ioErrorStop(error, where);
}

}  // namespace bbsdata
