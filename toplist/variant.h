// What tells zirmal (the top uploaders) from zirbek (the top downloaders).
// Both are built from the same source; each program picks one of these.
#pragma once

#include <cstddef>
#include <string_view>

#include "bbsdata/records.h"

namespace toplist {

// A transfer total of a user record, by its offset there: user::UploadBytes
// or user::DownloadBytes.
using TransferField = std::size_t;

struct TopListVariant {
    std::string_view title;           // begins the first start-screen line; ends in a blank
    std::string_view bulletinName;
    TransferField rankingField;       // the sort key, and the first byte column of a rank line
    TransferField otherField;         // the second byte column
    std::string_view columnTitleRow;  // line 4 of the bulletin, CR LF not included
};

// Column titles sit above the rank's units digit, the name, the city and the
// last digit of each byte column.
inline constexpr TopListVariant UploadsVariant = {
    "Top Uploaders ",
    "ZIRMAL.ANS",
    bbsdata::user::UploadBytes,
    bbsdata::user::DownloadBytes,
    " \x1b[37m\xDB\x1b[47m \x1b[30m#  H\x92NDL\xEE              LOc\x92TiOn                      "
    "\xE1YtEsUP     \xE1YtEsD\xEDWn \x1b[40m\xDB",
};

inline constexpr TopListVariant DownloadsVariant = {
    "Top Downloaders ",
    "ZIRBEK.ANS",
    bbsdata::user::DownloadBytes,
    bbsdata::user::UploadBytes,
    " \x1b[37m\xDB\x1b[47m \x1b[30m#  H\x92NDL\xEE              LOc\x92TiOn                    "
    "\xE1YtEsD\xE5Wn       \xE1YtEsUp \x1b[40m\xDB",
};

}  // namespace toplist
