// The names of the users read from USERS.DAT so far, for the walk's
// look-ups. The names lie one after the other, each after its length byte (a
// record's text is never longer than that byte counts), with each name's
// hash beside it. While only a few look-ups have come, each runs through the
// hashes: a board whose walk asks for a handful of names never pays for a
// table. Then a table of open addressing, made once for as many names as
// USERS.DAT holds, points to the names, and the walk asks memory for a
// look-up's slot before it needs it, so that a million look-ups do not each
// wait for memory in turn. A name costs its bytes and a few more, and
// neither keeping nor finding one makes a text of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table_memory.h"

namespace callers {

using NameHash = std::uint32_t;

struct NameSlot {
    NameHash hash = 0;        // to pass over other names without reading them
    std::uint32_t start = 0;  // 1 + where the name's length byte lies in `bytes`; 0 for an empty slot
};

struct NameSet {
    std::string bytes;
    std::vector<std::uint32_t> starts;  // each name's start, in the order kept
    std::vector<NameHash> hashes;       // and its hash
    // A power of two of them, at most half taken; none before the table. In
    // large pages, which a million look-ups at random places want.
    platform::Table<NameSlot> slots;
    std::size_t expected = 0;  // the names USERS.DAT holds
    std::size_t lookups = 0;
};

NameHash hashOfName(std::string_view name);

// How many names USERS.DAT holds, for the size of the table.
void expectNames(NameSet& names, std::size_t count);
// Whole names: same length and the same bytes (case and blanks count).
bool contains(NameSet& names, std::string_view name, NameHash hash);
inline bool contains(NameSet& names, std::string_view name) { return contains(names, name, hashOfName(name)); }
// More names than 4 GiB hold are more than the program can handle: the stop
// with 203.
void insert(NameSet& names, std::string_view name, NameHash hash);
inline void insert(NameSet& names, std::string_view name) { insert(names, name, hashOfName(name)); }
// A look-up of `hash` soon: its slot is fetched from memory meanwhile.
inline void prepareLookup(const NameSet& names, NameHash hash) {
    if (!names.slots.empty()) __builtin_prefetch(&names.slots[hash & (names.slots.size() - 1)]);
}

}  // namespace callers
