// The bulletin as the programs write it: created under its name, written
// front to back, and in place only when closed. A failure to create, write or
// close takes the I/O-error stop at the caller's place.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "bbsdata/record_file.h"
#include "platform/bulletin_file.h"

namespace bbsdata {

struct Bulletin {
    platform::BulletinFile file;
};

// `dataFiles` are the open data files that the bulletin must never replace.
void createBulletin(Bulletin& bulletin, const std::string& name,
                    std::initializer_list<const RecordFile*> dataFiles,
                    const Where& where = Where::current());
void writeBulletin(Bulletin& bulletin, std::string_view bytes, const Where& where = Where::current());
void closeBulletin(Bulletin& bulletin, const Where& where = Where::current());

}  // namespace bbsdata
