/*
 * Shows lists of wants and fears in slots, animates a slot when its item is replaced, and opens
 * one item in a detail popup. build must run first to find the windows; after that update has to
 * be called again and again, because it both takes in new lists and moves running animations on. A
 * slot's pending item is what it should show and shown is what its windows hold, so a replacement
 * appears only once its animation has ended. The item in detail is matched by id and value, and
 * the check marks on the slots follow it.
 */
#include "app/lot/wants_panel.hpp"

#include "content/picture_ops.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <array>

namespace app {

namespace {

constexpr std::uint32_t kSlotScript = 0x49064901, kPopupScript = 0x49064903;
constexpr std::uint32_t kFrame = 0xA000, kWantBack = 0x2000, kFearBack = 0x3000;
// stopAnimation hides all four. In the order given they serve animation kind 1, kind 2, and kind 3
// for wants and for fears.
constexpr std::uint32_t kOverlays[4] = {0x4000, 0x5000, 0x6000, 0x7000};
constexpr std::uint32_t kAnimationConstants = 0x8D9DF6D4;
// A badge with this number is treated like 0: no badge is shown.
constexpr std::uint32_t kNoBadge = 0xC0050000;

struct LayoutRow {
    std::uint32_t window;
    std::size_t wants, fears;
};
// The order matters, as layoutFor takes the first row with enough room: smaller layouts stand
// before larger ones, and the last row is the fallback.
constexpr std::array<LayoutRow, 7> kLayouts = {{{0x2E9E02BA, 4, 3},
                                                {0xCE9C9E38, 4, 4},
                                                {0xEE9C9E55, 5, 3},
                                                {0xCE9C9F29, 5, 4},
                                                {0xCE9C9F2D, 6, 3},
                                                {0xCE9C9F40, 6, 4},
                                                {0xCE9C9F39, 7, 3}}};

// Id and value decide whether two items are the same want. Tips, marks and pictures may differ;
// then the slot is refreshed without an animation.
bool sameWant(const WantItem& a, const WantItem& b) { return a.id == b.id && a.value == b.value; }

int bottomOf(const ts2::ui::Screen& s, int w) { return s.y(w) + s.height(w); }

} // namespace

// Five wants and four fears give index 3. Seven wants and four fears fit no row, so the last is
// used and the fourth fear has no slot.
std::size_t WantsPanel::layoutFor(std::size_t wantSlots, std::size_t fearSlots) {
    for (std::size_t i = 0; i < kLayouts.size(); ++i)
        if (kLayouts[i].wants >= wantSlots && kLayouts[i].fears >= fearSlots) return i;
    return kLayouts.size() - 1;
}

// Collects the slots of every layout and hides them all. With group at -1, the next update sees a
// changed layout and draws everything.
void WantsPanel::build(ts2::ui::Screen& s, int rootWindow) {
    screen = &s;
    root = rootWindow;
    groups.clear();
    group = -1;
    for (const LayoutRow& row : kLayouts) {
        Group g;
        g.window = s.findChild(root, row.window);
        g.wantSlotCount = row.wants;
        g.fearSlotCount = row.fears;
        for (std::size_t i = 0; i < row.wants + row.fears; ++i) {
            const bool want = i < row.wants;
            Slot slot;
            // Want windows count up from 0xA001 and fear windows from 0xB001, each from its own
            // zero. In the layout with four wants, i = 5 is the second fear, 0xB002.
            slot.window =
                s.findChild(g.window, (want ? 0xA001 : 0xB001) + static_cast<std::uint32_t>(want ? i : i - row.wants));
            (want ? g.wantSlots : g.fearSlots).push_back(std::move(slot));
        }
        s.setVisible(g.window, false);
        groups.push_back(std::move(g));
    }
}

// Loaded on first use and then kept, so redrawing slots does not fetch the picture again.
const ts2::tga::Pixels& WantsPanel::icon(std::uint32_t instance) {
    auto it = icons.find(instance);
    if (it == icons.end()) it = icons.emplace(instance, panelPicture(*screen, instance)).first;
    return it->second;
}

// Brings a slot's windows in line with the item; row 0 is wants, row 1 fears. An unchanged item is
// skipped unless the slot is dirty, which keeps the call cheap enough for every update.
void WantsPanel::showItem(Slot& slot, const std::optional<WantItem>& item, int row) {
    if (slot.window < 0) return;
    if (item == slot.shown && !slot.dirty) return;
    ts2::ui::Screen& s = *screen;
    // The slot's contents are loaded only when first needed. If that fails, shown stays as it was,
    // so a later call with an item tries again.
    if (slot.content < 0) {
        slot.content = s.loadScript(kPanelScripts, kSlotScript, 0, 0, slot.window);
        if (slot.content < 0) return;
        slot.check = s.findChild(slot.content, 14);
    }
    s.setVisible(slot.content, item.has_value());
    slot.shown = item;
    slot.dirty = false;
    if (!item) return;
    const auto child = [&](std::uint32_t id) { return s.findChild(slot.content, id); };
    s.setVisible(child(kFrame), true);
    s.setVisible(child(kWantBack), row == 0);
    s.setVisible(child(kFearBack), row == 1);
    s.setVisible(child(10), item->markA);
    s.setVisible(child(15), item->markB);
    s.setVisible(child(13), item->markC);
    s.setTipText(slot.check, item->tip);
    const int pictureWindow = child(11);
    bool pictured = false;
    if (item->picture) {
        s.setPicture(pictureWindow, *item->picture);
        pictured = true;
    }
    // An item with hasPicture set never falls back to its icon: until the picture itself is there,
    // the picture window stays hidden.
    if (!item->hasPicture && item->icon != 0) {
        s.setPicture(pictureWindow, ts2::tga::placeOnCanvas(icon(item->icon), 44, 44, 2, 0));
        pictured = true;
    }
    s.setVisible(pictureWindow, pictured);
    const int badge = child(12);
    const bool badged = item->badge != 0 && item->badge != kNoBadge;
    s.setVisible(badge, badged);
    if (badged) s.setPicture(badge, icon(item->badge));
}

// Returns false when the contents, the overlay or a usable animation is missing, and then leaves
// the slot's animation fields alone. Callers have to show the pending item themselves in that
// case.
bool WantsPanel::startAnimation(Slot& slot, int kind, std::uint32_t overlayId) {
    if (slot.content < 0) return false;
    ts2::ui::Screen& s = *screen;
    const int overlay = s.findChild(slot.content, overlayId);
    if (overlay < 0) return false;
    ts2::ui::FrameAnimation animation(s.childCaptions(s.findChild(overlay, kAnimationConstants)),
                                      s.pictureSize(overlay).first, s.width(overlay), 30);
    // One step of the Lehmer generator that std::minstd_rand uses. The product needs 64 bits
    // before the remainder is taken, and a state of 0 would stay 0.
    random = static_cast<std::uint32_t>((std::uint64_t{random} * 48271u) % 2147483647u);
    if (!animation.restart(random)) return false;
    slot.animationKind = kind;
    slot.animationWindow = overlay;
    slot.animation = animation;
    slot.animationStart = static_cast<std::int64_t>(clock.ns());
    s.setVisible(overlay, true);
    return true;
}

void WantsPanel::stopAnimation(Slot& slot) {
    // The animation may have hidden the slot's frame, so the next showItem must redraw even if the
    // item is the same.
    if (slot.animationKind != 0) slot.dirty = true;
    slot.animationKind = 0;
    slot.animationWindow = -1;
    slot.animation.reset();
    if (slot.content >= 0)
        for (const std::uint32_t id : kOverlays) screen->setVisible(screen->findChild(slot.content, id), false);
}

void WantsPanel::animate(Slot& slot, int row) {
    if (!slot.animation) return;
    ts2::ui::Screen& s = *screen;
    const std::int64_t now = static_cast<std::int64_t>(clock.ns());
    // Nanoseconds become milliseconds. The value is kept from going below zero here and limited to
    // 32 bits before the cast below.
    const std::int64_t elapsed = std::max<std::int64_t>(0, (now - slot.animationStart) / 1'000'000);
    const ts2::ui::FrameAnimation::Frame frame =
        slot.animation->frameAt(static_cast<unsigned>(std::min<std::int64_t>(elapsed, 0xFFFFFFFF)));
    const int overlay = slot.animationWindow;
    // Type 2 fades the whole overlay. Other types show one frame from a strip of frames side by
    // side: at width 44, frame 3 covers 132 to 176.
    if (slot.animation->type == 2) {
        s.setColor(overlay, {1, 1, 1, static_cast<float>(slot.animation->fadeAlpha(frame.frame)) / 255.0f});
    } else {
        const int w = s.width(overlay);
        s.setSourceRect(overlay, w * frame.frame, 0, w * (frame.frame + 1), s.pictureSize(overlay).second);
    }
    if (!frame.finished) return;
    // Saved first because stopAnimation sets the kind to 0. Kinds 1 and 2 are followed by kind 3
    // with the frame hidden; after kind 3, or if it cannot start, the pending item is shown.
    const int kind = slot.animationKind;
    stopAnimation(slot);
    if (kind != 3) {
        s.setVisible(s.findChild(slot.content, kFrame), false);
        if (startAnimation(slot, 3, row == 0 ? 0x6000 : 0x7000)) return;
    }
    showItem(slot, slot.pending, row);
}

void WantsPanel::update(const std::vector<WantItem>& newWants, const std::vector<WantItem>& newFears,
                        std::size_t wantSlots, std::size_t fearSlots, const SimState& state) {
    if (!screen || groups.empty()) return;
    ts2::ui::Screen& s = *screen;
    const int chosen = static_cast<int>(layoutFor(wantSlots, fearSlots));
    // On the first call, or when the sim or layout changes, every slot is set at once without
    // animation, as the old items are no guide to the new ones.
    const bool full = chosen != group || state.sim != sim || !shownOnce;
    shownOnce = true;
    if (chosen != group) {
        for (std::size_t i = 0; i < groups.size(); ++i) s.setVisible(groups[i].window, static_cast<int>(i) == chosen);
        group = chosen;
    }
    sim = state.sim;
    if (newWants != wants || newFears != fears) {
        wants = newWants;
        fears = newFears;
        // Looks for the open item in the new lists. If found, a visible popup is filled again and
        // a hidden one only gets the new data; if it is gone, the popup closes.
        if (detail) {
            const WantItem* found = nullptr;
            for (const auto* list : {&wants, &fears})
                for (const WantItem& w : *list)
                    if (!found && sameWant(w, *detail)) found = &w;
            if (found && popup >= 0 && s.isVisible(popup)) openDetail(*found);
            else if (found) detail = *found;
            else {
                detail.reset();
                s.setVisible(popup, false);
                refreshChecks();
            }
        }
    }
    Group& g = groups[static_cast<std::size_t>(group)];
    for (int row = 0; row < 2; ++row) {
        std::vector<Slot>& slots = row == 0 ? g.wantSlots : g.fearSlots;
        const std::vector<WantItem>& list = row == 0 ? wants : fears;
        for (std::size_t j = 0; j < slots.size(); ++j) {
            Slot& slot = slots[j];
            // Slots past the end of the list and items with id 0 both count as empty.
            const WantItem* item = j < list.size() && list[j].id != 0 ? &list[j] : nullptr;
            std::int32_t hold = 0;
            if (state.holds) {
                // Wants and fears share one map: want slot 2 has key 2, fear slot 2 has key 1002.
                // A slot without an entry has hold 0.
                const auto found = state.holds->find(row == 0 ? static_cast<int>(j) : 1000 + static_cast<int>(j));
                if (found != state.holds->end()) hold = found->second;
            }
            if (full) {
                stopAnimation(slot);
                if (item) slot.pending = *item;
                else slot.pending.reset();
                slot.hold = hold;
                showItem(slot, slot.pending, row);
            } else if (item && slot.pending && sameWant(*item, *slot.pending)) {
                // The same want with other details. While an animation runs only pending is
                // updated, and the new details appear when it ends.
                if (!(*slot.pending == *item)) slot.pending = *item;
                slot.hold = hold;
                if (slot.animationKind == 0) showItem(slot, slot.pending, row);
            } else if (item && slot.pending) {
                // Kept before it is overwritten, since the change of hold picks the animation: an
                // equal hold plays kind 2, a different one kind 1.
                const std::int32_t oldHold = slot.hold;
                slot.pending = *item;
                slot.hold = hold;
                stopAnimation(slot);
                const bool started =
                    hold == oldHold ? startAnimation(slot, 2, 0x5000) : startAnimation(slot, 1, 0x4000);
                if (!started) showItem(slot, slot.pending, row);
            } else if (item) {
                // An empty slot gets its item directly, with no animation.
                slot.pending = *item;
                slot.hold = hold;
                stopAnimation(slot);
                showItem(slot, slot.pending, row);
            } else if (!slot.pending || !state.refill) {
                // Reached when the item is gone. With refill set, a filled slot skips this and
                // keeps its old item, so the one that follows can still replace it with an
                // animation.
                stopAnimation(slot);
                slot.pending.reset();
                showItem(slot, std::nullopt, row);
            }
            // Comes after the changes above, so an animation started in this update gets its first
            // frame at once.
            animate(slot, row);
        }
    }
    refreshChecks();
}

// Compares with shown, not pending, so during an animation the mark belongs to the item still on
// screen.
void WantsPanel::refreshChecks() {
    if (group < 0) return;
    Group& g = groups[static_cast<std::size_t>(group)];
    for (std::vector<Slot>* slots : {&g.wantSlots, &g.fearSlots})
        for (const Slot& slot : *slots)
            if (slot.content >= 0)
                screen->setChecked(slot.check, slot.shown && detail && sameWant(*slot.shown, *detail));
}

std::optional<WantsPanel::SlotRef> WantsPanel::slotUnder(int w) const {
    if (!screen || group < 0) return std::nullopt;
    const Group& g = groups[static_cast<std::size_t>(group)];
    // Climbs from the given window through its parents, so a hit on any part inside a slot counts.
    // Slots showing nothing are not found.
    for (int at = w; at >= 0; at = screen->parent(at))
        for (int row = 0; row < 2; ++row) {
            const std::vector<Slot>& slots = row == 0 ? g.wantSlots : g.fearSlots;
            for (std::size_t j = 0; j < slots.size(); ++j)
                if (slots[j].window == at && slots[j].shown) return SlotRef{row, j};
        }
    return std::nullopt;
}

bool WantsPanel::clicked(int w) {
    const std::optional<SlotRef> slot = slotUnder(w);
    if (!slot) return false;
    const std::vector<WantItem>& list = slot->row == 0 ? wants : fears;
    // The item comes from the current list, which may already be newer than what the slot shows.
    // If the list has become shorter, the click is still taken but opens nothing.
    if (slot->index < list.size()) openDetail(list[slot->index]);
    return true;
}

std::optional<WantsPanel::SlotRef> WantsPanel::slotAt(int w) const { return slotUnder(w); }

// Loads the popup on first use, fills it, lays it out from top to bottom and places it above the
// current layout. After one failed load popupFailed stops further attempts, and detail is left
// unchanged.
void WantsPanel::openDetail(const WantItem& item) {
    ts2::ui::Screen& s = *screen;
    if (popup < 0) {
        if (popupFailed) return;
        popup = s.loadScript(kPanelScripts, kPopupScript, 0, 0, root);
        if (popup < 0) {
            popupFailed = true;
            return;
        }
        for (const std::uint32_t id : {0xA004u, 0xA005u, 0xA009u}) s.setWrapped(s.findChild(popup, id), true);
        s.setVisible(s.findChild(popup, 0xA0CA), false);
    }
    detail = item;
    const auto child = [&](std::uint32_t id) { return s.findChild(popup, id); };
    s.setVisible(child(0xA001), item.markA);
    const int pictureWindow = child(0xA002);
    if (item.largePicture) {
        s.setPicture(pictureWindow, *item.largePicture);
        s.setVisible(pictureWindow, true);
    } else if (!item.hasPicture && item.icon != 0) {
        s.setPicture(pictureWindow, centredOn(icon(item.icon), 46, 46));
        s.setVisible(pictureWindow, true);
    } else {
        s.setVisible(pictureWindow, false);
    }
    const int badge = child(0xA003);
    const bool badged = item.badge != 0 && item.badge != kNoBadge;
    s.setVisible(badge, badged);
    if (badged) s.setPicture(badge, icon(item.badge));
    const int title = child(0xA004), description = child(0xA005), rule = child(0xA007), foot = child(0xA009),
              mark = child(0xA008), side = child(0xA006), back = child(0xA0CB);
    s.setCaption(title, item.title);
    s.fitHeightToText(title);
    // Titles lower than 48 are set to 47, so short titles leave the description at the same place;
    // taller ones push it down.
    if (s.height(title) < 48) s.setSize(title, s.width(title), 47);
    s.setCaption(description, item.description);
    // Each part is placed under the one before, so captions and heights must be set first. A title
    // ending at 57 puts the description at 64.
    s.setPosition(description, s.x(description), bottomOf(s, title) + 7);
    s.fitHeightToText(description);
    s.setPosition(rule, s.x(rule), bottomOf(s, description) + 1);
    s.setPosition(foot, s.x(foot), bottomOf(s, rule));
    s.fitHeightToText(foot);
    s.setPosition(mark, s.x(mark), s.y(foot) + 8);
    s.setPosition(side, s.x(side), s.y(description));
    s.setSize(side, s.width(side), bottomOf(s, foot) - s.y(description));
    // If the foot ends at 200, the popup is 236 high, the back ends at 219 and the pointer, 18
    // high, starts at 218, overlapping the back by one.
    s.setSize(popup, s.width(popup), bottomOf(s, foot) + 36);
    s.setSize(back, s.width(popup), bottomOf(s, foot) + 19 - s.y(back));
    // With no layout chosen, or no anchor in it, the popup is filled but neither moved nor shown.
    if (group < 0) return;
    const int anchor = s.findChild(groups[static_cast<std::size_t>(group)].window, 0xD000);
    if (anchor < 0) return;
    // Centres the pointer, which is 5 narrower than the anchor. A popup of 300 and an anchor of
    // 205 give 50, and a pointer from 50 to 250.
    const int spread = (s.width(popup) - s.width(anchor) + 5) / 2;
    const int pointer = child(0xA02A);
    s.setPosition(pointer, spread, s.height(popup) - 18);
    s.setSize(pointer, s.width(anchor) - 5, 18);
    const auto [ax, ay] = s.screenPosition(anchor);
    const auto [rx, ry] = s.screenPosition(root);
    // The popup is a child of root, so screen positions are made relative to it. Its lower edge
    // meets the anchor's top, with the pointer 2 in from the anchor's left.
    s.setPosition(popup, ax - rx - spread + 2, ay - ry - s.height(popup));
    s.setVisible(popup, true);
    refreshChecks();
}

// Only hides the popup. Unlike closeDetail it keeps detail, so the check mark stays and update
// goes on following the item.
void WantsPanel::hideDetailIfOutside(int x, int y) {
    if (!screen || popup < 0 || !screen->isVisible(popup) || group < 0) return;
    ts2::ui::Screen& s = *screen;
    const int area = s.findChild(groups[static_cast<std::size_t>(group)].window, 0xC000);
    const auto [ax, ay] = s.screenPosition(area);
    if (area >= 0 && x >= ax && y >= ay && x < ax + s.width(area) && y < ay + s.height(area)) return;
    s.setVisible(popup, false);
}

void WantsPanel::closeDetail() {
    if (!screen) return;
    detail.reset();
    screen->setVisible(popup, false);
    refreshChecks();
}

// Draws nothing itself: the next update redraws each slot that has no animation running, even if
// its item is unchanged. Cached icons are kept.
void WantsPanel::markAllDirty() {
    for (Group& g : groups) {
        for (Slot& slot : g.wantSlots) slot.dirty = true;
        for (Slot& slot : g.fearSlots) slot.dirty = true;
    }
}

} // namespace app
