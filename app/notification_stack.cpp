/*
 * Keeps a stack of notification boxes at the right edge of the screen in step with a list of
 * notifications. Each update matches boxes to entries by id, rebuilds changed ones and queues new
 * ones in waiting. One box at a time passes through incoming into shown: phase 0 is idle, phase 1
 * moves the stack down to make room, and phase 2 slides the box in from the right. Movement is
 * stored as steps that are played against a running clock. Expired ids and clicks are only
 * reported; a box goes when its entry leaves the list or the stack is cleared.
 */
#include "app/notification_stack.hpp"

#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace app {

namespace {

constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kConstantsScript = 0xCCD02692;
constexpr std::uint32_t kLayoutsScript = 0x8C354A82;
constexpr std::uint32_t kText = 0x6000, kMore = 0x6001, kIcon = 0x3000, kIconInner = 0x3001, kSubject = 0x3100,
                        kSubjectInner = 0x3101, kConstants = 0xA000, kBackground = 0x4000, kWide = 0x1000,
                        kClose = 0x2000, kLeft = 0x8000, kRight = 0x9000;
// Seconds for which the first waiting box may hold up the queue while its pictures are missing;
// after that it comes in without them.
constexpr double kPictureWait = 2.0;

using ts2::sim::Notification;
using Pixels = ts2::tga::Pixels;

// Prefers a direct child, because small ids such as 1, 2 and 4 need not be unique in the whole
// window tree.
int childOf(const ts2::ui::Screen& s, int w, std::uint32_t id) {
    for (const int c : s.children(w))
        if (s.id(c) == id) return c;
    return s.findChild(w, id);
}

// The pointer leads into the list itself and is good only as long as the list is unchanged.
const Notification* find(const std::vector<Notification>& list, std::int16_t id) {
    for (const Notification& n : list)
        if (n.id == id) return &n;
    return nullptr;
}

// The further object the notification points to, when it is not what the text is about.
struct Subject {
    bool separate = false;
    std::int16_t sim = 0;
    std::uint32_t guid = 0;
};

// The object is tried as a Sim first and by its guid only when that gives 0. If it resolves to
// neighbor 12 and the text is about neighbor 12, it is not separate. A plain object is separate
// when the text is about a Sim or about another guid. A missing callback counts as 0.
Subject subjectOf(const Notification& n, const NotificationStack::Callbacks& cb) {
    Subject s;
    if (n.objectId == 0) return s;
    s.sim = cb.neighborOf ? cb.neighborOf(n.objectId) : 0;
    if (s.sim != 0) {
        s.separate = s.sim != n.subjectNeighbor;
        return s;
    }
    s.guid = cb.guidOf ? cb.guidOf(n.objectId) : 0;
    s.separate = s.guid != 0 && (n.subjectNeighbor != 0 || s.guid != n.subjectGuid);
    return s;
}

int iconSize(const Notification& n) { return n.kind == 0 ? 64 : 40; }

// Size 0 is asked for in the same cases in which buildBox sets fullSize and scales the portrait to
// its window, so the two conditions must change together.
const Pixels* mainPicture(const Notification& n, const Subject& subject, const NotificationStack::Callbacks& cb) {
    if (n.subjectNeighbor != 0)
        return cb.portrait ? cb.portrait(n.subjectNeighbor, n.kind == 0 || subject.separate ? 0 : iconSize(n))
                           : nullptr;
    if (n.subjectGuid != 0) return cb.thumbnail ? cb.thumbnail(n.subjectGuid, iconSize(n)) : nullptr;
    return nullptr;
}

const Pixels* subjectPicture(const Subject& subject, const NotificationStack::Callbacks& cb) {
    if (subject.sim != 0) return cb.portrait ? cb.portrait(subject.sim, 40) : nullptr;
    if (subject.guid != 0) return cb.thumbnail ? cb.thumbnail(subject.guid, 40) : nullptr;
    return nullptr;
}

// Only kind 0 shows a second picture. A true result makes update rebuild a box marked
// picturesMissing, so it must not be true while buildBox would still set that mark, or the box
// would be rebuilt at every update.
bool picturesAvailable(const Notification& n, const NotificationStack::Callbacks& cb) {
    const Subject subject = subjectOf(n, cb);
    if (!mainPicture(n, subject, cb)) return false;
    return !(n.kind == 0 && subject.separate) || subjectPicture(subject, cb);
}

bool animating(const NotificationStack::Box& b) { return !b.steps.empty(); }

void moveBy(ts2::ui::Screen& s, int w, int dx, int dy) { s.setPosition(w, s.x(w) + dx, s.y(w) + dy); }

// Resetting the id makes a second call harmless and marks the box as having no window.
void destroy(ts2::ui::Screen& s, NotificationStack::Box& b) {
    if (b.window >= 0) s.destroyWindow(b.window);
    b.window = -1;
}

} // namespace

// Overshoots by 10 pixels, swings back 15 and settles forward 5, so the legs add up to d: 100
// gives 110, -15 and 5, and -100 gives -110, 15 and -5, in 0.5 s. A distance of 0 still wobbles,
// so callers have to leave out an axis that should rest.
std::vector<NotificationStack::Step> threeLegPath(int d, bool horizontal) {
    const int sign = d < 0 ? -1 : 1;
    const int legs[3] = {d + 10 * sign, -15 * sign, 5 * sign};
    const double seconds[3] = {0.3, 0.1, 0.1};
    std::vector<NotificationStack::Step> out;
    for (int i = 0; i < 3; ++i)
        out.push_back(horizontal ? NotificationStack::Step{legs[i], 0, seconds[i]}
                                 : NotificationStack::Step{0, legs[i], seconds[i]});
    return out;
}

// The legs are relative to where the window is now, so a path started during another one continues
// from the current place.
void NotificationStack::start(ts2::ui::Screen& s, Box& box, std::vector<Step> steps) const {
    box.steps = std::move(steps);
    box.animationStart = time;
    box.startX = s.x(box.window);
    box.startY = s.y(box.window);
}

// Works out the position from the start of the path each time, so rounding does not add up over
// frames. With legs of 110, -15 and 5, after 0.35 s the first is complete and the second half
// done: 110 - 7.5 = 102.5 pixels from the start.
void NotificationStack::animate(ts2::ui::Screen& s, Box& box) const {
    if (box.window < 0 || box.steps.empty()) return;
    double elapsed = time - box.animationStart;
    double x = box.startX, y = box.startY;
    bool done = true;
    for (const Step& leg : box.steps) {
        // A leg without duration counts as finished, which avoids dividing by zero.
        const double fraction = leg.seconds <= 0 ? 1.0 : std::clamp(elapsed / leg.seconds, 0.0, 1.0);
        x += leg.dx * fraction;
        y += leg.dy * fraction;
        if (fraction < 1) {
            done = false;
            break;
        }
        elapsed -= leg.seconds;
    }
    s.setPosition(box.window, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    if (done) {
        // Empty steps are what animating reads as standing still, and the phases in update wait
        // for that.
        box.steps.clear();
        box.startX = s.x(box.window);
        box.startY = s.y(box.window);
    }
}

// Gives each box its place from the heights above it: with a top offset of 8, a margin of 3 and a
// first box 60 high, the second belongs at 71. Boxes without a window take no room, and one still
// moving keeps its path until that ends.
void NotificationStack::layOut(ts2::ui::Screen& s) {
    int y = layout->topOffset;
    for (Box& box : shown) {
        if (box.window < 0) continue;
        const int goalX = screenWidth - layout->rightOffset - s.width(box.window);
        const int dx = goalX - s.x(box.window), dy = y - s.y(box.window);
        if (!animating(box) && (dx != 0 || dy != 0)) {
            const auto across = threeLegPath(dx, true), down = threeLegPath(dy, false);
            std::vector<Step> steps;
            // Both paths share the same timings, so their legs merge into one diagonal path; an
            // axis already in place is held at 0 to avoid its wobble.
            for (std::size_t i = 0; i < 3; ++i)
                steps.push_back({dx != 0 ? across[i].dx : 0, dy != 0 ? down[i].dy : 0, across[i].seconds});
            start(s, box, std::move(steps));
        }
        y += s.height(box.window) + layout->margin;
    }
}

// Returns the ids of shown boxes whose time is up. Nothing is removed for them here, so an id is
// returned again at each update until the caller takes its entry off the list.
std::vector<std::int16_t> NotificationStack::update(ts2::ui::Screen& s, const std::vector<Notification>& list,
                                                    double seconds, bool paused, const Callbacks& cb) {
    if (!layout) {
        // Set before the script is read, so a failed read leaves the defaults in place and is not
        // tried again.
        layout = Layout{};
        std::optional<std::vector<ts2::uiscript::Element>> script;
        try {
            script = s.ui.uiScript(kScripts, kConstantsScript);
        } catch (const std::runtime_error&) {
            // A broken constants script leaves the defaults.
        }
        if (script && !script->empty()) {
            std::vector<std::string> captions;
            for (const ts2::uiscript::Element& e : script->front().children) captions.push_back(e.text("caption"));
            layout->topOffset = ts2::ui::constantValue(captions, "kTopOffset", 8);
            layout->rightOffset = ts2::ui::constantValue(captions, "kRightOffset", 10);
            layout->margin = ts2::ui::constantValue(captions, "kNotificationMargin", 3);
        }
    }
    time += seconds;
    // Timeouts count on this clock and stop in a pause, while movement and the wait for pictures
    // use time and go on.
    if (!paused) unpausedTime += seconds;
    bool changed = s.screenWidth != screenWidth;
    screenWidth = s.screenWidth;

    const auto check = [&](std::vector<Box>& boxes, bool isShown) {
        for (std::size_t i = 0; i < boxes.size();) {
            Box& box = boxes[i];
            const Notification* n = find(list, box.id);
            if (!n) {
                destroy(s, box);
                // The index stays put after an erase, because the next box has moved into this
                // slot.
                boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                continue;
            }
            const bool reissued = n->changeNumber != box.serial;
            if (reissued || (box.picturesMissing && picturesAvailable(*n, cb))) {
                // buildBox destroys the window and makes a new one at 0, 0, so the position is
                // carried over. The steps are untouched, and a running movement goes on with the
                // new window.
                const int x = s.x(box.window), y = s.y(box.window);
                buildBox(s, box, *n, cb);
                s.setPosition(box.window, x, y);
                // Only a new change number restarts the timeout; a picture that arrives late does
                // not lengthen the box's stay.
                if (reissued) {
                    box.shownAt = unpausedTime;
                    if (isShown) changed = true;
                }
            }
            ++i;
        }
    };
    check(shown, true);
    check(waiting, false);
    // Without this reset the phase would stay at 1 or 2 with no box to finish it, and no further
    // one could come in. Back in phase 0, layOut closes the gap already made.
    if (incoming && !find(list, incoming->id)) {
        destroy(s, *incoming);
        incoming.reset();
        phase = 0;
    }
    const auto hasBox = [&](std::int16_t id) {
        const auto same = [id](const Box& b) { return b.id == id; };
        return std::any_of(shown.begin(), shown.end(), same) || std::any_of(waiting.begin(), waiting.end(), same) ||
               (incoming && incoming->id == id);
    };
    for (const Notification& n : list) {
        if (hasBox(n.id)) continue;
        Box box;
        box.createdAt = time;
        buildBox(s, box, n, cb);
        // Parked just past the right edge, out of sight until its turn.
        s.setPosition(box.window, screenWidth, layout->topOffset);
        box.startX = screenWidth;
        box.startY = layout->topOffset;
        waiting.push_back(std::move(box));
    }
    // The highest priority comes first, and the stable sort keeps equal ones in order of arrival.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Box& a, const Box& b) { return a.priority > b.priority; });

    for (Box& box : shown) animate(s, box);
    if (incoming) animate(s, *incoming);
    const auto anyShownAnimating = [&] { return std::any_of(shown.begin(), shown.end(), animating); };

    bool startedNew = false;
    // Repeats only for boxes without a window; the first one that has a window becomes incoming
    // and ends the loop.
    while (phase == 0 && !incoming && !anyShownAnimating() && !waiting.empty()) {
        Box& first = waiting.front();
        if (first.picturesMissing && time - first.createdAt < kPictureWait) break;
        Box box = std::move(first);
        waiting.erase(waiting.begin());
        if (box.window < 0) {
            // Nothing to slide in: it stands in the stack at once, so the boxes behind it go on.
            box.shownAt = unpausedTime;
            shown.insert(shown.begin(), std::move(box));
            changed = true;
            continue;
        }
        // A box 60 high with a margin of 3 moves the whole stack down by 63.
        const int room = layout->margin + s.height(box.window);
        incoming = std::move(box);
        for (Box& b : shown)
            if (b.window >= 0) start(s, b, threeLegPath(room, false));
        phase = 1;
        startedNew = true;
    }
    // With an empty stack nothing has to make room, so this follows phase 1 within the same
    // update. The box is parked again because the screen width may have changed while it waited.
    if (phase == 1 && incoming && !anyShownAnimating() && !animating(*incoming)) {
        s.setPosition(incoming->window, screenWidth, layout->topOffset);
        // A box 200 wide with a right offset of 10 travels -210, in legs of -220, 15 and -5.
        start(s, *incoming, threeLegPath(-(layout->rightOffset + s.width(incoming->window)), true));
        phase = 2;
    }
    if (phase == 2 && incoming && !animating(*incoming)) {
        // The timeout starts when the slide has ended, so time spent in the queue or on the way
        // does not count.
        incoming->shownAt = unpausedTime;
        shown.insert(shown.begin(), std::move(*incoming));
        incoming.reset();
        phase = 0;
    }
    // Held back while a box is arriving, since layOut would pull the stack up again over the room
    // just made.
    if (phase == 0 && !startedNew) {
        if (changed)
            std::stable_sort(shown.begin(), shown.end(),
                             [](const Box& a, const Box& b) { return a.priority > b.priority; });
        if (!anyShownAnimating()) layOut(s);
    }

    std::vector<std::int16_t> expired;
    // A timeout of 0 never runs out. The floor counts whole seconds, so a timeout of 10 is reached
    // after ten full unpaused seconds.
    for (const Box& box : shown)
        if (box.timeout != 0 && std::floor(unpausedTime - box.shownAt) >= box.timeout) expired.push_back(box.id);
    return expired;
}

// No value means the click hit no shown or incoming box; an empty Click means it hit one at a spot
// without an action.
std::optional<NotificationStack::Click> NotificationStack::clicked(const ts2::ui::Screen& s, int window) const {
    if (window < 0) return std::nullopt;
    const std::uint32_t id = s.id(window);
    int top = window;
    // The limit ends the climb even if the parent links formed a loop.
    for (std::size_t steps = 0; s.parent(top) >= 0 && steps < 4096; ++steps) top = s.parent(top);
    const Box* box = nullptr;
    for (const Box& b : shown)
        if (b.window >= 0 && b.window == top) box = &b;
    if (!box && incoming && incoming->window >= 0 && incoming->window == top) box = &*incoming;
    if (!box) return std::nullopt;
    Click click;
    if (id == kClose || id == kLeft) click.dismiss = box->id;
    else if (id == kIcon && box->neighbor != 0) click.goTo = box->neighbor;
    return click;
}

// Windows go before the boxes that hold their ids. The clocks and the layout constants are kept
// for later notifications.
void NotificationStack::clear(ts2::ui::Screen& s) {
    for (Box& b : shown) destroy(s, b);
    for (Box& b : waiting) destroy(s, b);
    if (incoming) destroy(s, *incoming);
    shown.clear();
    waiting.clear();
    incoming.reset();
    phase = 0;
}

// Fills a fresh window and then stretches it by as much as the text outgrew the layout. The window
// is left at 0, 0 for the caller to place, and the times and steps of the box are not touched.
void NotificationStack::buildBox(ts2::ui::Screen& s, Box& box, const Notification& n, const Callbacks& cb) {
    destroy(s, box);
    std::optional<std::vector<ts2::uiscript::Element>> script;
    try {
        script = s.ui.uiScript(kScripts, kLayoutsScript);
    } catch (const std::runtime_error&) {
        // A broken layouts script is a missing one: the box has no window.
    }
    const std::uint32_t wanted = n.kind == 0 ? 0xA0000000u : n.kind == 1 ? 0xB0000000u : 0xC0000000u;
    if (script)
        for (const ts2::uiscript::Element& e : *script)
            if (e.number("id") == wanted) {
                box.window = s.addWindows({e}, 0, 0, -1);
                break;
            }
    // Filled in even when no window could be made, so update recognises the box by id and serial
    // and does not build it again at each call.
    box.id = n.id;
    box.serial = n.changeNumber;
    box.priority = n.style1;
    box.timeout = n.style2;
    box.neighbor = n.subjectNeighbor;
    box.picturesMissing = false;
    const int w = box.window;
    if (w < 0) {
        ts2::log::warnOnce("notifications: the layouts' UI script is missing, nothing is shown", __FILE__, __LINE__);
        return;
    }
    s.setVisible(s.findChild(w, kMore), false);
    const Subject subject = subjectOf(n, cb);
    const Pixels* picture = mainPicture(n, subject, cb);
    const bool fullSize = n.subjectNeighbor != 0 && (n.kind == 0 || subject.separate);
    const int icon = s.findChild(w, kIcon), iconInner = s.findChild(w, kIconInner);
    const int pictureWindow = childOf(s, iconInner, 1), shadow = childOf(s, iconInner, 2);
    if (picture && picture->width > 0) {
        Pixels shownPicture = *picture;
        if (fullSize && s.width(pictureWindow) > 0 && s.height(pictureWindow) > 0) {
            Pixels scaled = ts2::tga::resizeBox(*picture, static_cast<std::uint32_t>(s.width(pictureWindow)),
                                                static_cast<std::uint32_t>(s.height(pictureWindow)));
            if (scaled.width > 0) shownPicture = std::move(scaled);
        }
        s.setVisible(icon, true);
        s.setTipText(icon, n.subjectNeighbor != 0 ? (cb.simName ? cb.simName(n.subjectNeighbor) : std::string())
                                                  : (cb.objectName ? cb.objectName(n.subjectGuid) : std::string()));
        // The shadow is a blurred copy of the picture, shifted by the layout's offsets. It has to
        // be made before shownPicture is moved into its window below.
        if (n.kind == 0 && n.subjectNeighbor != 0 && shadow >= 0) {
            const auto captions = s.childCaptions(childOf(s, iconInner, 4));
            const int ox = ts2::ui::constantValue(captions, "kShadowOffsetX", 5);
            const int oy = ts2::ui::constantValue(captions, "kShadowOffsetY", 5);
            const Pixels blurred = ts2::tga::softBlur(shownPicture);
            Pixels placed = ts2::tga::placeOnCanvas(blurred, shownPicture.width, shownPicture.height, ox, oy);
            if (s.width(shadow) > 0 && s.height(shadow) > 0 && placed.width > 0)
                placed = ts2::tga::resizeBox(placed, static_cast<std::uint32_t>(s.width(shadow)),
                                             static_cast<std::uint32_t>(s.height(shadow)));
            s.setPicture(shadow, std::move(placed));
            s.setVisible(shadow, true);
        } else {
            s.setVisible(shadow, false);
        }
        s.setPicture(pictureWindow, std::move(shownPicture));
    } else {
        s.setVisible(icon, false);
        s.setVisible(shadow, false);
    }
    // Only a null picture counts as missing; one of zero width just hides the icon and holds
    // nothing up.
    box.picturesMissing = (n.subjectNeighbor != 0 || n.subjectGuid != 0) && !picture;

    const int second = s.findChild(w, kSubject);
    if (n.kind == 0) {
        const Pixels* subjectIcon = subject.separate ? subjectPicture(subject, cb) : nullptr;
        if (subjectIcon && subjectIcon->width > 0) {
            s.setPicture(childOf(s, s.findChild(second, kSubjectInner), 1), *subjectIcon);
            s.setTipText(second, subject.sim != 0 ? (cb.simName ? cb.simName(subject.sim) : std::string())
                                                  : (cb.objectName ? cb.objectName(subject.guid) : std::string()));
            s.setVisible(second, true);
        } else {
            s.setVisible(second, false);
            if (subject.separate && !subjectIcon) box.picturesMissing = true;
        }
    }
    // The picture beside the text is the second one for kind 0 and the main icon otherwise.
    // Hidden, it takes no width from the text.
    const int side = n.kind == 0 ? second : icon;
    const bool sideShown = side >= 0 && s.isVisible(side);
    const int iconWidth = sideShown ? s.width(side) : 0;

    const int text = s.findChild(w, kText);
    const int xt = s.x(text), wt = s.width(text), ht = s.height(text), wb = s.width(w);
    const int right = wb - xt - wt;
    const int maxWidth = ts2::ui::constantValue(s.childCaptions(s.findChild(w, kConstants)), "kMaxWidth", wb);
    const int w0 = wt - iconWidth;
    // The limit never falls below w0, so the text cannot shrink. With a maximum width of 400, an
    // icon of 40 and 10 on either side of the text, it is 340.
    const int widest = std::max(w0, maxWidth - iconWidth - right - xt);
    s.setWrapped(text, true);
    s.setCaption(text, n.text);
    s.setSize(text, w0, ht);
    // Widens in steps of 5 until the text and 12 pixels of padding fit the layout's height or the
    // limit is reached, so the box grows wider before it grows taller.
    while (text >= 0 && s.textHeight(text) + 12 > ht && s.width(text) < widest)
        s.setSize(text, std::min(s.width(text) + 5, widest), ht);

    const int more = s.findChild(w, kMore);
    const std::vector<std::size_t> starts = s.textLines(text);
    int lineHeight = s.lineHeight(text);
    // Faces drawn line by line report one height for the whole text: share it out over the lines.
    if (lineHeight == s.textHeight(text) && starts.size() > 1)
        lineHeight = s.textHeight(text) / static_cast<int>(starts.size());
    const int lines = lineHeight >= 1 ? s.textHeight(text) / lineHeight : 0;
    // Rounded up: a picture 40 high beside lines of 14 covers (40 + 13) / 14 = 3 lines.
    const int besideIcon = sideShown && lineHeight >= 1 ? (s.height(side) + lineHeight - 1) / lineHeight : 0;
    bool split = false;
    // Splits only if at least two lines would go below the picture: with 3 lines beside it, 5 are
    // split and 4 stay in one piece.
    if (more >= 0 && besideIcon >= 1 && lines >= besideIcon + 2 &&
        static_cast<std::size_t>(besideIcon) < starts.size()) {
        const std::size_t cut = std::min(starts[static_cast<std::size_t>(besideIcon)], n.text.size());
        s.setCaption(text, n.text.substr(0, cut));
        s.setSize(text, s.width(text), besideIcon * lineHeight + 12);
        s.setWrapped(more, true);
        s.setCaption(more, n.text.substr(cut));
        s.setSize(more, s.width(text) + iconWidth, s.height(more));
        // The height is measured after the width is set, because the wrapping depends on the
        // width.
        s.setSize(more, s.width(more), s.textHeight(more) + 12);
        // Moved up by the 12 pixels of padding, so the lines run on without a gap.
        s.setPosition(more, xt, s.y(text) + s.height(text) - 12);
        s.setVisible(more, true);
        split = true;
    } else {
        s.setSize(text, s.width(text), std::max(ht, s.textHeight(text) + 12));
    }

    // Growth against the layout: text widened from 260 to 280 makes the box, and everything tied
    // to its right edge, move out by 20. dy does the same for the bottom edge, measured from the
    // lower of the two text parts.
    const int dx = s.width(text) - w0;
    const int last = split ? more : text;
    const int dy = s.y(last) + s.height(last) - (s.y(text) + ht);
    const int background = s.findChild(w, kBackground);
    s.setSize(background, s.width(background) + dx, s.height(background) + dy);
    const int wide = s.findChild(w, kWide);
    s.setSize(wide, s.width(wide) + dx, s.height(wide));
    moveBy(s, wide, 0, dy);
    moveBy(s, s.findChild(w, 0x5000), 0, dy);
    moveBy(s, s.findChild(w, 0x7000), 0, dy);
    if (n.kind == 0) moveBy(s, icon, 0, dy);
    moveBy(s, s.findChild(w, kClose), dx, dy);
    if (sideShown) moveBy(s, side, dx, 0);
    s.setSize(w, s.width(w) + dx, s.height(w) + dy);
    const int left = s.findChild(w, kLeft), rightButton = s.findChild(w, kRight);
    if (left >= 0 && rightButton >= 0) {
        // Uses the box's new width, so it must follow the resize. In a box 300 wide with two
        // buttons of 90 the gap is 120 / 3 = 40, which puts kRight at 40 and kLeft at 90 + 80 =
        // 170.
        const int gap = std::max(0, s.width(w) - s.width(left) - s.width(rightButton)) / 3;
        s.setPosition(rightButton, gap, s.y(rightButton) + dy);
        s.setPosition(left, s.width(rightButton) + 2 * gap, s.y(left) + dy);
    }
}

} // namespace app
