// The bulletin as the programs write it: created under its name, written
// front to back, and in place only when closed, together with the companions
// the sysop asks for: the plain text and the web page. A failure to create,
// write or close takes the I/O-error stop at the caller's place.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/record_file.h"
#include "bulletin/bulletin_file.h"
#include "options/command_line.h"
#include "options/exclusions.h"
#include "text/ansi_screen.h"
#include "text/html_page.h"
#include "text/plain_text.h"

namespace bulletin {

struct BulletinNames {
    std::string bulletin;
    bool nameCut = false;                  // cut to 12 characters as DOS cuts a name: a failure says so
    std::optional<std::string> companion;  // --ascii
    std::optional<std::string> page;       // --html
    std::string pageTitle;
};

// The bulletin's name with its extension replaced by `extension` ("asc",
// "htm") in the same case: TODAY.ans gives TODAY.asc, ZIRMAL.ANS gives
// ZIRMAL.ASC, Vovazer.Ans Vovazer.Asc; a name without an extension gets
// "." and the extension.
std::string companionNameFor(const std::string& bulletinName, std::string_view extension = "asc");

// The bulletin's name and those of the companions the options ask for; the
// page's title names the bulletin ("Last callers").
BulletinNames bulletinNames(const std::string& bulletin, const options::SysopOptions& options,
                            std::string_view pageTitle);

// Two of the names that are one file as DOS names match: their last names
// equal without case, in one directory (the same text but for "./" and
// doubled separators, or, where both exist, the same directory). Such a run
// could only replace one of its own files with another: a usage error,
// before anything runs. Creating the files checks the files themselves.
void refuseNamesOfOneFile(std::string_view programName, const BulletinNames& names);

// The companions are made as the bulletin is written: its bytes played on a
// screen that keeps a window of rows, each row that leaves the window added
// to their texts, which go to their files a block at a time, so that their
// memory does not grow with the bulletin.
struct CompanionTexts {
    text::AnsiRenderer screen;
    text::PlainTextRows plainRows;
    text::PageRows pageRows;
    std::string plainText;  // made and not written yet
    std::string pageText;
};

struct Bulletin {
    BulletinFile file;
    std::optional<BulletinFile> companion;
    std::optional<BulletinFile> page;
    CompanionTexts texts;
};

// The data files of the run open at a moment, which a bulletin never
// replaces; nor does it replace an exclusion list.
using DataFiles = std::span<const bbsdata::RecordFile* const>;

// `dataFiles` are those open when the bulletin is created.
void createBulletin(Bulletin& bulletin, const BulletinNames& names,
                    std::initializer_list<const bbsdata::RecordFile*> dataFiles, const options::ExclusionList& excluded,
                    const ending::Where& where = ending::Where::current());
// After a user break not a byte more is written: every write, and every
// row and block of the companions, answers it first.
void writeBulletin(Bulletin& bulletin, std::string_view bytes, const ending::Where& where = ending::Where::current());
// Puts the complete bulletin and its companions in place of the old ones.
// Right before, the file it replaces is compared once more with the files
// of the run, all of them still open: `dataFiles` and the exclusion lists.
void closeBulletin(Bulletin& bulletin, DataFiles dataFiles, const options::ExclusionList& excluded,
                   const ending::Where& where = ending::Where::current());

}  // namespace bulletin
