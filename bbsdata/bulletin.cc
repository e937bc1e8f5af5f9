#include "bbsdata/bulletin.h"

#include <vector>

#include "bbsdata/io_error_stop.h"

namespace bbsdata {

void createBulletin(Bulletin& bulletin, const std::string& name,
                    std::initializer_list<const RecordFile*> dataFiles, const Where& where) {
    std::vector<platform::FileIdentity> identities;
    for (const RecordFile* dataFile : dataFiles) identities.push_back(identityOf(*dataFile));
    if (int error = platform::createBulletinFile(bulletin.file, name, identities)) ioErrorStop(error, where);
}

void writeBulletin(Bulletin& bulletin, std::string_view bytes, const Where& where) {
    if (int error = platform::writeBulletinFile(bulletin.file, bytes)) ioErrorStop(error, where);
}

void closeBulletin(Bulletin& bulletin, const Where& where) {
    if (int error = platform::completeBulletinFile(bulletin.file)) ioErrorStop(error, where);
}

}  // namespace bbsdata
