#include "toplist/ranking.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "ending/user_break.h"

namespace toplist {

std::uint32_t countUsers(bbsdata::RecordFile& users) {
    std::int64_t count = bbsdata::countRecords(users, bbsdata::EmptyFile::HoldsNoRecords);
    if (count > std::numeric_limits<std::uint32_t>::max())
        ending::ioErrorStop(platform::dos::HeapOverflow, "USERS.DAT holds more users than can be ranked");
    return static_cast<std::uint32_t>(count);
}

namespace {

// The order of the exchange sort: a larger key first, an equal key in file
// order.
bool ranksBefore(const RankEntry& a, const RankEntry& b) {
    return a.key > b.key || (a.key == b.key && a.recordNumber < b.recordNumber);
}

// The users that rank first among those read so far, `rankCount` at most.
// Until there are that many they are kept in file order; from then on they
// form a heap whose top is the one that ranks last, so that a user read
// later takes a place only with a key larger than that one's, as a later
// user with an equal key ranks after it.
struct Chosen {
    Ranking ranking;
    std::uint32_t rankCount = 0;
    bool inHeapOrder = false;
};

// The heap's top, the user who ranks last, replaced by `entry`, which then
// sinks to its place: in a board sorted by its key every user read takes
// a place, and sinking once is half of taking the top out and putting a
// user in.
void replaceTop(Ranking& heap, const RankEntry& entry) {
    std::size_t at = 0;
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= heap.size()) break;
        if (child + 1 < heap.size() && ranksBefore(heap[child], heap[child + 1])) ++child;
        if (!ranksBefore(entry, heap[child])) break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = entry;
}

void offer(Chosen& chosen, const RankEntry& entry) {
    Ranking& ranking = chosen.ranking;
    if (ranking.size() < chosen.rankCount) {
        ranking.push_back(entry);
        return;
    }
    if (chosen.rankCount == 0) return;
    if (!chosen.inHeapOrder) {
        std::make_heap(ranking.begin(), ranking.end(), ranksBefore);
        chosen.inHeapOrder = true;
    }
    if (entry.key > ranking.front().key) replaceTop(ranking, entry);
}

constexpr unsigned DigitBits = 11;
constexpr std::size_t DigitValues = std::size_t{1} << DigitBits;

// A radix sort on the 32-bit place that `placeOf` gives each element,
// smallest first, eleven bits at a time from the lowest (three rounds):
// stable, so that equal places keep the order they come in, and as quick
// for places in any order as for sorted ones. A round whose bits every
// element has alike moves nothing. Each pass over the elements answers a
// user break as it goes. It is here for the bench's goal of 2x the floor
// for `zirmal 100000` (docs/developing.md): std::stable_sort gives the same
// order, only slower on a large board.
template <typename Element, typename PlaceOf>
void radixSort(platform::Table<Element>& elements, PlaceOf placeOf) {
    auto digitOf = [&](const Element& element, unsigned shift) {
        return (placeOf(element) >> shift) & (DigitValues - 1);
    };
    platform::Table<Element> sorted;
    // On the heap: 16 KiB is too much for a stack that may be small.
    std::vector<std::size_t> starts(DigitValues);
    std::size_t count = elements.size();
    for (unsigned shift = 0; shift < 32; shift += DigitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        ending::forEachTurn(count, [&](std::size_t at) { ++starts[digitOf(elements[at], shift)]; });
        if (std::find(starts.begin(), starts.end(), count) != starts.end()) continue;
        ending::growAnsweringBreaks(sorted, count);
        std::size_t start = 0;
        for (std::size_t& digitCount : starts) start += std::exchange(digitCount, start);
        ending::forEachTurn(count,
                            [&](std::size_t at) { sorted[starts[digitOf(elements[at], shift)]++] = elements[at]; });
        elements.swap(sorted);
    }
}

// The place of a key in the sort, as an unsigned number that is smallest for
// the largest key: the sign bit flipped makes the order of the numbers that
// of the keys, and every bit inverted turns it round.
std::uint32_t sortPlaceOf(std::int32_t key) { return ~(static_cast<std::uint32_t>(key) ^ 0x80000000u); }

bool stillTheFileRead(const bbsdata::RecordFile& users, const KeysPass& keys) {
    return keys.readWholeFile && users.isOpen && platform::sameStamp(users.passStamp, keys.stamp);
}

// A ranked user to be read again: its record, and the line it goes on.
struct RankedRecord {
    std::uint32_t recordNumber = 0;
    std::uint32_t rankIndex = 0;
};

}  // namespace

KeysPass readRankKeys(bbsdata::RecordFile& users, std::uint32_t userCount, const TopListVariant& variant,
                      std::uint32_t rankCount, const options::ExclusionList& excluded) {
    bbsdata::reopen(users);
    KeysPass keys;
    keys.stamp = users.passStamp;
    keys.readWholeFile = users.isOpen && bbsdata::passHoldsExactly(users, userCount);
    Chosen chosen{{}, rankCount, false};
    chosen.ranking.reserve(std::min(rankCount, userCount));
    // Every user may be shown: the lines are taken as the records are read.
    bool keepLines = rankCount >= userCount;
    if (keepLines) ending::growAnsweringBreaks(keys.lines, userCount);
    for (std::uint32_t index = 0; index < userCount; ++index) {
        bbsdata::RecordBytes user = bbsdata::readRecord(users);
        keys.totals.uploadBytes += bbsdata::readI32(user, bbsdata::user::UploadBytes);
        keys.totals.downloadBytes += bbsdata::readI32(user, bbsdata::user::DownloadBytes);
        if (options::isExcluded(excluded, bbsdata::readTextView(user, bbsdata::user::Name))) continue;
        offer(chosen, {bbsdata::readI32(user, variant.rankingField), index + 1});
        if (keepLines) keys.lines[index] = rankedUserOf(variant, user);
    }
    keys.ranking = std::move(chosen.ranking);
    // A heap's users go back to file order, which the sort keeps among ties.
    if (chosen.inHeapOrder) radixSort(keys.ranking, [](const RankEntry& entry) { return entry.recordNumber; });
    return keys;
}

void sortRanking(Ranking& ranking) {
    radixSort(ranking, [](const RankEntry& entry) { return sortPlaceOf(entry.key); });
}

const RankedUser& lineOfRank(const RankedLines& lines, const Ranking& ranking, std::size_t rankIndex) {
    if (lines.byRecordNumber) return lines.lines[ranking[rankIndex].recordNumber - 1];
    return lines.lines[rankIndex];
}

RankedLines fetchRankedUsers(bbsdata::RecordFile& users, KeysPass& keys, const TopListVariant& variant) {
    bbsdata::reopen(users);
    if (!keys.lines.empty() && stillTheFileRead(users, keys)) return {std::move(keys.lines), true};
    keys.lines = {};
    std::size_t rankCount = keys.ranking.size();
    platform::Table<RankedRecord> records;
    ending::growAnsweringBreaks(records, rankCount);
    ending::forEachTurn(rankCount, [&](std::size_t at) {
        records[at] = {keys.ranking[at].recordNumber, static_cast<std::uint32_t>(at)};
    });
    radixSort(records, [](const RankedRecord& record) { return record.recordNumber; });
    RankedLines ranked;
    ending::growAnsweringBreaks(ranked.lines, rankCount);
    ending::forEachTurn(rankCount, [&](std::size_t at) {
        bbsdata::RecordBytes user = bbsdata::readRecordNumber(users, records[at].recordNumber);
        ranked.lines[records[at].rankIndex] = rankedUserOf(variant, user);
    });
    return ranked;
}

TransferTotals allUsersTotals(bbsdata::RecordFile& users, const KeysPass& keys) {
    bbsdata::reopen(users);
    if (stillTheFileRead(users, keys)) return keys.totals;
    return sumTransferTotals(users);
}

}  // namespace toplist
