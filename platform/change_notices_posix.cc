// Where the system sends no notices of changed names.
#include "platform/change_notices.h"

namespace platform {

// No notices: a watch sees changes by the check of each file once a second.
int openChangeNotices() { return -1; }

int noticeChangesIn(int, const std::string&) { return -1; }

ChangeNotices readChangeNotices(int, const std::function<void(int, std::string_view)>&) { return {}; }

}  // namespace platform
