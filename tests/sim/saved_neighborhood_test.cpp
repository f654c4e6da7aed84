/*
 * Checks the hash order of id lists, the sort order of DataValue and the removal of a neighbor
 * from a SavedNeighborhood. The values are built in place, with no loaded neighborhood needed.
 */
#include "sim/saved_neighborhood.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace ts2::sim {
namespace {

TEST(HashedOrder, SmallListsFollowTheBuckets) {
    EXPECT_EQ(hashBucket(2), 37u);
    EXPECT_EQ(hashBucket(1), 165u);
    EXPECT_EQ(hashBucket(3), 165u);
    const std::vector<std::int32_t> ids{1, 2, 3};
    EXPECT_EQ(hashOrderedIds(ids), (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(HashedOrder, LongListsStayAsGiven) {
    std::vector<std::int32_t> ids(194);
    std::iota(ids.begin(), ids.end(), 1);
    // Bucket order would have put 2 ahead of 1, so this shows that a list of 194 ids is not
    // reordered.
    EXPECT_EQ(hashOrderedIds(ids), ids);
}

TEST(HashedOrder, MergeKeepsOldAtTheBackAndPutsNewInFront) {
    const std::vector<std::int32_t> old{1, 2, 7};
    const std::vector<std::int32_t> valid{1, 2};
    const std::vector<std::int32_t> added{3, 2, 3};
    // 1 and 3 share bucket 165: kept 1 at the back, new 3 in front of it.
    EXPECT_EQ(mergeHashOrderedIds(old, valid, added), (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(DataValue, OrderByKindThenValueWithNaNsLast) {
    const float nan = std::nanf("");
    // The kind is compared before the value, so the number 5 sorts before the integer -3.
    EXPECT_TRUE(DataValue::ofNumber(5) < DataValue::ofInteger(-3));
    EXPECT_TRUE(DataValue::ofNumber(1) < DataValue::ofNumber(nan));
    EXPECT_FALSE(DataValue::ofNumber(nan) < DataValue::ofNumber(1));
    // With a plain float comparison NaN would be equivalent to every number, which breaks the
    // strict weak ordering std::map needs. Sorted last and equivalent to itself, it works as a
    // key.
    EXPECT_FALSE(DataValue::ofNumber(nan) < DataValue::ofNumber(nan));
    EXPECT_TRUE(DataValue::ofInteger(-2) < DataValue::ofInteger(1));
    // Read as signed, 0xFFFFFFFF would be -1 and sort first.
    EXPECT_TRUE(DataValue::ofUnsigned(1) < DataValue::ofUnsigned(0xFFFFFFFF));
    EXPECT_TRUE(DataValue::ofTruth(false) < DataValue::ofTruth(true));
    EXPECT_TRUE(DataValue::ofText("ab") < DataValue::ofText("b"));
    std::map<DataValue, DataValue> map;
    map[DataValue::ofNumber(nan)] = DataValue::ofInteger(1);
    map[DataValue::ofNumber(nan)] = DataValue::ofInteger(2);
    EXPECT_EQ(map.size(), 1u);
}

TEST(SavedNeighborhood, DropNeighborTakesItOutEverywhere) {
    SavedNeighborhood hood;
    hood.simDescriptions[4] = {};
    hood.neighbors[4] = {};
    hood.familyTies[4] = {};
    hood.relationships[{4, 5}] = {1};
    hood.relationships[{5, 4}] = {1};
    hood.relationships[{5, 6}] = {1};
    hood.dropNeighbor(4);
    EXPECT_TRUE(hood.simDescriptions.empty());
    EXPECT_TRUE(hood.neighbors.empty());
    EXPECT_TRUE(hood.familyTies.empty());
    EXPECT_EQ(hood.relationships.size(), 1u);
}

} // namespace
} // namespace ts2::sim
