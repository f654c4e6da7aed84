/*
 * Checks how reference lists are read: version 1 entries have three numbers and leave the last key
 * field 0, version 2 entries have four.
 */
#include "formats/reference_list.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using ts2::dbpf::ResourceKey;
using ts2::scenegraph::readReferenceList;
using ts2::test::ByteBuilder;

TEST(ReferenceList, VersionsAndShortLists) {
    ByteBuilder v1;
    v1.u32(0xDEADBEEF).u32(1).u32(2).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6);
    EXPECT_EQ(readReferenceList(v1.span()), (std::vector<ResourceKey>{{1, 2, 3, 0}, {4, 5, 6, 0}}));

    ByteBuilder v2;
    v2.u32(0xDEADBEEF).u32(2).u32(3);
    // Ten numbers fill two of the three promised entries; the incomplete third is dropped.
    for (std::uint32_t i = 0; i < 10; ++i) v2.u32(i);
    EXPECT_EQ(readReferenceList(v2.span()), (std::vector<ResourceKey>{{0, 1, 2, 3}, {4, 5, 6, 7}}));

    ByteBuilder none;
    none.u32(0).u32(2).u32(0).u32(9).u32(9).u32(9).u32(9);
    EXPECT_TRUE(readReferenceList(none.span()).empty());

    // A missing count throws instead.
    EXPECT_THROW(readReferenceList(ByteBuilder{}.u32(0).u32(2).span()), std::runtime_error);
}
