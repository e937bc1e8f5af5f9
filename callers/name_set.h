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
#include <cstring>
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

// Equal bytes, a word at a time (the last word ending where the texts end):
// names are short, and a million look-ups each calling memcmp would pay
// more for the calls than for the comparing.
inline bool sameBytes(const char* a, const char* b, std::size_t size) {
    auto word = [](const char* at) {
        std::uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
    auto halfWord = [](const char* at) {
        std::uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    };
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8)
            if (word(a + at) != word(b + at)) return false;
        return word(a + size - 8) == word(b + size - 8);
    }
    if (size >= 4) return halfWord(a) == halfWord(b) && halfWord(a + size - 4) == halfWord(b + size - 4);
    for (std::size_t at = 0; at < size; ++at)
        if (a[at] != b[at]) return false;
    return true;
}

// Whether the name kept at `start` (a slot's start) is `name`.
inline bool isNameAt(const NameSet& names, std::uint32_t start, std::string_view name) {
    const char* kept = names.bytes.data() + start;
    return static_cast<unsigned char>(kept[-1]) == name.size() && sameBytes(kept, name.data(), name.size());
}

// A look-up before the table is made, which may make it.
bool containsBeforeTheTable(NameSet& names, std::string_view name, NameHash hash);

// The table's slot that points to `name`, or the empty slot where it belongs.
inline std::size_t slotOf(const NameSet& names, std::string_view name, NameHash hash) {
    std::size_t mask = names.slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const NameSlot& entry = names.slots[slot];
        if (entry.start == 0 || (entry.hash == hash && isNameAt(names, entry.start, name))) return slot;
    }
}

// Whole names: same length and the same bytes (case and blanks count). With
// the table made, the look-up is made in place: the walk asks for one on
// every call.
inline bool contains(NameSet& names, std::string_view name, NameHash hash) {
    if (names.slots.empty()) return containsBeforeTheTable(names, name, hash);
    return names.slots[slotOf(names, name, hash)].start != 0;
}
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
