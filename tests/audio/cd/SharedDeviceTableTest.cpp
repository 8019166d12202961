// The shared table's layout and the free-slot search.
#include "audio/cd/SharedDeviceTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

using namespace kalderin::cd;

namespace {

// Offsets pin the layout: 8 header bytes, 16 slots of 108 bytes ending at 1736, 64 bytes of mutex
// handles up to 1800, then the 4-byte search start, giving 1804 in all.
TEST(SharedDeviceTable, Layout) {
    EXPECT_EQ(sizeof(SharedDeviceTable), 1804u);
    EXPECT_EQ(offsetof(SharedDeviceTable, version), 4u);
    EXPECT_EQ(offsetof(SharedDeviceTable, slots), 8u);
    EXPECT_EQ(offsetof(SharedDeviceTable, mutexHandles), 8u + 16 * 108);
    EXPECT_EQ(offsetof(SharedDeviceTable, nextSearchStart), 1800u);
    EXPECT_EQ(offsetof(DeviceSlot, setting), 36u);
}

TEST(SharedDeviceTable, InitialisedTableIsEmptyWithSizeAndVersion) {
    SharedDeviceTable table;
    // Filling with 0xFF first makes the test fail on any checked field that initialiseTable leaves
    // unwritten.
    std::memset(&table, 0xFF, sizeof table);
    initialiseTable(table);
    EXPECT_EQ(table.size, 1804u);
    EXPECT_EQ(table.version, 2u);
    EXPECT_TRUE(tableMatchesLayout(table));
    // Once size and version are written, the table must no longer count as blank.
    EXPECT_FALSE(tableIsBlank(table));
    for (const DeviceSlot& s : table.slots) EXPECT_EQ(s.inUse, 0u);
    EXPECT_EQ(table.nextSearchStart, 0u);
}

struct SearchCase {
    std::vector<int> used;
    uint32_t start;
    int expected;
};

class FreeSlotSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FreeSlotSearch, IsCyclicFromTheStartIndex) {
    SharedDeviceTable table;
    initialiseTable(table);
    for (int i : GetParam().used) table.slots[i].inUse = 1;
    table.nextSearchStart = GetParam().start;
    EXPECT_EQ(findFreeSlot(table), GetParam().expected);
}

// The cases trace the wrap-around search. With 5 and 6 in use and start 5 it finds 7. With 14 and
// 15 in use from 14 it wraps to 0. From 15 with only 0 to 2 in use, 15 itself is free. With all
// sixteen in use it returns -1.
INSTANTIATE_TEST_SUITE_P(Cases, FreeSlotSearch,
                         ::testing::Values(SearchCase{{}, 0, 0}, SearchCase{{}, 5, 5}, SearchCase{{5, 6}, 5, 7},
                                           SearchCase{{14, 15}, 14, 0}, SearchCase{{0, 1, 2}, 15, 15},
                                           SearchCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 3, -1}));

// An address matches only when adapter, target and lun all agree in a slot marked in use: the same
// address in a free slot, or another lun, gives -1.
TEST(SharedDeviceTable, FindsAnAddressOnlyInASlotInUse) {
    SharedDeviceTable table;
    initialiseTable(table);
    table.slots[4] = DeviceSlot{};
    table.slots[4].adapter = 1;
    table.slots[4].target = 2;
    table.slots[4].lun = 0;
    EXPECT_EQ(findSlotOf(table, 1, 2, 0), -1);
    table.slots[4].inUse = 1;
    EXPECT_EQ(findSlotOf(table, 1, 2, 0), 4);
    EXPECT_EQ(findSlotOf(table, 1, 2, 1), -1);
}

}  // namespace
