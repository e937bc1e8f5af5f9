// The exit codes of the programs, each with what it means: the one table
// that the usage texts are made from and the manual pages are checked
// against.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"
#include "platform/process.h"
#include "platform/watching.h"

namespace options {

struct ExitCodeRow {
    std::array<int, 3> codes;  // one to three codes of one meaning; -1 where there is none
    std::string_view meaning;
};

constexpr ExitCodeRow BulletinExitCodes[] = {
    {{platform::ExitSuccess, -1, -1},
     "the bulletin was written (or the usage screen, this text shown), or a watch was ended by SIGTERM, "
     "SIGINT (Ctrl-C) or SIGHUP"},
    {{platform::ExitFailure, -1, -1},
     "nothing written: a wrong count, a data file not found or not opened, an exclusion file not read"},
    {{platform::dos::PathNotFound, platform::dos::TooManyOpenFiles, platform::dos::AccessDenied},
     "the bulletin could not be created: no such directory, no file handle left, access denied (or its name "
     "reaches a data file, a device, or a link that another account made)"},
    {{platform::ExitUsageError, -1, -1}, "a wrong option, or a run that would do nothing"},
    {{platform::dos::ReadPastEnd, -1, -1}, "a data file ends inside a record"},
    {{platform::dos::DiskWriteError, -1, -1}, "the bulletin could not be written (a full disk)"},
    {{platform::dos::FileNotOpen, -1, -1}, "a data file could not be opened again"},
    {{platform::ExitCannotRunAgain, -1, -1},
     "under --watch, a refresh (or the first run) could not start the program again (the line before says "
     "why); the watch goes on"},
    {{platform::dos::HeapOverflow, -1, -1}, "a data file too large to handle, or no memory left"},
    {{platform::ExitUserBreak, -1, -1}, "interrupted (Ctrl-C)"},
};

constexpr ExitCodeRow ViewerExitCodes[] = {
    {{platform::ExitSuccess, -1, -1}, "every file was shown"},
    {{platform::ExitFailure, -1, -1}, "a file could not be read, or the output not written"},
    {{platform::ExitUsageError, -1, -1}, "a wrong option"},
};

// The table as the usage text shows it, under "Exit codes:".
std::string exitCodesText(std::span<const ExitCodeRow> rows);

}  // namespace options
