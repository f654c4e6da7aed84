/*
 * Turns the rows found for the phone book into the rows its dialog shows; the list is taken by
 * value so that names and portraits can be moved out of it.
 */
#include "app/lot/lot_dialog_windows.hpp"

#include <memory>

namespace app {

std::vector<PhoneBookDialog::Row> phoneBookDialogRows(std::vector<PhoneBookRow> rows) {
    std::vector<PhoneBookDialog::Row> out;
    out.reserve(rows.size());
    for (PhoneBookRow& r : rows) {
        PhoneBookDialog::Row row;
        row.id = r.sim;
        row.firstName = std::move(r.firstName);
        row.lastName = std::move(r.lastName);
        // A Sim without a portrait leaves the dialog row's default.
        if (r.portrait) row.portrait = std::make_shared<const ts2::tga::Pixels>(std::move(*r.portrait));
        row.firstMark = r.isFriend;
        row.firstMarkAlternative = r.flags[0];
        row.secondMark = r.flags[1];
        row.secondMarkAlternative = r.flags[2];
        row.score = r.score;
        row.rank = 0;
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace app
