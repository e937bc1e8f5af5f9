// Texts as the BBS keeps them: at most 255 CP437 bytes, compared byte for
// byte. A std::string holds one; these helpers keep the capacity rules.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace bbsdata {

// A text assigned to a place of smaller capacity keeps its first characters.
std::string cutToCapacity(std::string_view text, std::size_t capacity);

// The text cut to its first n characters, or filled with blanks up to n.
std::string fitText(std::string_view text, std::size_t n);

// A text from a data file as it may go into a bulletin: every byte below 32
// becomes a blank, so that no stored byte can steer the caller's terminal.
std::string withControlBytesBlanked(std::string_view text);

// The two above at once, written into `field`: a text from a data file in a
// column of field.size() characters, with no text made on the way.
void writeShownText(std::span<char> field, std::string_view text);

}  // namespace bbsdata
