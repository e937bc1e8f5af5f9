// The names of the users read from USERS.DAT so far, each kept once, for
// the walk's look-ups. The names lie one after the other, each after its
// length byte (a record's text is never longer than that byte counts), and
// a table of open addressing points to them: a name costs its bytes and a
// few more, and neither keeping nor finding one makes a text of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace callers {

struct NameSlot {
    std::uint32_t hashTag = 0;  // part of the name's hash, to pass over other names without reading them
    std::uint32_t start = 0;    // 1 + where the name's length byte lies in `bytes`; 0 for an empty slot
};

struct NameSet {
    std::string bytes;
    std::vector<NameSlot> slots;  // a power of two of them, at most three in four taken
    std::size_t count = 0;
};

// Whole names: same length and the same bytes (case and blanks count).
bool contains(const NameSet& names, std::string_view name);
// Room for `count` names at once, so that the table need not grow while
// they come; up to a big board's users, beyond which it grows as it fills.
void reserveNames(NameSet& names, std::size_t count);
// A name already in the set is not kept twice. More names than 4 GiB hold
// are more than the program can handle: the stop with 203.
void insert(NameSet& names, std::string_view name);

}  // namespace callers
