#include "bbsdata/bulletin.h"

#include <array>

#include "bbsdata/io_error_stop.h"

namespace bbsdata {
namespace {

void addIdentities(std::vector<platform::FileIdentity>& identities, DataFiles dataFiles) {
    for (const RecordFile* dataFile : dataFiles) identities.push_back(identityOf(*dataFile));
}

}  // namespace

void createBulletin(Bulletin& bulletin, const std::string& name, DataFiles dataFiles, const Where& where) {
    addIdentities(bulletin.dataFiles, dataFiles);
    if (int error = platform::createBulletinFile(bulletin.file, name, bulletin.dataFiles)) ioErrorStop(error, where);
}

void writeBulletin(Bulletin& bulletin, std::string_view bytes, const Where& where) {
    if (int error = platform::writeBulletinFile(bulletin.file, bytes)) ioErrorStop(error, where);
}

void closeBulletin(Bulletin& bulletin, DataFiles openedSince, const Where& where) {
    addIdentities(bulletin.dataFiles, openedSince);
    std::array<platform::BulletinFile*, 1> files = {&bulletin.file};
    if (int error = platform::completeBulletinFiles(files, bulletin.dataFiles)) ioErrorStop(error, where);
}

}  // namespace bbsdata
