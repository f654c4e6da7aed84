// The lot interface's texts: catalog entries described in text lists, money, motive tip lines
// and the name shown over an object.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "app/lot/phone_book_dialog.hpp"

#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "content/ui_data.hpp"
#include "formats/resource_key.hpp"

#include <charconv>

namespace app {

namespace {

constexpr std::uint32_t kTexts = 0x7F96C284;

// The picture in a box: shrunk by area averaging when larger, else centred on a clear canvas.
ts2::tga::Pixels fitted(const ts2::tga::Pixels& p, int side) {
    // The centring offsets are halved whole numbers: a 30 by 20 picture in a box of 40 starts at
    // 5, 10. One side over the limit is enough to take the resizing path instead.
    const auto box = static_cast<std::uint32_t>(side);
    if (p.width > side || p.height > side) return ts2::tga::resizeBox(p, box, box);
    return ts2::tga::placeOnCanvas(p, box, box, (side - p.width) / 2, (side - p.height) / 2);
}

// The leading decimal number of a text, 0 when it starts with none.
int leadingNumber(const std::string& text) {
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by hand:
    // " +250 each" gives 250.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // from_chars leaves value untouched when no digits follow or the number overflows an int, so
    // this 0 is also the answer in both those cases.
    int value = 0;
    const char* first = text.data() + at;
    if (at < text.size() && text[at] == '+') ++first;
    std::from_chars(first, text.data() + text.size(), value);
    return value;
}

} // namespace

// Reads one entry from a text list and adds its pictures. Only a negative or incomplete entry
// gives nothing; a missing extra line or picture just leaves that part out, so callers must be
// ready for empty pictures.
std::optional<CatalogEntryText> catalogEntryText(ts2::content::UiData& ui, std::string_view name, int listInstance,
                                                 int entry, int extraLine, std::uint32_t pictureGroup,
                                                 std::uint32_t pictureInstance) {
    // Must come before the cast below, which would turn a negative entry into a huge index.
    if (entry < 0) return std::nullopt;
    const std::uint32_t group = ts2::dbpf::instanceOfName(name);
    const std::vector<std::string> strings = ui.texts(group, static_cast<std::uint32_t>(listInstance), 1);
    // An entry takes three texts in a row: number, title, description. Entry 2 uses texts 6, 7 and
    // 8, so the list needs at least 9; a cut-off last entry is refused.
    const std::size_t first = 3 * static_cast<std::size_t>(entry);
    if (first + 2 >= strings.size()) return std::nullopt;
    CatalogEntryText out;
    out.number = leadingNumber(strings[first]);
    out.title = strings[first + 1];
    out.description = strings[first + 2];
    // extraLine counts from 1, and 0 or less means none. The lines come from list 145 of the same
    // group as the entry.
    if (extraLine > 0) {
        const std::vector<std::string> extra = ui.texts(group, 145, 1);
        if (extra.size() >= static_cast<std::size_t>(extraLine))
            out.description += "\n\n" + extra[static_cast<std::size_t>(extraLine - 1)];
    }
    if (const auto picture = ui.image(pictureGroup, pictureInstance);
        picture && picture->width > 0 && picture->height > 0) {
        out.small = fitted(*picture, 40);
        out.large = fitted(*picture, 117);
    }
    return out;
}

// Blocks lie 13 numbers apart, starting at 1, 14, 27 and so on. The cases are single bits, and 16
// comes before 4 in the text order. Combined bits or an unlisted kind give 0, which is no block's
// start.
int aspirationTextBlock(std::int16_t kind) {
    switch (kind) {
    case 1: return 1;
    case 2: return 14;
    case 16: return 27;
    case 4: return 40;
    case 32: return 53;
    case 128: return 66;
    case 256: return 79;
    default: return 0;
    }
}

// The text key has 0x9F in its upper half and the number in its lower, so 5 becomes 0x9F0005; the
// 16-bit cast keeps a large number from spilling into the upper half. Zero gets a plus sign here.
std::string tipLine(ts2::content::UiData& ui, int textNumber, int amount) {
    return "\n" + ui.text(kTexts, 0x9Fu << 16 | static_cast<std::uint16_t>(textNumber), 1) +
           (amount >= 0 ? " +" : " ") + ts2::content::signedGrouped(amount);
}

// Unlike tipLine, zero gets no plus sign here.
std::string tipLineAmountFirst(ts2::content::UiData& ui, int textNumber, int amount) {
    return "\n" + std::string(amount > 0 ? "+" : "") + ts2::content::signedGrouped(amount) + " " +
           ui.text(kTexts, 0x9Fu << 16 | static_cast<std::uint16_t>(textNumber), 1);
}

// Replaces from left to right and never looks inside text it has just put in, so replacing "a"
// with "aa" ends after one pass. An empty search text is turned away first, as it would match at
// every position and the loop wouldn't end.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    if (what.empty()) return text;
    std::size_t at = text.find(what);
    while (at != std::string::npos) {
        text.replace(at, what.size(), with);
        const std::size_t from = at + with.size();
        // from never exceeds the text's size, so the subtraction can't wrap.
        if (text.size() - from < what.size()) break;
        at = text.find(what, from);
    }
    return text;
}

std::string priceText(std::int64_t amount) {
    // The magnitude of the most negative amount still has its digits.
    const std::uint64_t magnitude =
        amount < 0 ? static_cast<std::uint64_t>(-(amount + 1)) + 1 : static_cast<std::uint64_t>(amount);
    const std::string digits = std::to_string(magnitude);
    std::string out = amount < 0 ? "-§" : "§";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: in 1234567 before the 2
        // (six left) and the 5 (three left), giving 1,234,567. The test on i prevents a leading
        // comma for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string moneyText(std::int64_t amount) { return priceText(amount); }

std::string LotUi::objectLabel(const LotLife& lotLife, int object) const {
    const LotLife::Label names = lotLife.labelOf(static_cast<std::int16_t>(object));
    std::string label = joinWords(names.first, names.second);
    // A positive value picks a text that wraps the joined name through its placeholder. Without a
    // screen, or when that text is empty, the plain name is kept.
    if (names.value > 0 && screen) {
        const std::string format = screen->ui.text(kTexts, 0x336u << 16 | static_cast<std::uint16_t>(names.value), 1);
        if (!format.empty()) label = ts2::content::fillPlaceholders(format, {label});
    }
    return label;
}

} // namespace app
