#pragma once
// The dialogs the behaviour code asks for on a lot: the baby names dialog, the phone book, the
// object type picker and the Change Appearance dialog, and the rows the game makes for the phone
// book from the simulation.

#include "app/lot/baby_names_dialog.hpp"
#include "app/lot/change_appearance_dialog.hpp"
#include "app/lot/object_type_picker.hpp"
#include "app/lot/phone_book_dialog.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// One Sim the phone book offers, as the game finds it.
struct PhoneBookRow {
    std::int16_t sim = 0;
    std::string firstName, lastName;
    std::optional<ts2::tga::Pixels> portrait;
    bool isFriend = false;
    std::array<bool, 3> flags{}; // bits 7, 1 and 0 of the relationship's flag word
    std::int32_t score = 0;
};

// The dialog's rows of the offered Sims: the friend flag is the first mark, bit 7 its
// alternative, bits 1 and 0 the second mark and its alternative; every rank 0.
std::vector<PhoneBookDialog::Row> phoneBookDialogRows(std::vector<PhoneBookRow> rows);

} // namespace app
