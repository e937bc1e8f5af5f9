// The end of the last-callers bulletin: the legend of the remark letters,
// today's figures, the all-time totals and the credits.
#pragma once

#include <cstdint>
#include <string>

#include "bbsdata/record_file.h"
#include "bulletin/bulletin.h"
#include "callers/users_pass.h"

namespace callers {

struct AllTimeTotals {
    std::int64_t uploadMegabytes = 0;
    std::int64_t downloadMegabytes = 0;
};

// Legend and today's row, up to the total row.
std::string footerBeforeTotals(const bbsdata::BbsStatsRecord& stats);
// Today's megabytes plus every user's megabytes, each user divided first,
// from a pass over all of USERS.DAT that takes over what the walk's pass
// read when it can.
AllTimeTotals sumAllTimeTotals(const bbsdata::BbsStatsRecord& stats, bbsdata::RecordFile& users,
                               const UsersPass& walked);
// The total row, the credits and the file's last bytes.
std::string footerFromTotals(const bbsdata::BbsStatsRecord& stats, const AllTimeTotals& totals);

void writeBulletinFooter(const bbsdata::BbsStatsRecord& stats, bbsdata::RecordFile& users, const UsersPass& walked,
                         bulletin::Bulletin& bulletin);

}  // namespace callers
