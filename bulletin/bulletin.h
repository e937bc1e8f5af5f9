// The bulletin as the programs write it: created under its name, written
// front to back, and in place only when closed, together with its plain-text
// companion when the sysop asks for one. A failure to create, write or close
// takes the I/O-error stop at the caller's place.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/exclusions.h"
#include "bbsdata/record_file.h"
#include "bulletin/bulletin_file.h"
#include "options/command_line.h"

namespace bulletin {

struct BulletinNames {
    std::string bulletin;
    std::optional<std::string> companion;
};

// The bulletin's name with its extension replaced by "asc" in the same case:
// TODAY.ans gives TODAY.asc, ZIRMAL.ANS gives ZIRMAL.ASC, Vovazer.Ans
// Vovazer.Asc; a name without an extension gets ".asc".
std::string companionNameFor(const std::string& bulletinName);

// The bulletin's name and, with --ascii, its companion's.
BulletinNames bulletinNames(const std::string& bulletin, const options::SysopOptions& options);

struct Bulletin {
    BulletinFile file;
    std::optional<BulletinFile> companion;
    std::string written;  // the bulletin's bytes, kept for its companion
};

// The data files of the run open at a moment, which a bulletin never
// replaces; nor does it replace an exclusion list.
using DataFiles = std::initializer_list<const bbsdata::RecordFile*>;

// `dataFiles` are those open when the bulletin is created.
void createBulletin(Bulletin& bulletin, const BulletinNames& names, DataFiles dataFiles,
                    const options::ExclusionList& excluded, const bbsdata::Where& where = bbsdata::Where::current());
void writeBulletin(Bulletin& bulletin, std::string_view bytes, const bbsdata::Where& where = bbsdata::Where::current());
// Puts the complete bulletin (and its companion) in place of the old one.
// Right before, the file it replaces is compared once more with the files
// of the run, all of them still open: `dataFiles` and the exclusion lists.
void closeBulletin(Bulletin& bulletin, DataFiles dataFiles, const options::ExclusionList& excluded,
                   const bbsdata::Where& where = bbsdata::Where::current());

}  // namespace bulletin
