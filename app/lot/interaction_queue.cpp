/*
 * Turns a list of queue entries into icon windows made from two script templates and moves them to
 * their places over several calls. build comes first: it stores the screen and reads templates,
 * masks and layout values, and update does nothing until it has a row template. update matches
 * entries to slots by id, refreshes only what changed and takes one movement step from the clock.
 * Slots that lose their entry are hidden and marked unused, so a later entry can take over their
 * windows. hitTest, hover and setShown work on the same slots and on the positions update gave
 * them.
 */
#include "app/lot/interaction_queue.hpp"

#include "content/panel_layout.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace app {

namespace {

constexpr std::uint32_t kConstantsScript = 0xCCD02691, kTemplatesScript = 0x0609A1C0;

// Searches depth first, a parent before its children, so the first match in script order wins. The
// pointer leads into the given elements and is good only as long as they live.
const ts2::uiscript::Element* findElement(const std::vector<ts2::uiscript::Element>& elements, std::uint32_t id) {
    for (const ts2::uiscript::Element& e : elements) {
        if (e.number("id") == id) return &e;
        if (const ts2::uiscript::Element* found = findElement(e.children, id)) return found;
    }
    return nullptr;
}

std::vector<std::string> captionsOf(const ts2::uiscript::Element& e) {
    std::vector<std::string> out;
    for (const ts2::uiscript::Element& c : e.children) out.push_back(c.text("caption"));
    return out;
}

// The child with id 3 is the one update later draws the picture into, so its own image gives the
// shape. The last number of its image list picks the picture; without that child or an image the
// mask is empty.
ts2::tga::Pixels maskOf(ts2::ui::Screen& s, const ts2::uiscript::Element& e) {
    for (const ts2::uiscript::Element& c : e.children)
        if (c.number("id") == 3u) {
            const std::vector<std::int64_t> image = c.numbers("image");
            if (image.empty()) return {};
            return panelPicture(s, static_cast<std::uint32_t>(image.back()));
        }
    return {};
}

} // namespace

// Each value a script lacks keeps the member's default. The screen is stored before any script is
// read, so it stays set even when reading fails.
void InteractionQueue::build(ts2::ui::Screen& s) {
    screen = &s;
    try {
        const auto constants = s.ui.uiScript(kPanelScripts, kConstantsScript);
        if (constants && !constants->empty()) {
            const std::vector<std::string> captions = captionsOf(constants->front());
            kLocationX = captionValue(captions, "kLocationX").value_or(kLocationX);
            kLocationY = captionValue(captions, "kLocationY").value_or(kLocationY);
            kIconMarginX = captionValue(captions, "kIconMarginX").value_or(kIconMarginX);
        }
        const auto templates = s.ui.uiScript(kPanelScripts, kTemplatesScript);
        if (templates) {
            const ts2::uiscript::Element* row = findElement(*templates, 256);
            const ts2::uiscript::Element* column = findElement(*templates, 512);
            if (row && column) {
                // row and column point into the local script result, so copies are kept for
                // update, which makes windows from them later.
                rowTemplate = *row;
                columnTemplate = *column;
                const std::vector<std::int64_t> a = row->numbers("area"), b = column->numbers("area");
                // The four numbers are used as left, top, right and bottom. A row area of 10, 20,
                // 61, 72 gives icons of 51 x 52, and a column area with its top at 75 then gives a
                // gap of 3.
                if (a.size() == 4 && b.size() == 4) {
                    iconWidth = static_cast<int>(a[2] - a[0]);
                    iconHeight = static_cast<int>(a[3] - a[1]);
                    columnGap = static_cast<int>(b[1] - a[3]);
                }
                if (const ts2::uiscript::Element* animation = findElement(*templates, 768)) {
                    const std::vector<std::string> captions = captionsOf(*animation);
                    kAnimationSteps = captionValue(captions, "kAnimationSteps").value_or(kAnimationSteps);
                    kAnimationDelta = static_cast<float>(captionValue(captions, "kAnimationDelta").value_or(1));
                }
                rowMask = maskOf(s, *row);
                columnMask = maskOf(s, *column);
            }
        }
    } catch (const std::runtime_error&) {
        // Scripts that don't parse keep the defaults and make no slots.
    }
}

// Entry ids must be distinct, since a slot is found by id alone and two entries with one id would
// share it. The order of the entries decides the places, not the order of the slots.
void InteractionQueue::update(const std::vector<Entry>& entries) {
    if (!screen || !rowTemplate) return;
    ts2::ui::Screen& s = *screen;
    // Slots whose entry is gone are released before the entries are handled, so a new entry can
    // reuse their windows in this same call.
    for (Slot& slot : slots) {
        if (!slot.used) continue;
        const bool listed =
            std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == slot.entryId; });
        if (listed) continue;
        slot.used = false;
        s.setVisible(slot.rowWindow, false);
        s.setVisible(slot.columnWindow, false);
    }
    flags.clear();
    for (const Entry& e : entries) flags.push_back(e.inColumn);
    const ts2::content::RowLayout layout{kLocationX, kLocationY, iconWidth, kIconMarginX, iconHeight, columnGap};
    const std::vector<ts2::content::RowPlace> places = ts2::content::rowLayout(flags, layout);
    const std::uint64_t now = clock.ns();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        Slot* slot = nullptr;
        for (Slot& candidate : slots)
            if (candidate.used && candidate.entryId == e.id) slot = &candidate;
        if (!slot) {
            for (Slot& candidate : slots)
                if (!candidate.used && candidate.rowWindow >= 0 && candidate.columnWindow >= 0) {
                    slot = &candidate;
                    break;
                }
            if (!slot) {
                Slot made;
                // A slot gets both kinds of window at once, so an entry that moves between row and
                // column only switches which one is visible. The pointer is taken after push_back
                // because growing the vector can move the slots.
                made.rowWindow = s.addWindows({*rowTemplate}, 0, 0, -1);
                made.columnWindow = s.addWindows({*columnTemplate}, 0, 0, -1);
                slots.push_back(std::move(made));
                slot = &slots.back();
            }
            // Forgetting what the windows showed for the former entry forces the steps below to
            // run: an empty optional differs from both true and false, and pictureValid is
            // separate because a null picture is a proper value.
            slot->entryId = e.id;
            slot->used = true;
            slot->pictureValid = false;
            slot->placed = false;
            slot->link.reset();
            slot->markA.reset();
            slot->markB.reset();
            slot->tip.clear();
        }
        // The remembered values describe the other window after a switch, so everything is set
        // again on the new one.
        const bool kindChanged = slot->inColumn != e.inColumn;
        const int window = e.inColumn ? slot->columnWindow : slot->rowWindow;
        s.setVisible(e.inColumn ? slot->rowWindow : slot->columnWindow, false);
        // A hidden queue is still kept up to date, which lets setShown(true) simply make the
        // windows visible.
        s.setVisible(window, shown);
        const int x = i < places.size() ? places[i].x : 0, y = i < places.size() ? places[i].y : 0;
        // A new or switched icon jumps straight to its place; only one that stays in the same
        // window glides.
        if (!slot->placed || kindChanged) {
            slot->x = static_cast<float>(x);
            slot->y = static_cast<float>(y);
            s.setPosition(window, x, y);
            slot->placed = true;
        } else if (x != slot->targetX || y != slot->targetY) {
            // The glide starts from where the window is now, and the step time restarts so that
            // the time spent at rest doesn't count as movement.
            slot->x = static_cast<float>(s.x(window));
            slot->y = static_cast<float>(s.y(window));
            slot->lastStep = now;
        }
        slot->targetX = x;
        slot->targetY = y;
        slot->inColumn = e.inColumn;
        const bool link = i < places.size() && places[i].linked;
        if (slot->link != link || kindChanged) {
            slot->link = link;
            s.setVisible(s.findChild(window, 1), !link);
            s.setVisible(s.findChild(window, 2), link);
        }
        if (slot->markA != e.markA || slot->markB != e.markB || kindChanged) {
            slot->markA = e.markA;
            slot->markB = e.markB;
            s.setVisible(s.findChild(window, 4), e.markB);
            s.setVisible(s.findChild(window, 5), e.markA);
        }
        if (slot->tip != e.name || kindChanged) {
            slot->tip = e.name;
            s.setTipText(window, e.name);
        }
        // Pictures are compared by pointer, so new pixels under the same pointer go unnoticed.
        // Cutting to the mask runs only when this test passes.
        if (!slot->pictureValid || kindChanged || slot->picture != e.picture) {
            slot->pictureValid = true;
            slot->picture = e.picture;
            const int icon = s.findChild(window, 3);
            s.setVisible(icon, e.picture != nullptr);
            s.setVisible(s.findChild(window, 7), e.picture != nullptr);
            if (e.picture) s.setPicture(icon, ts2::tga::multiplyAlpha(*e.picture, e.inColumn ? columnMask : rowMask));
        }
        if (slot->x != static_cast<float>(slot->targetX) || slot->y != static_cast<float>(slot->targetY)) {
            // The division drops parts of a millisecond. When nothing is left, lastStep stays, so
            // the time adds up: with calls 0.4 ms apart the third one sees 1.2 ms and steps by 1.
            const double ms = static_cast<double>((now - slot->lastStep) / 1'000'000);
            if (ms > 0) {
                slot->lastStep = now;
                slot->x = ts2::content::stepToward(slot->x, static_cast<float>(slot->targetX), ms, kAnimationSteps,
                                                   kAnimationDelta);
                slot->y = ts2::content::stepToward(slot->y, static_cast<float>(slot->targetY), ms, kAnimationSteps,
                                                   kAnimationDelta);
                // The slot keeps the fraction and only the window is rounded. An icon at 10.4
                // shows at 10, but its next step starts from 10.4.
                s.setPosition(window, static_cast<int>(std::lround(slot->x)), static_cast<int>(std::lround(slot->y)));
            }
        }
    }
}

// Right and bottom edges are outside: a window at x 60 with width 51 covers 60 to 110. Where
// windows overlap, the first slot in storage order wins.
std::optional<std::int32_t> InteractionQueue::hitTest(int x, int y) const {
    if (!screen || !shown) return std::nullopt;
    for (const Slot& slot : slots) {
        if (!slot.used) continue;
        const int w = windowOf(slot);
        const auto [wx, wy] = screen->screenPosition(w);
        if (x >= wx && y >= wy && x < wx + screen->width(w) && y < wy + screen->height(w)) return slot.entryId;
    }
    return std::nullopt;
}

// Every slot is set on each call, so a point off the icons puts out the old highlight. Both
// windows get the same state, whichever is visible.
void InteractionQueue::hover(int x, int y) {
    if (!screen) return;
    const std::optional<std::int32_t> under = hitTest(x, y);
    for (const Slot& slot : slots) {
        const bool lit = slot.used && under && *under == slot.entryId;
        screen->setVisible(screen->findChild(slot.rowWindow, 6), lit);
        screen->setVisible(screen->findChild(slot.columnWindow, 6), lit);
    }
}

// The value is stored even without a screen, so update honours it later. For a used slot only the
// current window changes, because update already keeps the other one hidden.
void InteractionQueue::setShown(bool value) {
    shown = value;
    if (!screen) return;
    for (const Slot& slot : slots) {
        if (!slot.used) {
            screen->setVisible(slot.rowWindow, false);
            screen->setVisible(slot.columnWindow, false);
        }
        screen->setVisible(windowOf(slot), value && slot.used);
    }
}

} // namespace app
