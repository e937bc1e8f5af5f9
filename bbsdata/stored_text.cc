/*
 * Cuts, pads and blanks stored texts; writeShownText does all three directly in the caller's
 * buffer, while the others return new strings.
 */
#include "bbsdata/stored_text.h"

#include <algorithm>
#include <cstring>

namespace bbsdata {

std::string cutToCapacity(std::string_view text, std::size_t capacity) { return std::string(text.substr(0, capacity)); }

std::string fitText(std::string_view text, std::size_t n) {
    std::string fitted = cutToCapacity(text, n);
    fitted.resize(n, ' ');
    return fitted;
}

namespace {

// Without the cast, CP437 bytes from 128 up would be negative where char is signed and be blanked
// too.
char blankedControlByte(char c) { return static_cast<unsigned char>(c) < 32 ? ' ' : c; }

}  // namespace

std::string withControlBytesBlanked(std::string_view text) {
    std::string blanked(text);
    for (char& c : blanked) c = blankedControlByte(c);
    return blanked;
}

void writeShownText(std::span<char> field, std::string_view text) {
    std::size_t kept = std::min(text.size(), field.size());
    std::memcpy(field.data(), text.data(), kept);
    // Five characters in a field of 8 leave 3 to fill; a longer text leaves none.
    std::memset(field.data() + kept, ' ', field.size() - kept);
    for (char& c : field.first(kept)) c = blankedControlByte(c);
}

}  // namespace bbsdata
