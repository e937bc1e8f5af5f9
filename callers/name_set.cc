#include "callers/name_set.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ending/io_error_stop.h"
#include "ending/user_break.h"
#include "platform/dos_errors.h"

namespace callers {
namespace {

// Running through the hashes costs a table's making after some dozens of
// look-ups on a big board; a small board's table is made soon anyway.
constexpr std::size_t LookupsBeforeTheTable = 32;
constexpr std::size_t FirstSlotCount = 1024;
// A name field's width: the longest name it holds and its length byte.
constexpr std::size_t NameFieldWidth = 31;
// What is reserved at once for names, however many USERS.DAT's size
// promises: the rest comes as they do.
constexpr std::size_t NamesReservedAtMost = 1 << 20;

std::uint64_t mixed(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    return value ^ (value >> 33);
}

std::string_view nameAt(const NameSet& names, std::uint32_t start) {
    std::size_t lengthAt = start - 1;
    auto length = static_cast<unsigned char>(names.bytes[lengthAt]);
    return std::string_view(names.bytes).substr(lengthAt + 1, length);
}

bool roomFor(std::size_t nameCount, std::size_t slotCount) { return nameCount * 2 <= slotCount; }

void place(NameSet& names, std::string_view name, NameHash hash, std::uint32_t start) {
    NameSlot& slot = names.slots[slotOf(names, name, hash)];
    if (slot.start == 0) slot = {hash, start};  // a name kept twice points to its first place
}

// The names kept so far go into a new table, each name's slot asked of
// memory a few names before it is written; a million names answer a user
// break as they go. The asking ahead serves the bench's goal for the
// callers worst case (docs/developing.md) alone: without it the same
// table is made, only slower.
void makeTable(NameSet& names, std::size_t forNames) {
    constexpr std::size_t PlaceAhead = 16;
    std::size_t slotCount = FirstSlotCount;
    while (!roomFor(forNames, slotCount)) slotCount *= 2;
    names.slots.clear();
    ending::growAnsweringBreaks(names.slots, slotCount);
    std::size_t count = names.starts.size();
    ending::forEachTurn(count, [&](std::size_t at) {
        if (at + PlaceAhead < count)
            __builtin_prefetch(&names.slots[names.hashes[at + PlaceAhead] & (slotCount - 1)], 1);
        place(names, nameAt(names, names.starts[at]), names.hashes[at], names.starts[at]);
    });
}

// The hashes are looked through a run at a time: a run that lacks the hash,
// as nearly all do, costs a few comparisons of many hashes at once.
bool searchedWithoutTable(const NameSet& names, std::string_view name, NameHash hash) {
    constexpr std::size_t Run = 64;
    const NameHash* hashes = names.hashes.data();
    std::size_t count = names.hashes.size();
    std::size_t first = 0;
    for (; first + Run <= count; first += Run) {
        std::uint32_t seen = 0;
        for (std::size_t at = first; at < first + Run; ++at) seen += hashes[at] == hash;
        if (seen == 0) continue;
        for (std::size_t at = first; at < first + Run; ++at)
            if (hashes[at] == hash && isNameAt(names, names.starts[at], name)) return true;
    }
    for (std::size_t at = first; at < count; ++at)
        if (hashes[at] == hash && isNameAt(names, names.starts[at], name)) return true;
    return false;
}

}  // namespace

// Words of eight bytes, the last one ending where the name ends (and so
// overlapping the one before it), each folded in by a multiplication; a
// name shorter than a word in pieces. One thorough mix at the end.
NameHash hashOfName(std::string_view name) {
    constexpr std::uint64_t Multiplier = 0x9fb21c651e98df25ULL;
    const char* bytes = name.data();
    std::size_t size = name.size();
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ size;
    auto word = [bytes](std::size_t at) {
        std::uint64_t value;
        std::memcpy(&value, bytes + at, 8);
        return value;
    };
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) hash = (hash ^ word(at)) * Multiplier;
        hash ^= word(size - 8);
    } else if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + size - 4, 4);
        hash ^= (static_cast<std::uint64_t>(first) << 32) | last;
    } else if (size > 0) {
        hash ^= (static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[0])) << 16) |
                (static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[size / 2])) << 8) |
                static_cast<unsigned char>(bytes[size - 1]);
    }
    return static_cast<NameHash>(mixed(hash));
}

void expectNames(NameSet& names, std::size_t count) {
    names.expected = count;
    std::size_t reserved = std::min(count, NamesReservedAtMost);
    names.bytes.reserve(reserved * NameFieldWidth);
    names.starts.reserve(reserved);
    names.hashes.reserve(reserved);
}

bool containsBeforeTheTable(NameSet& names, std::string_view name, NameHash hash) {
    if (++names.lookups < LookupsBeforeTheTable) return searchedWithoutTable(names, name, hash);
    // Sized once for the names to come, as far as USERS.DAT's size is to be
    // believed by what has been read of it.
    std::size_t read = names.starts.size();
    makeTable(names, std::max(read, std::min(names.expected, std::max(read * 4, std::size_t{1} << 16))));
    return contains(names, name, hash);
}

void insert(NameSet& names, std::string_view name, NameHash hash) {
    if (names.bytes.size() + 1 + name.size() >= std::numeric_limits<std::uint32_t>::max())
        ending::ioErrorStop(platform::dos::HeapOverflow, "USERS.DAT holds more names than the run can look up");
    auto start = static_cast<std::uint32_t>(names.bytes.size() + 1);
    names.bytes += static_cast<char>(name.size());
    names.bytes.append(name);
    names.starts.push_back(start);
    names.hashes.push_back(hash);
    if (names.slots.empty()) return;
    if (!roomFor(names.starts.size(), names.slots.size())) makeTable(names, names.starts.size() * 2);
    else place(names, name, hash, start);
}

}  // namespace callers
