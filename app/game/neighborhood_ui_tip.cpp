// The lot tip: a small frame above the lot under the pointer naming its household or the lot, the
// price of a vacant lot, or an apartment building's households with a unit icon each.

#include "app/game/neighborhood_ui.hpp"

#include "content/text_format.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

namespace {

// Builds the lot tip once as a hidden window, then fills and moves it as lots are pointed at.
// buildTip makes the frame and its single icon; showLotTip looks up the lot's card, has tipLines
// turn it into styled lines, and lays those out in rows it keeps in tipRows. tipLot remembers
// which lot is laid out, so repeated calls for that lot only move the frame. Without a screen or a
// tip window showLotTip shows nothing, so buildTip has to succeed first.
constexpr std::uint32_t kPictureGroup = 0x499DB772, kTipFrame = 0x14416193, kUnitIcon = 0xDAFE8501;
// The font does more than style a line: showLotTip compares it with kNameFont to pick which of a
// row's two text windows to use.
const std::string kNameFont = "0x4a809916", kPriceFont = "0x4a809917";

// Doubled braces print as single ones, so kTipFrame gives "{499db772,14416193}".
std::string image(std::uint32_t instance) { return fmt::format("{{{:08x},{:08x}}}", kPictureGroup, instance); }

} // namespace

void NeighborhoodUi::buildTip() {
    // The rows hold numbers of windows made under an earlier tip window, so they are dropped
    // before a new one is made.
    tipRows.clear();
    tipLot = 0;
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    tipWindow =
        s.addWindows({windowElement("IGZWinGen", {{"image", image(kTipFrame)}, {"edgeimage", "yes"}})}, 0, 0, -1);
    if (tipWindow < 0) return;
    tipIcon = s.addWindows({windowElement("IGZWinBMP", {{"image", image(kUnitIcon)}})}, 0, 0, tipWindow);
    if (uiData)
        if (const auto frame = uiData->image(kPictureGroup, kTipFrame);
            frame && frame->width >= 60 && frame->height >= 60) {
            ts2::tga::Pixels corner;
            corner.width = corner.height = 60;
            corner.rgba.resize(60 * 60 * 4);
            // Copies the top left 60 by 60 pixels. The two strides differ: with a frame 64 pixels
            // wide, row 1 starts at byte 256 in the source and at byte 240 in the corner. The size
            // check above keeps each read inside the picture.
            for (std::size_t row = 0; row < 60; ++row)
                std::copy_n(frame->rgba.begin() + static_cast<std::ptrdiff_t>(row * std::size_t(frame->width) * 4),
                            60 * 4, corner.rgba.begin() + static_cast<std::ptrdiff_t>(row * 60 * 4));
            s.setPicture(tipWindow, std::move(corner));
            s.setEdge(tipWindow, 16);
        }
    s.makePassive(tipWindow);
    s.setVisible(tipWindow, false);
}

std::vector<NeighborhoodUi::TipLine> NeighborhoodUi::tipLines(const LotCard& card) const {
    std::vector<TipLine> lines;
    if (card.units.empty()) {
        // Vacancy is tested first, so it wins over the card's kind.
        const std::string first = card.vacant                  ? uiText(0x82, 1)
                                  : card.kind == CardKind::Lot ? card.lotName
                                                               : card.familyName;
        lines.push_back({kNameFont, first, false});
        if (card.vacant && card.money) lines.push_back({kPriceFont, ts2::content::moneyText(*card.money), false});
        return lines;
    }
    for (std::size_t i = 0; i < card.units.size(); ++i) {
        // An empty line separates neighbours, so three units give five lines.
        if (i > 0) lines.push_back({kNameFont, "", false});
        // A unit without a card still gets its line, with empty text but with the icon flag set.
        lines.push_back({kNameFont, card.units[i] ? card.units[i]->familyName : std::string(), true});
    }
    // Fewer listed units than the building holds adds a spacer and the price range: two units out
    // of four make 3 + 2 = 5 lines.
    if (static_cast<std::int64_t>(card.units.size()) < card.unitCount) {
        lines.push_back({kPriceFont, "", false});
        lines.push_back({kPriceFont,
                         ts2::content::moneyText(card.priceFrom) + " - " + ts2::content::moneyText(card.priceTo),
                         false});
    }
    return lines;
}

void NeighborhoodUi::showLotTip(std::uint32_t lot, int x, int y) {
    if (!screen || tipWindow < 0) {
        tipLot = 0;
        return;
    }
    ts2::ui::Screen& s = *screen;
    const auto found = cards.find(lot);
    if (found == cards.end()) {
        s.setVisible(tipWindow, false);
        tipLot = 0;
        return;
    }
    // Layout runs only when the lot changes. New card contents for the same lot show up only after
    // tipLot has gone back to 0.
    if (lot != tipLot) {
        const LotCard& card = found->second;
        const auto lines = tipLines(card);
        std::vector<std::pair<int, int>> sizes;
        int maxWidth = 0, totalHeight = 0;
        for (const auto& line : lines) {
            // An empty line is measured as a blank so that it keeps a height; its width is left
            // out of the maximum.
            sizes.push_back(s.measureText(line.font, line.text.empty() ? " " : line.text));
            if (!line.text.empty()) maxWidth = std::max(maxWidth, sizes.back().first);
            totalHeight += sizes.back().second;
        }
        // A vacant lot has no household to show the icon of, whatever its kind.
        const bool household = card.kind == CardKind::Household && !card.vacant;
        // With the icon, text starts at 16 + 24 + 4 = 44. Text 100 wide then gives a window of
        // 164, leaving 20 on the right.
        const int iconSpace = household ? 24 : 0, indent = household ? 44 : 20;
        const int inner = std::max(iconSpace, totalHeight);
        s.setSize(tipWindow, maxWidth + iconSpace + 40, inner + 32);
        s.setVisible(tipIcon, household && card.units.empty());
        s.setSize(tipIcon, 24, 24);
        // Same as (inner + 32 - 24) / 2, which centres the icon in the window's height.
        s.setPosition(tipIcon, 16, (inner + 8) / 2);
        // Rows are only ever added here and are reused for later lots. Each has a text window per
        // font, because the font is given when the window is made.
        while (tipRows.size() < lines.size()) {
            TipRow row;
            row.textA = s.addWindows({windowElement("IGZWinText", {{"font", kNameFont}})}, 0, 0, tipWindow);
            row.textB = s.addWindows({windowElement("IGZWinText", {{"font", kPriceFont}})}, 0, 0, tipWindow);
            row.icon = s.addWindows({windowElement("IGZWinBMP", {{"image", image(kUnitIcon)}})}, 0, 0, tipWindow);
            for (const int text : {row.textA, row.textB}) s.setTextColor(text, {0, 0, 0, 1});
            s.setSize(row.icon, 24, 24);
            tipRows.push_back(row);
        }
        int lineTop = (inner + 32 - totalHeight) / 2;
        // Runs over the rows, not the lines, so that rows left from a longer tip get hidden.
        for (std::size_t i = 0; i < tipRows.size(); ++i) {
            const TipRow& row = tipRows[i];
            if (i >= lines.size()) {
                for (const int w : {row.textA, row.textB, row.icon}) s.setVisible(w, false);
                continue;
            }
            const TipLine& line = lines[i];
            const auto [w, h] = sizes[i];
            const int text = line.font == kNameFont ? row.textA : row.textB;
            s.setVisible(text, !line.text.empty());
            // The other text window may still be showing from the lot before.
            s.setVisible(text == row.textA ? row.textB : row.textA, false);
            s.setVisible(row.icon, !card.units.empty() && line.unitIcon);
            s.setCaption(text, line.text);
            s.setSize(text, w + 2, h);
            s.setPosition(text, indent, lineTop);
            s.setPosition(row.icon, 16, lineTop + (h - 24) / 2);
            lineTop += h;
        }
        tipLot = lot;
    }
    // Done on each call, after any resize, because it reads the final size. A 164 by 62 tip for
    // the point 400, 300 lands at 318, 210.
    s.setPosition(tipWindow, x - s.width(tipWindow) / 2, y - s.height(tipWindow) - 28);
    s.setVisible(tipWindow, true);
}

} // namespace app
