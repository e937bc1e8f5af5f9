// The fixed opening of the last-callers bulletin: lead-in, logo, and the
// column titles between two separators.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/bulletin.h"

namespace callers {

// The 80-column rule of rows 5 and 7, also used three times by the footer.
constexpr std::string_view Separator =
    "\xC4\xC4\xFA\xC4\xC4\xFA\xC4\xC4\xC4\xFA\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xFA\xC4\xFA"
    "\xC4\xC4\xC4\xFA\xFA\xC4\xC4\xC4\xC4\xFA\xFA\xFA\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xFA"
    "\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xFA\xC4\xC4\xC4\xC4\xC4";
static_assert(Separator.size() == 80);

// Ends a physical line without moving the display's cursor.
constexpr std::string_view LineSplit = "\x1b[s\r\n\x1b[u";

// No physical line of the bulletin holds more bytes than this before its CR LF.
constexpr std::size_t MaxPhysicalLine = 254;

// The whole header; the bulletin then ends inside a physical line that
// begins with "ESC[u", the display's cursor at row 8, column 1.
std::string bulletinHeader();
void writeBulletinHeader(bulletin::Bulletin& bulletin);

}  // namespace callers
