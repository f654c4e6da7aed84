/*
 * Pins the numbers behind the object data and person names, partly while compiling and partly at
 * run time, and checks the conversion between object data indexes and words counted from the semi
 * attributes.
 */
#include "formats/object_data.hpp"

#include <gtest/gtest.h>

namespace ts2::xobj {
namespace {

// The behaviour code addresses these words by number: the names must keep the game's numbers.
static_assert(od::direction == 1 && od::container == 2 && od::containerSlot == 3);
// A changed number stops the build here, before any test runs.
static_assert(od::objectId == 11 && od::lead == 19 && od::room == 29);
static_assert(od::runsAlone == 60 && od::frameUses == 62 && od::slotCount == 67);
static_assert(dataWord::facing == 65 && dataWord::flags == 77 && dataWord::lead == 83);
static_assert(person::neighborId == 31 && person::age == 58 && person::gender == 65 && person::species == 186);

TEST(ObjectData, NamesKeepTheGamesNumbers) {
    struct Row {
        int index;
        int expected;
    };
    for (const Row row : {Row{od::graphic, 0}, Row{od::direction, 1}, Row{od::flags, 8}, Row{od::objectId, 11},
                          Row{od::lead, 19}, Row{od::room, 29}, Row{od::placementFlags, 13}, Row{od::surfaceFlags, 42},
                          Row{od::frameUses, 62}, Row{od::slotCount, 67}, Row{person::priority, 33},
                          Row{person::routeFailure, 62}, Row{person::age, 58}, Row{person::species, 186}})
        EXPECT_EQ(row.index, row.expected);
}

TEST(ObjectData, WordsCountedFromTheSemiAttributesAreSixtyFourFurther) {
    struct Row {
        int word;
        int index;
    };
    // The two functions must undo each other, with word = index + 64. dataWord::flags pairs with
    // od::placementFlags (13 + 64 = 77), not with od::flags, whose index is 8.
    for (const Row row : {Row{dataWord::facing, od::direction}, Row{dataWord::flags, od::placementFlags},
                          Row{dataWord::lead, od::lead}, Row{dataWord::surfaceFlags, od::surfaceFlags},
                          Row{dataWord::objectKind, od::objectKind}, Row{dataWord::room, od::room}}) {
        EXPECT_EQ(objectDataIndex(row.word), row.index);
        EXPECT_EQ(wordOfObjectData(row.index), row.word);
    }
    // Literal numbers catch a mistake that shifts the names and the conversion together.
    EXPECT_EQ(objectDataIndex(65), 1);  // facing
    EXPECT_EQ(objectDataIndex(77), 13); // flags
    EXPECT_EQ(objectDataIndex(83), 19); // lead
}

} // namespace
} // namespace ts2::xobj
