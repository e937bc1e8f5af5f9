#include "callers/name_set.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "bbsdata/io_error_stop.h"
#include "platform/dos_errors.h"

namespace callers {
namespace {

constexpr std::size_t FirstSlotCount = 1024;
constexpr std::size_t NamesReservedAtMost = 1 << 16;
// A name field's width: the longest name it holds and its length byte.
constexpr std::size_t NameFieldWidth = 31;

std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32); }

std::string_view nameAt(const NameSet& names, std::uint32_t start) {
    std::size_t lengthAt = start - 1;
    auto length = static_cast<unsigned char>(names.bytes[lengthAt]);
    return std::string_view(names.bytes).substr(lengthAt + 1, length);
}

// The slot that points to `name`, or the empty slot where it belongs.
std::size_t slotOf(const NameSet& names, std::string_view name, std::size_t hash) {
    std::size_t mask = names.slots.size() - 1;
    std::uint32_t tag = tagOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const NameSlot& entry = names.slots[slot];
        if (entry.start == 0 || (entry.hashTag == tag && nameAt(names, entry.start) == name)) return slot;
    }
}

// At most three in four slots are taken, so that a search soon meets an
// empty one.
bool roomFor(std::size_t nameCount, std::size_t slotCount) { return nameCount * 4 <= slotCount * 3; }

void placeInSlots(NameSet& names, std::size_t slotCount) {
    std::vector<NameSlot> old = std::move(names.slots);
    names.slots.assign(slotCount, NameSlot{});
    for (const NameSlot& entry : old) {
        if (entry.start == 0) continue;
        std::string_view name = nameAt(names, entry.start);
        names.slots[slotOf(names, name, hashOf(name))] = entry;
    }
}

}  // namespace

void reserveNames(NameSet& names, std::size_t count) {
    count = std::min(count, NamesReservedAtMost);
    std::size_t slotCount = std::max(FirstSlotCount, names.slots.size());
    while (!roomFor(count, slotCount)) slotCount *= 2;
    if (slotCount > names.slots.size()) placeInSlots(names, slotCount);
    // Only the bytes that names fill are ever touched.
    names.bytes.reserve(count * NameFieldWidth);
}

bool contains(const NameSet& names, std::string_view name) {
    return !names.slots.empty() && names.slots[slotOf(names, name, hashOf(name))].start != 0;
}

void insert(NameSet& names, std::string_view name) {
    if (!roomFor(names.count + 1, names.slots.size()))
        placeInSlots(names, std::max(FirstSlotCount, names.slots.size() * 2));
    std::size_t hash = hashOf(name);
    NameSlot& slot = names.slots[slotOf(names, name, hash)];
    if (slot.start != 0) return;
    if (names.bytes.size() + 1 + name.size() >= std::numeric_limits<std::uint32_t>::max())
        bbsdata::ioErrorStop(platform::dos::HeapOverflow);
    slot = {tagOf(hash), static_cast<std::uint32_t>(names.bytes.size() + 1)};
    names.bytes += static_cast<char>(name.size());
    names.bytes.append(name);
    ++names.count;
}

}  // namespace callers
