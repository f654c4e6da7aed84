// The rules of the behaviour code's pickers: the phone book's rows and when newborns get the baby
// names dialog.

#include "app/lot/lot_dialogs.hpp"

#include <gtest/gtest.h>

#include <map>

// These tests feed hand-made relationships, names, portraits and person data to the phone book and
// baby names rules and compare the answers with tables. Lookups go in as lambdas, so no game data
// is loaded, and a lookup that finds nothing must still leave a usable row.
TEST(LotDialogs, PhoneBookRowsTakeNamesAndTheCallersRelationship) {
    // The two numbers after the id add up to the row's score: 30 and -10 give 20 for Sim 5.
    const std::vector<app::RelationshipEntry> relationships{{5, 30, -10, 0x10}, // friend by bit 4
                                                            {6, 1, 2, 0x20 | 0x80 | 0x01},
                                                            {8, 7, 7, 0x02}};
    // Only Sim 6 has a name; the other rows must come out with an empty first name.
    const auto names = [](std::int16_t sim) -> std::optional<app::SimNames> {
        if (sim == 6) return app::SimNames{"Ann", "Lee", false};
        return std::nullopt;
    };
    const auto portraits = [](std::int16_t sim) -> std::optional<ts2::tga::Pixels> {
        if (sim != 5) return std::nullopt;
        ts2::tga::Pixels p;
        p.width = p.height = 1;
        p.rgba = {1, 2, 3, 4};
        return p;
    };
    // The ids are in another order than the relationships, and 9 has none, so rows must follow the
    // ids asked for.
    const auto rows = app::phoneBookRows({6, 9, 5, 8}, relationships, names, portraits);
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
        std::int16_t sim;
        const char* first;
        bool isFriend;
        std::array<bool, 3> flags;
        std::int32_t score;
        bool portrait;
    } expected[] = {{6, "Ann", true, {true, false, true}, 3, false},
                    {9, "", false, {false, false, false}, 0, false}, // no relationship
                    {5, "", true, {false, false, false}, 20, true},
                    {8, "", false, {false, true, false}, 14, false}};
    // Safe to index expected by the row number because the size was asserted to be 4.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].sim, expected[i].sim);
        EXPECT_EQ(rows[i].firstName, expected[i].first);
        EXPECT_EQ(rows[i].isFriend, expected[i].isFriend);
        EXPECT_EQ(rows[i].flags, expected[i].flags);
        EXPECT_EQ(rows[i].score, expected[i].score);
        EXPECT_EQ(rows[i].portrait.has_value(), expected[i].portrait);
    }
    EXPECT_EQ(rows[0].lastName, "Lee");
}

TEST(LotDialogs, BabyNamesOpenForBabiesAndTwinsOnly) {
    struct Case {
        std::int16_t a, b;
        std::int16_t ageA, flag186;
        bool wanted;
    } cases[] = {
        {10, 0, 0, 0, true},  // a baby
        {10, 11, 2, 0, true}, // twins, whatever their age
        {10, 0, 2, 0, false}, // one grown Sim keeps its name
        {10, 0, 0, 1, false}, // person data 186 set
        {0, 11, 0, 0, false}, // no first id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a * 100 + c.b);
        // Person data 58 is the age here; a second baby answers 0 to everything, so only the first
        // Sim's values vary.
        const auto data = [&](std::int16_t sim, int index) -> std::int16_t {
            if (sim != c.a) return 0;
            return index == 58 ? c.ageA : index == 186 ? c.flag186 : 0;
        };
        // The twins case passes with age 2 because a second id is enough, while a first id of 0
        // refuses even with 11 as the second.
        EXPECT_EQ(app::babyNamesDialogWanted(c.a, c.b, data), c.wanted);
    }
}
