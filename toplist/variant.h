// What tells zirmal (the top uploaders) from zirbek (the top downloaders).
// Both are built from the same source; each program picks one of these.
#pragma once

#include <cstddef>
#include <string_view>

#include "bbsdata/records.h"
#include "options/command_line.h"

namespace toplist {

// A transfer total of a user record, by its offset there: user::UploadBytes
// or user::DownloadBytes.
using TransferField = std::size_t;

struct TopListVariant {
    options::ProgramHelp help;  // its name and usage text
    std::string_view title;     // begins the first start-screen line; ends in a blank
    std::string_view bulletinName;
    std::string_view pageTitle;       // of the web page (--html)
    TransferField rankingField;       // the sort key, and the first byte column of a rank line
    TransferField otherField;         // the second byte column
    std::string_view columnTitleRow;  // line 4 of the bulletin, CR LF not included
};

// Column titles sit above the rank's units digit, the name, the city and the
// last digit of each byte column.
inline constexpr TopListVariant UploadsVariant = {
    {"zirmal", options::Programs::Bulletins, "COUNT [HEADER]",
     "Writes the top-uploaders bulletin ZIRMAL.ANS of a PC Express v1.0+ BBS from\n"
     "USERS.DAT and BBS.DAT in the current directory.",
     "  COUNT   how many users to rank by bytes uploaded; more than there are\n"
     "          ranks them all, 0 or less none\n"
     "  HEADER  accepted and not shown\n"},
    "Top Uploaders ",
    "ZIRMAL.ANS",
    "Top uploaders",
    bbsdata::user::UploadBytes,
    bbsdata::user::DownloadBytes,
    " \x1b[37m\xDB\x1b[47m \x1b[30m#  H\x92NDL\xEE              LOc\x92TiOn                      "
    "\xE1YtEsUP     \xE1YtEsD\xEDWn \x1b[40m\xDB",
};

inline constexpr TopListVariant DownloadsVariant = {
    {"zirbek", options::Programs::Bulletins, "COUNT [HEADER]",
     "Writes the top-downloaders bulletin ZIRBEK.ANS of a PC Express v1.0+ BBS\n"
     "from USERS.DAT and BBS.DAT in the current directory.",
     "  COUNT   how many users to rank by bytes downloaded; more than there are\n"
     "          ranks them all, 0 or less none\n"
     "  HEADER  accepted and not shown\n"},
    "Top Downloaders ",
    "ZIRBEK.ANS",
    "Top downloaders",
    bbsdata::user::DownloadBytes,
    bbsdata::user::UploadBytes,
    " \x1b[37m\xDB\x1b[47m \x1b[30m#  H\x92NDL\xEE              LOc\x92TiOn                    "
    "\xE1YtEsD\xE5Wn       \xE1YtEsUp \x1b[40m\xDB",
};

}  // namespace toplist
