#include "platform/table_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t LargePageEntries = 2 * 1024 * 1024 / sizeof(std::uint64_t);

void expectHoldsItsIndices(const platform::Table<std::uint64_t>& table) {
    std::size_t wrong = 0;
    for (std::size_t index = 0; index < table.size(); ++index) wrong += table[index] != index;
    EXPECT_EQ(wrong, 0u) << table.size() << " entries";
}

// Tables on both sides of a large page, from the heap and mapped apart, hold
// every entry written, and give their memory back as they took it (the
// sanitized build checks the giving back).
TEST(TableMemory, TablesOfEverySizeHoldWhatIsWrittenInThem) {
    for (std::size_t size :
         {std::size_t{1}, std::size_t{1000}, LargePageEntries - 1, LargePageEntries, LargePageEntries * 3 / 2 + 1}) {
        platform::Table<std::uint64_t> table(size);
        for (std::size_t index = 0; index < size; ++index) table[index] = index;
        expectHoldsItsIndices(table);
    }
}

TEST(TableMemory, ATableGrowingPastALargePageKeepsItsEntries) {
    platform::Table<std::uint64_t> table;
    for (std::size_t index = 0; index < LargePageEntries * 2 + 5; ++index) table.push_back(index);
    expectHoldsItsIndices(table);
    table.resize(10);
    table.shrink_to_fit();
    expectHoldsItsIndices(table);
}

}  // namespace
