/*
 * Compares the whole line missingContentLine returns with the expected text, for a table of
 * refused objects, wall coverings and models.
 */
#include "app/viewer_missing.hpp"

#include <gtest/gtest.h>

TEST(ViewerMissing, OneLineOfTheCountsAndFirstNamesOfWhatTheInstallLacks) {
    // Object 6 was refused for its position, not for lacking content, so these five refusals count
    // as four objects.
    const std::vector<ts2::sim::ObjectRefusal> refusals{{5, "no definition for 0x39CCF441 Mailbox"},
                                                        {6, "position out of range"},
                                                        {7, "no definition for 0x11111111 Flamingo"},
                                                        {8, "no definition for 0x22222222 Lamp"},
                                                        {9, "no definition for an untyped object"}};
    struct Case {
        std::vector<ts2::sim::ObjectRefusal> refusals;
        std::set<std::string> coverings;
        std::vector<std::string> models;
        std::string line;
    };
    // Coverings come sorted from their set, and the chair named twice counts as one model. Up to
    // three names are written out and the rest counted, so five models give a, b, c and 2 more. A
    // kind with nothing missing is left out, and with none at all the line is empty.
    const Case cases[] = {
        {{}, {}, {}, ""},
        {{{6, "position out of range"}}, {}, {}, ""},
        {refusals,
         {"wall_pink", "wall_blue"},
         {"chair", "chair", "sofa"},
         "the install lacks what this lot needs: 4 objects without their definitions (no definition for 0x39CCF441 "
         "Mailbox, no definition for 0x11111111 Flamingo, no definition for 0x22222222 Lamp and 1 more); 2 wall "
         "coverings (wall_blue, wall_pink); 2 models (chair, sofa)"},
        {{}, {"wall_pink"}, {}, "the install lacks what this lot needs: 1 wall covering (wall_pink)"},
        {{{1, "no definition for 0x39CCF441 Mailbox"}},
         {},
         {"a", "b", "c", "d", "e"},
         "the install lacks what this lot needs: 1 object without its definition (no definition for 0x39CCF441 "
         "Mailbox); 5 models (a, b, c and 2 more)"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::missingContentLine(c.refusals, c.coverings, c.models), c.line);
}
