// The lot-mode panels' share of the interface package: the live panels of a person and of a pet
// with their tab pages, the wants and fears, the aspiration popup, the interaction queue, the
// pause frame, the buy and build catalogs with their grid, the household portraits, the
// notification boxes, the text lists they read and their pictures. Every picture is small and of
// flat colours, every palette a ramp from red to green, so what a panel draws can be read back.

#include "sample_install.hpp"

#include "formats/text_list.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace sample {

namespace {

// kPicture and kTextList are resource types, while kScripts, kPictures, kTexts and kBadgeTexts are
// groups. They go into the first and second place of the keys that writeLotPanelContent builds.
// Scripts are stored there under type 0, so they have a group constant and no type constant.
constexpr std::uint32_t kPicture = 0x856DDBAC;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kPictures = 0x499DB772;
constexpr std::uint32_t kTexts = 0x7F96C284;
constexpr std::uint32_t kBadgeTexts = 0x7FA7DC7C;

// Flat pictures of the sample's own, one instance a colour and size.
constexpr std::uint32_t kFlatBase = 0x4E5C0000;

using Rgb = std::array<std::uint8_t, 3>;

// One window of a script: class, id, area (x, y, width, height), more attributes and children.
struct Win {
    // Must not be empty. elementText drops the first character to get the clsid, so IGZWinBtn
    // gives GZWinBtn, and substr(1) on an empty string throws.
    std::string iid;
    // Unique at best among siblings. Ids such as 1, 3 or 0x1000 come back under many parents in
    // the same script, so a window is identified by its parent together with its id.
    std::uint32_t id = 0;
    // Position and size, where the script text wants two corners; elementText does the conversion.
    // The values given to children count from the parent's corner: a group at 316,136 holds its
    // first child at 6,26.
    int x = 0, y = 0, w = 0, h = 0;
    // Copied into the element as it stands, without escaping, after one separating space. When it
    // is empty the space is left out too.
    std::string extra;
    // A vector of the struct being defined is allowed because std::vector accepts an incomplete
    // element type since C++17. Each window owns its subtree, so copying a Win copies everything
    // below it.
    std::vector<Win> children;
    // Last with a default, so the helpers that fill the first eight fields in order get a visible
    // window. A new field placed before this one would shift those positional initialisers.
    bool visible = true;
};

// Writes the window and then its children by recursion, so a parent's line comes before its
// children and siblings keep the order of the vector. The depth only sets the indent. A button at
// 2,34 of 22 x 26 comes out as area=(2,34,24,60), with the right and bottom corners computed here.
std::string elementText(const Win& win, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::string out = fmt::format("{}<LEGACY clsid={} iid={} id=0x{:08X} area=({},{},{},{}) winflag_visible={}{}{}>\n",
                                  indent, win.iid.substr(1), win.iid, win.id, win.x, win.y, win.x + win.w,
                                  win.y + win.h, win.visible ? "yes" : "no", win.extra.empty() ? "" : " ", win.extra);
    // A window without children gets no CHILDREN block at all, so a leaf is a single line.
    if (!win.children.empty()) {
        out += indent + "<CHILDREN>\n";
        for (const Win& c : win.children) out += elementText(c, depth + 1);
        out += indent + "</CHILDREN>\n";
    }
    return out;
}

// Takes several top windows, since some scripts have no common root: the pause frame has eight and
// the notification layouts three. They are written one after another at depth 0.
std::string scriptText(const std::vector<Win>& top) {
    std::string out = "# Sample lot-mode panel script\n";
    for (const Win& w : top) out += elementText(w, 0);
    return out;
}

// The pictures the scripts name, made as they are named.
struct Pictures {
    // In the order of creation, holding numbered and fixed instances alike. Nothing here checks
    // for a repeated instance, so whoever passes a fixed one to put() must choose a number no
    // other picture has.
    std::vector<std::pair<std::uint32_t, Picture>> list;
    // The next free instance, shared by flat(), Looks::button() and the masks writeLotPanelContent
    // numbers itself. It must stay below 0x4E5CA000, where the want icons have fixed numbers; that
    // leaves room for 0xA000, or 40960, pictures.
    std::uint32_t next = kFlatBase;
    // Pictures made already, by what they were made of, so a look asked for twice is one picture.
    std::map<std::tuple<int, int, int, Rgb>, std::uint32_t> made;

    // Leaves the counter alone: a caller that wants a fresh number has to advance next itself.
    void put(std::uint32_t instance, Picture p) { list.emplace_back(instance, std::move(p)); }
    // Returns the instance of a plain picture, making it on the first request. The leading 0 in
    // the key separates flat pictures from button looks, which use 1, so a flat 20 x 20 blue and a
    // blue 20 x 20 button don't share a number.
    std::uint32_t flat(int w, int h, Rgb c, std::uint8_t alpha = 255) {
        // try_emplace stores the current counter value only if the key is new. The picture is then
        // put under that same value before the counter moves on, so the map and the list agree.
        const auto [it, fresh] = made.try_emplace({0, w, h, c}, next);
        if (fresh) put(next++, solid(w, h, c, alpha));
        return it->second;
    }
    // Four bytes a pixel, in red, green, blue, alpha order. A width or height of 0 gives a picture
    // without pixels.
    static Picture solid(int w, int h, Rgb c, std::uint8_t alpha = 255) {
        Picture p{w, h, {}};
        for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], alpha});
        return p;
    }
};

// Names a picture by group and instance, for example image={499db772,4e5c0004}. The group has to
// be the one writeLotPanelContent stores the pictures under. In the format string the doubled
// braces print one brace and the inner pair is the placeholder.
std::string image(std::uint32_t instance) { return fmt::format("image={{{:08x},{:08x}}}", kPictures, instance); }

// A plain window without a picture, used for groups, holders and places that only mark a position.
Win gen(std::uint32_t id, int x, int y, int w, int h, std::vector<Win> children = {}) {
    return {"IGZWinGen", id, x, y, w, h, "", std::move(children)};
}
// Picture 0 means no image attribute at all, so the window is in the script with its id and area
// but names nothing to draw. This is how the meter pieces with id 3 are made. Instance 0 therefore
// can't be named through this helper.
Win bmp(std::uint32_t id, int x, int y, int w, int h, std::uint32_t picture, std::vector<Win> children = {}) {
    return {"IGZWinBMP", id, x, y, w, h, picture ? image(picture) : std::string(), std::move(children)};
}
// Takes a picture from Looks::button, which is four looks wide, while w is the width of a single
// look. As in bmp(), 0 leaves the image out, which gives a bare click area to lay over other
// pieces.
Win btn(std::uint32_t id, int x, int y, int w, int h, std::uint32_t picture, std::vector<Win> children = {}) {
    return {"IGZWinBtn", id, x, y, w, h, picture ? image(picture) : std::string(), std::move(children)};
}
// A picture stretched over the whole window, for pieces the panels resize.
Win paint(std::uint32_t id, int x, int y, int w, int h, std::uint32_t picture, std::vector<Win> children = {}) {
    // The window has the same class as gen() makes; paint=yes and the image are what set it apart.
    // Because the picture is stretched, callers can pass an 8 x 8 flat for an area of any size.
    return {"IGZWinGen", id, x, y, w, h, "paint=yes " + image(picture), std::move(children)};
}
// The caption goes between quotes unescaped, so it must not contain a double quote. An equals sign
// is fine, and constants() relies on that.
Win text(std::uint32_t id, int x, int y, int w, int h, const std::string& caption = "") {
    return {"IGZWinText", id, x, y, w, h, fmt::format("font=Small forecolor=(20,20,40) caption=\"{}\"", caption), {}};
}
// Takes its window by value and hands the changed copy back, so it can wrap any builder call. Only
// the window itself is marked; its children keep their own flag.
Win hidden(Win w) {
    w.visible = false;
    return w;
}
// A constants window: its children's captions hold name=value texts.
Win constants(std::uint32_t id, const std::vector<std::string>& captions) {
    // The holder is hidden and 1 x 1, as its texts are data and not meant to be seen. The children
    // are numbered from 1 in the order of the captions.
    Win w = gen(id, 0, 0, 1, 1);
    w.visible = false;
    std::uint32_t n = 1;
    for (const std::string& c : captions) w.children.push_back(text(n++, 0, 0, 1, 1, c));
    return w;
}

// A red-to-green ramp: along x for a column palette, along y for a row palette; `reversed`
// puts green first.
Picture ramp(int w, int h, bool alongRows, bool reversed = false) {
    // Pixels are appended row by row from the top, which is the order the loops below have to
    // keep.
    Picture p{w, h, {}};
    const int steps = alongRows ? h : w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The step counts from the red end. Reversing mirrors it: in a ramp of 10 rows, row 0
            // becomes step 9 and is pure green.
            int i = alongRows ? y : x;
            if (reversed) i = steps - 1 - i;
            // Runs from 0 to 255 over the steps, with integer division. With 8 steps, step 0 gives
            // 0, step 3 gives 3 * 255 / 7 = 109 and step 7 gives 255. A ramp of a single step
            // would divide by zero, so it is green throughout instead.
            const int t = steps > 1 ? i * 255 / (steps - 1) : 255;
            p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(255 - t), static_cast<std::uint8_t>(t), 0, 255});
        }
    return p;
}

// Frames of flat colours side by side.
Picture strip(int frameWidth, int h, const std::vector<Rgb>& colours) {
    // The picture is as wide as all frames together: three frames of 22 make 66 pixels. Each pixel
    // row runs across every frame before the next row begins, so the frame loop has to sit inside
    // the row loop. An empty colour list gives a picture of width 0.
    Picture p{frameWidth * static_cast<int>(colours.size()), h, {}};
    for (int y = 0; y < h; ++y)
        for (std::size_t f = 0; f < colours.size(); ++f)
            for (int x = 0; x < frameWidth; ++x)
                p.rgba.insert(p.rgba.end(), {colours[f][0], colours[f][1], colours[f][2], 255});
    return p;
}

// A round shape: opaque white inside the circle, transparent outside.
Picture disc(int side) {
    // The radius is half the side, kept as a fraction so that odd sides work as well: a side of 43
    // gives 21.5 and the middle of pixel 21 falls exactly on the centre.
    Picture p{side, side, {}};
    const float r = side / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Measured from the middle of the pixel, which keeps the circle symmetric. With a side
            // of 40 and radius 20, the corner pixel is 19.5 away both ways, 760.5 against 400, and
            // stays clear; pixel 0 of row 19 has 380.5 and is opaque.
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            const bool in = dx * dx + dy * dy <= r * r;
            // The colour is white on both sides of the edge; only alpha tells inside from outside.
            p.rgba.insert(p.rgba.end(), {255, 255, 255, static_cast<std::uint8_t>(in ? 255 : 0)});
        }
    return p;
}

// A button's four looks side by side: disabled, normal, down (and checked), hover.
Picture buttonLooks(int w, int h, Rgb c) {
    // Scales the colour in quarters. The product is computed as int, so it can't overflow a byte
    // before the division. Orange 230, 140, 40 gives 172, 105, 30 at three quarters and 115, 70,
    // 20 at half.
    const auto shade = [&](int k) {
        return Rgb{static_cast<std::uint8_t>(c[0] * k / 4), static_cast<std::uint8_t>(c[1] * k / 4),
                   static_cast<std::uint8_t>(c[2] * k / 4)};
    };
    // The full colour belongs to the hover look, so a button at rest shows three quarters of the
    // colour its caller passed. The disabled look is the same grey for every button. The result is
    // four times w wide.
    return strip(w, h, {{150, 150, 150}, shade(3), shade(2), shade(4)});
}

// Holds a reference and no state of its own, so every script built through it shares one set of
// pictures and one counter. The Pictures object has to outlive it.
struct Looks {
    Pictures& pictures;
    // Works as Pictures::flat does, with 1 as the kind in the key. The key has the width of one
    // look, not of the whole picture.
    std::uint32_t button(int w, int h, Rgb c) {
        const auto [it, fresh] = pictures.made.try_emplace({1, w, h, c}, pictures.next);
        if (fresh) pictures.put(pictures.next++, buttonLooks(w, h, c));
        return it->second;
    }
    std::uint32_t flat(int w, int h, Rgb c) { return pictures.flat(w, h, c); }
};

constexpr Rgb kNavy{40, 50, 110}, kBlue{70, 100, 180}, kSky{150, 180, 230}, kPale{225, 232, 245}, kSand{230, 210, 150},
    kOrange{230, 140, 40}, kPurple{140, 80, 170}, kTeal{40, 150, 150}, kPink{230, 120, 170}, kGrey{120, 120, 120},
    kWhite{250, 250, 250}, kYellow{240, 220, 60}, kBrown{130, 90, 50}, kOlive{120, 130, 40};

// Motive rows, relationship cards, and every other piece below share these pictures.
struct Common {
    std::uint32_t tabButton, smallButton, pageBack, marker, arrow;
};

// ---- The live panel of a person --------------------------------------------------------------

std::vector<Win> tabRow(std::uint32_t id, int x, Looks& looks) {
    // One row of tab buttons, which the live panel places twice, at x 316 and at x 500. Both rows
    // contain the same button ids, so a button is unique only within its row.
    Win row = gen(id, x, 136, 27, 164);
    static constexpr std::uint32_t kTabs[5] = {0x0D8AB291, 0x17DEFBF5, 0x57DEFBF4, 0x47DEFBF2, 0x8B85BA4E};
    // Tabs lie 30 pixels apart, at y 4, 34, 64, 94 and 124. All five ask for the same look and so
    // name one picture.
    for (int t = 0; t < 5; ++t)
        row.children.push_back(btn(kTabs[t], 2, 4 + 30 * t, 22, 26, looks.button(22, 26, kOrange)));
    // Has the same rectangle as the fifth tab, since 4 + 30 * 4 = 124, and comes after it among
    // the children.
    row.children.push_back(btn(0x8B85BADD, 2, 124, 22, 26, looks.button(22, 26, kGrey)));
    return {row};
}

// The mood and age meters, in a group of 184 x 164 at x.
Win moodAndAge(Looks& looks, bool pets, int x) {
    // Shared by the person's and the pet's panel; x is where the group starts, 316 in one and 0 in
    // the other. Everything inside is placed relative to the group, so nothing else changes when
    // it moves.
    Win g = gen(0x4E5C9000, x, 136, 184, 164);
    g.children.push_back(gen(0x49064803, 6, 26, 40, 40, {bmp(3, 0, 0, 40, 40, 0)}));
    g.children.push_back(gen(0x49064804, 50, 26, 40, 40, {bmp(3, 0, 0, 40, 40, 0)}));
    // Four small marks in a row at x 6, 18, 30 and 42, with consecutive ids. They start hidden.
    for (std::uint32_t i = 0; i < 4; ++i)
        g.children.push_back(
            hidden(bmp(0x49064805 + i, 6 + 12 * static_cast<int>(i), 70, 8, 8, looks.flat(8, 8, kYellow))));
    Win age = gen(0x2E9AF844, 6, 136, 172, 20, {gen(0xAD8A9F10, 0, 0, 172, 20)});
    std::vector<std::uint32_t> ids = {0xAD8A9F0B, 0xAD8A9F0C, 0xAD8A9F0D, 0xAD8A9F0E, 0xAD8A9F0F};
    // The pet's list replaces the person's five ids with six: three that begin with 0xBD and three
    // that the person's list has as well.
    if (pets) ids = {0xBD8A9F0B, 0xBD8A9F0E, 0xBD8A9F0F, 0xAD8A9F0B, 0xAD8A9F0E, 0xAD8A9F0F};
    // One age layout per id, all over the same 172 x 20 area and with the same inner ids: 1 holds
    // the bar, 2 and 3 are the pictures to its right. The bar's own picture is also a 3, one level
    // deeper.
    for (const std::uint32_t id : ids)
        age.children.push_back(
            gen(id, 0, 0, 172, 20,
                {bmp(0x4E5C9100, 0, 0, 172, 20, looks.flat(172, 20, kPale), {}),
                 gen(1, 0, 4, 128, 12, {bmp(3, 0, 0, 128, 12, 0)}), bmp(2, 130, 0, 20, 20, looks.flat(20, 20, kGrey)),
                 bmp(3, 152, 0, 20, 20, looks.flat(20, 20, kGrey))}));
    g.children.push_back(std::move(age));
    return g;
}

// The live panel of a person. The Sim panel's pieces stand where the panel places them, from
// x 316 on; the sample's own meters, markers and buttons stand on the strip's blue between 316 and
// 500, so that the panel's left part, which the control panel would cover, stays empty.
std::string livePanelScript(Looks& looks) {
    Win root = gen(0x49060005, 0, 0, 800, 300);
    // Refers to the vector inside root, so pieces are added to the tree directly. It holds as long
    // as root itself is not moved, and root is only copied at the end. The other builders use the
    // same pattern.
    auto& c = root.children;
    // Same area as the blue strip that follows, but hidden, so the panel starts with the blue one.
    c.push_back(hidden(bmp(0xA94E97F7, 316, 136, 184, 164, looks.flat(184, 164, kNavy))));
    c.push_back(bmp(0xA94E97F6, 316, 136, 184, 164, looks.flat(184, 164, kBlue)));
    c.push_back(bmp(0xA94E97E5, 316, 136, 184, 8, looks.flat(184, 8, kSky)));
    c.push_back(bmp(0xA94E97F3, 316, 136, 27, 164, looks.flat(27, 164, kTeal)));
    c.push_back(bmp(0xA94E97F1, 500, 136, 24, 164, looks.flat(24, 164, kTeal)));
    // The temporary vector lives until the loop ends, so its windows can be moved out instead of
    // copied.
    for (Win& w : tabRow(0xA94E97E8, 316, looks)) c.push_back(std::move(w));
    for (Win& w : tabRow(0xA94E97F4, 500, looks)) c.push_back(std::move(w));
    // Placed at the top of the strip; their foot shows at its bottom.
    for (const auto& [id, x] : {std::pair{0x49064801u, 316}, std::pair{0x49064802u, 500}})
        c.push_back(gen(id, x, 136, 24, 164, {bmp(1, 0, 148, 24, 16, looks.flat(24, 16, kPurple))}));
    c.push_back(paint(0xA94E97F5, 524, 136, 10, 164, looks.flat(10, 164, kSand)));
    // The end caps before the page holder, so the open page lies over the cap.
    for (const std::uint32_t cap : {0xA94E97F2u, 0xA94E97EBu, 0xA94E97E6u, 0xA94E97ECu})
        c.push_back(bmp(cap, 600, 136, 16, 164, looks.flat(16, 164, kBrown)));
    // These two have no picture and no children; what they give the panel is an id and a position.
    c.push_back(gen(0xA94E97EA, 514, 40, 10, 10));
    c.push_back(gen(0xA94E97E7, 333, 92, 10, 10));
    c.push_back(moodAndAge(looks, false, 316));
    c.push_back(gen(0xCD8B8B10, 474, 146, 24, 44,
                    {btn(0x4E5C9010, 0, 0, 24, 20, looks.button(24, 20, kPink)),
                     btn(0x4E5C9011, 0, 22, 24, 20, looks.button(24, 20, kPink))}));
    c.push_back(hidden(bmp(0x2E9CAC56, 316, 120, 10, 10, looks.flat(10, 10, kGrey))));
    c.push_back(btn(0xBB0001, 474, 196, 24, 24, looks.button(24, 24, kYellow)));
    c.push_back(gen(0xCD8B8B20, 430, 214, 40, 20));
    static constexpr std::uint32_t kMarkers[8] = {0xCD8B8B11, 0xCD8B8B12, 0xCD8B8B13, 0xCD8B8B14,
                                                  0xCD8B8B15, 0xCD8B8B16, 0xCD8B8B17, 0xCD8B8B18};
    // Eight marks at a step of 12, from x 322 to 406, so the last one ends at 416. They share one
    // white picture and differ only in id and place.
    for (int i = 0; i < 8; ++i) c.push_back(bmp(kMarkers[i], 322 + 12 * i, 146, 10, 10, looks.flat(10, 10, kWhite)));
    // The aspiration meters: score, points and the five levels.
    c.push_back(gen(0x4BDEFFA1, 322, 162, 40, 40, {bmp(3, 0, 0, 40, 40, 0)}));
    c.push_back(hidden(bmp(0x4BDEFFA2, 322, 204, 8, 8, looks.flat(8, 8, kYellow))));
    c.push_back(gen(0x4BDEFFB1, 430, 162, 40, 40, {bmp(3, 0, 0, 40, 40, 0)}));
    c.push_back(hidden(bmp(0x4BDEFFB2, 430, 204, 8, 8, looks.flat(8, 8, kYellow))));
    // The five level meters lie on top of one another in the same 40 x 40 area. They are visible
    // themselves and out of sight only through this hidden parent.
    Win levels = hidden(gen(0x4E5C9020, 366, 214, 40, 40));
    for (std::uint32_t i = 0; i < 5; ++i)
        levels.children.push_back(gen(0xCE9375A1 + i, 0, 0, 40, 40,
                                      {bmp(3, 0, 0, 40, 40, 0), bmp(14, 0, 0, 6, 6, looks.flat(6, 6, kGrey)),
                                       bmp(15, 34, 0, 6, 6, looks.flat(6, 6, kGrey))}));
    c.push_back(std::move(levels));
    return scriptText({root});
}

// The wants and fears panel: seven layouts of want slots over fear slots.
std::string wantsScript() {
    Win root = gen(0x49064900, 0, 0, 172, 44);
    // Id, number of wants, number of fears. The layouts lie over one another, each as large as the
    // root. Seven wants is the most that fits: the last slot starts at 2 + 24 * 6 = 146 and ends
    // at 168 of 172.
    static constexpr std::array<std::tuple<std::uint32_t, int, int>, 7> kLayouts = {{{0x2E9E02BA, 4, 3},
                                                                                     {0xCE9C9E38, 4, 4},
                                                                                     {0xEE9C9E55, 5, 3},
                                                                                     {0xCE9C9F29, 5, 4},
                                                                                     {0xCE9C9F2D, 6, 3},
                                                                                     {0xCE9C9F40, 6, 4},
                                                                                     {0xCE9C9F39, 7, 3}}};
    for (const auto& [id, wants, fears] : kLayouts) {
        Win layout = gen(id, 0, 0, 172, 44, {gen(0xC000, 0, 0, 172, 44), gen(0xD000, 64, 0, 44, 2)});
        // Wants count up from 0xA001 in the upper row and fears from 0xB001 in the lower one. The
        // slots are 22 x 20, the size of the window in wantSlotScript, and fill y 1 to 21 and 23
        // to 43 of the 44 pixels. The ids start over in each layout.
        for (int i = 0; i < wants; ++i)
            layout.children.push_back(gen(0xA001 + static_cast<std::uint32_t>(i), 2 + 24 * i, 1, 22, 20));
        for (int i = 0; i < fears; ++i)
            layout.children.push_back(gen(0xB001 + static_cast<std::uint32_t>(i), 2 + 24 * i, 23, 22, 20));
        root.children.push_back(std::move(layout));
    }
    return scriptText({root});
}

// The overlay's instance is passed in, because writeLotPanelContent numbers that picture itself
// before any script is built.
std::string wantSlotScript(Looks& looks, std::uint32_t overlay) {
    Win root = gen(0x49064901, 0, 0, 22, 20);
    auto& c = root.children;
    c.push_back(bmp(0xA000, 0, 0, 22, 20, looks.flat(22, 20, kWhite)));
    // Green here and red in the next window, over the same area, so a pixel read back tells which
    // of the two was left showing.
    c.push_back(bmp(0x2000, 1, 1, 20, 18, looks.flat(20, 18, {120, 200, 120})));
    c.push_back(bmp(0x3000, 1, 1, 20, 18, looks.flat(20, 18, {220, 110, 110})));
    c.push_back(bmp(11, 3, 2, 16, 16, 0));
    c.push_back(bmp(12, 15, 13, 7, 7, 0));
    c.push_back(bmp(10, 0, 0, 4, 4, looks.flat(4, 4, kYellow)));
    c.push_back(bmp(15, 18, 0, 4, 4, looks.flat(4, 4, kPurple)));
    c.push_back(bmp(13, 0, 16, 4, 4, looks.flat(4, 4, kTeal)));
    // Covers the whole slot and names no picture, so it adds a click area without hiding what is
    // below. It has to follow the pictures, as later siblings lie on top.
    c.push_back(btn(14, 0, 0, 22, 20, 0));
    // Four hidden windows that play the same strip. Each has its own constants child; the strip
    // behind the overlay is 66 pixels wide for three frames of this window's 22.
    for (const std::uint32_t id : {0x4000u, 0x5000u, 0x6000u, 0x7000u})
        c.push_back(hidden(bmp(id, 0, 0, 22, 20, overlay,
                               {constants(0x8D9DF6D4, {"kType=kPixelStrip", "kFrameRate=10", "kLoopCount=1"})})));
    return scriptText({root});
}

std::string wantDetailScript(Looks& looks) {
    Win root = gen(0x49064903, 0, 0, 200, 120);
    auto& c = root.children;
    // The box is 100 high and the small piece 0xA02A starts right under it at y 100, ending at 118
    // of the root's 120.
    c.push_back(paint(0xA0CB, 0, 0, 200, 100, looks.flat(8, 8, kPale)));
    c.push_back(bmp(0xA0CA, 0, 0, 10, 10, looks.flat(10, 10, kGrey)));
    c.push_back(bmp(0xA001, 4, 4, 8, 8, looks.flat(8, 8, kYellow)));
    c.push_back(bmp(0xA002, 8, 8, 46, 46, 0));
    c.push_back(bmp(0xA003, 40, 40, 14, 14, 0));
    c.push_back(text(0xA004, 60, 8, 132, 20));
    c.push_back(text(0xA005, 60, 30, 132, 20));
    c.push_back(paint(0xA006, 56, 30, 2, 30, looks.flat(2, 2, kBlue)));
    c.push_back(bmp(0xA007, 60, 50, 132, 2, looks.flat(132, 2, kBlue)));
    c.push_back(bmp(0xA008, 60, 60, 8, 8, looks.flat(8, 8, kTeal)));
    c.push_back(text(0xA009, 60, 54, 132, 16));
    c.push_back(paint(0xA02A, 80, 100, 40, 18, looks.flat(8, 8, kPale)));
    return scriptText({root});
}

// Tab 1: the motive rows of every layout, two columns of four, on a page whose left ten pixels,
// which the page holder puts over the tab buttons, are clear.
std::string motivesPageScript(Looks& looks) {
    Win root = gen(0x49064905, 0, 0, 142, 108);
    root.children.push_back(bmp(0x4E5C9030, 10, 0, 132, 108, looks.flat(132, 108, kPale)));
    root.children.push_back(bmp(0xA001, 10, 0, 132, 4, looks.flat(132, 4, kBlue)));
    root.children.push_back(bmp(0xA002, 10, 0, 132, 4, looks.flat(132, 4, kNavy)));
    // Eight groups, 0xA003 to 0xA00A, with the same area and the same cell ids 161 to 168, so a
    // cell is found through its group.
    for (std::uint32_t g = 0xA003; g <= 0xA00A; ++g) {
        Win group = gen(g, 10, 6, 132, 98);
        // The remainder picks the column and the quotient the row: k = 5 lands at x 2 + 66 = 68
        // and y 2 + 48 = 50. Each cell is 64 x 22, exactly the size of the row in motiveRowScript,
        // so the two must change together.
        for (int k = 0; k < 8; ++k)
            group.children.push_back(
                gen(161 + static_cast<std::uint32_t>(k), 2 + (k % 2) * 66, 2 + (k / 2) * 24, 64, 22));
        root.children.push_back(std::move(group));
    }
    return scriptText({root});
}

// A motive row: its name over its bar, the trend arrows right of the bar.
std::string motiveRowScript(Looks& looks) {
    Win root = gen(0x4906500B, 0, 0, 64, 22);
    const std::uint32_t down = looks.flat(5, 8, {200, 40, 40}), up = looks.flat(5, 8, {40, 170, 40});
    // Ids 1 to 3 are the green arrows, counted from the right: x 58, 52, 46. Ids 4 to 6 are the
    // red ones, counted from the left: x 46, 52, 58. Both sets use the same three places, so 3 and
    // 4 are the arrows nearest the bar.
    for (std::uint32_t id = 1; id <= 6; ++id) {
        const bool rising = id <= 3;
        const int k = rising ? static_cast<int>(3 - id) : static_cast<int>(id - 4);
        root.children.push_back(bmp(id, 46 + 6 * k, 13, 5, 8, rising ? up : down));
    }
    root.children.push_back(gen(7, 1, 13, 44, 8, {bmp(3, 0, 0, 44, 8, 0)}));
    root.children.push_back(text(8, 1, 0, 62, 13));
    return scriptText({root});
}

// Tab 2 and the pet panel's relationships: a collapsed and an expanded layout of cards.
Win relationshipLayout(std::uint32_t base, int rows, Looks& looks) {
    // The ids are offsets from the base, 0x1000 or 0x2000, so both layouts have the same parts
    // under parallel numbers. With two rows the height is 22 + 216 = 238, which just fits the page
    // of 240.
    Win layout = gen(base, 0, 0, 380, 22 + 108 * rows);
    auto& c = layout.children;
    // The card holder allows 108 pixels a row for cards that relationshipCardScript makes 104
    // high.
    c.push_back(gen(base + 6, 4, 20, 372, 108 * rows));
    c.push_back(btn(base + 4, 4, 2, 16, 16, looks.button(16, 16, kBlue)));
    c.push_back(btn(base + 5, 22, 2, 16, 16, looks.button(16, 16, kBlue)));
    // Gives base + 9 for the two bases in use; any other base would end up with 0x2009.
    c.push_back(btn(base == 0x1000 ? 0x1009 : 0x2009, 360, 2, 16, 16, looks.button(16, 16, kOrange)));
    static constexpr std::uint32_t kFilters[5] = {0x0BA16776, 0x0BA16779, 0x0BA16778, 0x0BA16775, 0x0BA16777};
    for (int f = 0; f < 5; ++f) c.push_back(btn(kFilters[f], 120 + 20 * f, 2, 16, 16, looks.button(16, 16, kTeal)));
    // The pictures at x 60 and 82 come in two versions, grey under base + 1 and base + 3 and sand
    // under base + 0xA1 and base + 0xA3, with the sand ones later and so on top.
    c.push_back(bmp(base + 1, 60, 4, 20, 10, looks.flat(20, 10, kGrey)));
    c.push_back(bmp(base + 3, 82, 4, 20, 10, looks.flat(20, 10, kGrey)));
    c.push_back(bmp(base + 0xA1, 60, 4, 20, 10, looks.flat(20, 10, kSand)));
    c.push_back(bmp(base + 0xA3, 82, 4, 20, 10, looks.flat(20, 10, kSand)));
    return layout;
}

std::string relationshipsPageScript(Looks& looks) {
    Win root = bmp(0x49065002, 0, 0, 380, 240, looks.flat(380, 240, kPale));
    // The one-row layout starts visible and the two-row layout hidden, as they share the page's
    // upper left corner.
    root.children.push_back(relationshipLayout(0x1000, 1, looks));
    root.children.push_back(hidden(relationshipLayout(0x2000, 2, looks)));
    return scriptText({root});
}

// The mask is the 40-pixel disc that writeLotPanelContent numbers beforehand; it fills window 163,
// which has the same size.
std::string relationshipCardScript(Looks& looks, std::uint32_t mask) {
    Win root = bmp(0x49065005, 0, 0, 60, 104, looks.flat(60, 104, kWhite));
    auto& c = root.children;
    c.push_back(bmp(163, 10, 4, 40, 40, mask));
    c.push_back(btn(164, 0, 0, 60, 46, 0));
    c.push_back(gen(161, 4, 48, 52, 8, {bmp(3, 0, 0, 52, 8, 0)}));
    c.push_back(gen(162, 4, 58, 52, 8, {bmp(3, 0, 0, 52, 8, 0)}));
    c.push_back(text(169, 2, 68, 28, 14));
    c.push_back(text(170, 30, 68, 28, 14));
    // Ids 165 to 168 at x 2, 16, 30 and 44, without pictures. The number ranges of this card lie
    // close together, so check the loops below before extending one of them.
    for (std::uint32_t m = 0; m < 4; ++m) c.push_back(bmp(165 + m, 2 + 14 * static_cast<int>(m), 84, 12, 8, 0));
    c.push_back(bmp(171, 50, 4, 8, 8, looks.flat(8, 8, kPink)));
    c.push_back(bmp(240, 5, 94, 50, 8, 0));
    c.push_back(bmp(250, 5, 94, 50, 8, 0));
    // Five marks, 192 to 196, in one place. Their blue rises from 100 to 220 in steps of 30, so
    // the colour on screen tells which one is shown.
    for (std::uint32_t l = 0; l < 5; ++l)
        c.push_back(bmp(192 + l, 2, 4, 6, 6, looks.flat(6, 6, {40, 40, static_cast<std::uint8_t>(100 + 30 * l)})));
    // Nine marks, 197 to 205, side by side with a pixel between them: the last starts at 2 + 48 =
    // 50 and ends at 55 of 60. The first id follows directly on the five marks above.
    for (std::uint32_t o = 0; o < 9; ++o)
        c.push_back(bmp(197 + o, 2 + 6 * static_cast<int>(o), 44, 5, 4, looks.flat(5, 4, kOlive)));
    return scriptText({root});
}

// Tab 3: one page per age and situation, the skill rows and the token page.
std::vector<Win> daysStrip(Looks& looks) {
    // Seven day buttons with consecutive ids; the last ends at 24 * 6 + 22 = 166 of 170. The strip
    // comes back in a vector of one, and jobPage and schoolPage both move it into their children,
    // so the day ids are the same on every page.
    Win strip = gen(0x47E74B6E, 4, 96, 170, 22);
    for (std::uint32_t k = 0; k < 7; ++k)
        strip.children.push_back(btn(0x0C1FC411 + k, 24 * static_cast<int>(k), 0, 22, 16, looks.button(22, 16, kTeal)));
    strip.children.push_back(hidden(bmp(0x0C1FC421, 0, 16, 8, 6, looks.flat(8, 6, kOrange))));
    return {strip};
}

// Used for the pages 164, 179 and 195, which differ only in their own id. The last two are nested
// in the teen's and the elder's group.
Win jobPage(std::uint32_t id, Looks& looks) {
    Win page = gen(id, 0, 0, 180, 200);
    auto& c = page.children;
    c.push_back(bmp(0x4C2D86DF, 4, 4, 40, 40, 0));
    c.push_back(text(0x77E74B47, 50, 4, 128, 18));
    c.push_back(text(0x47E74B6D, 50, 24, 128, 18));
    c.push_back(text(0x27E74B64, 50, 44, 128, 18));
    c.push_back(text(0xEC2CFCFD, 50, 64, 128, 18));
    for (Win& w : daysStrip(looks)) c.push_back(std::move(w));
    return page;
}

// Used for page 162 and for the teen's pages 177 and 178. It has its own text ids but the same
// week strip as jobPage.
Win schoolPage(std::uint32_t id, Looks& looks) {
    Win page = gen(id, 0, 0, 180, 200);
    auto& c = page.children;
    c.push_back(text(0x0DB4B9D5, 50, 4, 128, 18));
    c.push_back(bmp(0x0DB4B9D6, 4, 4, 40, 40, 0));
    c.push_back(text(0xEC2D3BBA, 50, 24, 128, 18));
    c.push_back(text(0xAC2D3A85, 50, 44, 128, 18));
    for (Win& w : daysStrip(looks)) c.push_back(std::move(w));
    return page;
}

std::string careerPageScript(Looks& looks) {
    Win root = bmp(0x49065003, 0, 0, 380, 240, looks.flat(380, 240, kPale));
    auto& c = root.children;
    c.push_back(hidden(bmp(161, 0, 0, 180, 200, looks.flat(180, 200, kSand))));
    c.push_back(hidden(schoolPage(162, looks)));
    // Only the group is hidden. Its three pages are visible and share one area, with the buttons
    // 180 and 181 in the lower right corner. Showing the group therefore leaves the choice between
    // its pages still to be made.
    Win teen = hidden(gen(163, 0, 0, 180, 200,
                          {schoolPage(177, looks), schoolPage(178, looks), jobPage(179, looks),
                           btn(180, 150, 160, 24, 24, looks.button(24, 24, kBlue)),
                           btn(181, 150, 186, 24, 24, looks.button(24, 24, kBlue))}));
    c.push_back(std::move(teen));
    c.push_back(hidden(jobPage(164, looks)));
    c.push_back(hidden(gen(165, 0, 0, 180, 200, {text(0x4E5C9030, 4, 4, 170, 18, "No job")})));
    Win elder = hidden(gen(169, 0, 0, 180, 200,
                           {gen(193, 0, 0, 180, 200, {text(0x2D0A50A6, 4, 4, 170, 18)}),
                            gen(194, 0, 0, 180, 200, {text(0x2D0A50A6, 4, 4, 170, 18)}), jobPage(195, looks),
                            btn(196, 150, 160, 24, 24, looks.button(24, 24, kBlue)),
                            btn(197, 150, 186, 24, 24, looks.button(24, 24, kBlue))}));
    c.push_back(std::move(elder));
    // Two pages with equal contents; their ids alone differ. The seven pictures in each are put in
    // the same place with one shared grey.
    for (const std::uint32_t college : {170u, 171u}) {
        Win page =
            hidden(gen(college, 0, 0, 180, 200, {gen(0x2EA70169, 0, 0, 180, 40, {text(0x2EA70172, 4, 4, 170, 18)})}));
        for (const std::uint32_t id :
             {0x2EA70170u, 0x2EA70171u, 0x2EA70173u, 0x2EA70174u, 0x2EA70175u, 0x2EA70176u, 0x2EA70180u})
            page.children.push_back(bmp(id, 4, 50, 20, 20, looks.flat(20, 20, kGrey)));
        c.push_back(std::move(page));
    }
    // Stands right of the pages, from x 190, and unlike them starts visible. Its seven rows are 24
    // apart, and each has a 10-pixel bar with a small mark below it.
    Win skills = gen(166, 190, 20, 186, 200);
    for (std::uint32_t k = 0; k < 7; ++k)
        skills.children.push_back(gen(0x4BDEFF01 + k, 4, 24 * static_cast<int>(k), 180, 20,
                                      {bmp(0x4E5C9040, 0, 0, 180, 10, looks.flat(180, 10, kWhite)),
                                       bmp(3, 0, 0, 180, 10, 0), bmp(5, 0, 12, 4, 8, looks.flat(4, 8, kOrange))}));
    c.push_back(std::move(skills));
    // Occupies the same area as the skill rows and starts hidden, so the two are alternatives.
    c.push_back(hidden(gen(174, 190, 20, 186, 200,
                           {text(0xF0AEAB42, 4, 4, 170, 18, "Too young"), text(0xF0AEAB43, 4, 24, 170, 18, "None yet"),
                            btn(4100, 4, 60, 20, 20, looks.button(20, 20, kBlue)),
                            btn(4101, 28, 60, 20, 20, looks.button(20, 20, kBlue))})));
    c.push_back(gen(167, 4, 204, 176, 16, {bmp(3, 0, 0, 176, 16, 0)}));
    c.push_back(hidden(bmp(168, 4, 222, 20, 10, looks.flat(20, 10, kGrey))));
    c.push_back(btn(0x506E0940, 190, 0, 40, 18, looks.button(40, 18, kOrange)));
    c.push_back(btn(0x506E0941, 234, 0, 40, 18, looks.button(40, 18, kOrange)));
    for (const std::uint32_t id : {0x8CB609ABu, 0x8CB609ACu, 0xD06E0E91u, 0xD06E0E90u, 0x306E0EF1u, 0x306E0EF0u})
        c.push_back(bmp(id, 300, 0, 12, 12, looks.flat(12, 12, kPurple)));
    return scriptText({root});
}

// Tab 4: the five pages of the page set.
std::string pageSetScript(Looks& looks) {
    Win root = bmp(0x49064820, 0, 0, 380, 240, looks.flat(380, 240, kPale));
    auto& c = root.children;
    // Gives 0x40000000 to 0x80000000. The pages below are 0x10000000, 0x20000000, 0x30000000,
    // 0xA0000000 and 0xB0000000, so no button shares an id with a page even though they are
    // siblings.
    for (std::uint32_t k = 0; k < 5; ++k)
        c.push_back(
            btn(0x40000000 + 0x10000000 * k, 4 + 24 * static_cast<int>(k), 4, 20, 20, looks.button(20, 20, kOrange)));
    c.push_back(bmp(0xA001, 200, 4, 20, 10, looks.flat(20, 10, kNavy)));
    c.push_back(bmp(0xA002, 200, 4, 20, 10, looks.flat(20, 10, kBlue)));

    Win personality = gen(0x10000000, 0, 28, 380, 212);
    // Each row has a bar with id 3 and, inside group 170, a second bar that is also a 3. They are
    // told apart by their parent.
    for (std::uint32_t k = 0; k < 5; ++k)
        personality.children.push_back(
            gen(0x1001 + k, 4, 4 + 30 * static_cast<int>(k), 180, 26,
                {bmp(3, 0, 0, 180, 10, 0), gen(170, 0, 12, 180, 12, {bmp(3, 0, 0, 180, 10, 0)})}));
    // Decimal and hexadecimal ids mix here: 4104 is 0x1008, next to the three pictures from 0x1009
    // on, and 4102 is 0x1006. Compare them in one notation before adding an id.
    personality.children.push_back(gen(4104, 200, 4, 20, 150, {bmp(3, 0, 0, 20, 150, 0)}));
    for (std::uint32_t k = 0; k < 3; ++k)
        personality.children.push_back(bmp(0x1009 + k, 230, 4 + 20 * static_cast<int>(k), 16, 16,
                                           looks.flat(16, 16, {60, static_cast<std::uint8_t>(80 + 60 * k), 200})));
    personality.children.push_back(bmp(4102, 300, 4, 64, 64, 0));
    c.push_back(std::move(personality));

    // Builds one meter layout from a base. The holder has 30 pixels a row, the height of the
    // window in meterScript, so six rows reach 20 + 180 = 200 of the page's 212.
    const auto meterLayout = [&](std::uint32_t base, int rows, std::uint32_t wide, std::uint32_t narrow) {
        return gen(base, 0, 0, 380, 212,
                   {gen(base + 6, 4, 20, 372, 30 * rows), btn(base + 4, 4, 2, 16, 16, looks.button(16, 16, kBlue)),
                    btn(base + 5, 22, 2, 16, 16, looks.button(16, 16, kBlue)),
                    btn(base == 0x1000 ? 0x1009 : 0x2009, 360, 2, 16, 16, looks.button(16, 16, kOrange)),
                    bmp(wide, 60, 4, 20, 10, looks.flat(20, 10, kSand)),
                    bmp(narrow, 82, 4, 20, 10, looks.flat(20, 10, kGrey))});
    };
    c.push_back(gen(0x20000000, 0, 28, 380, 212,
                    {meterLayout(0x1000, 3, 0xA1, 0xA2), hidden(meterLayout(0x2000, 6, 0xB1, 0xB2))}));

    // The ids are passed one by one here, and everything below the holder moves with the row
    // count. With one row the buttons stand at y 60, with three at 52 * 3 + 8 = 164. The 52 pixels
    // leave room for the 50-pixel cell of itemCellScript.
    const auto gridLayout = [&](std::uint32_t base, std::uint32_t holder, int rows, std::uint32_t back,
                                std::uint32_t next, std::uint32_t toggle, std::uint32_t anchorBase, std::uint32_t wide,
                                std::uint32_t narrow) {
        return gen(base, 0, 0, 380, 212,
                   {gen(holder, 4, 4, 372, 52 * rows), btn(back, 4, 52 * rows + 8, 16, 16, looks.button(16, 16, kBlue)),
                    btn(next, 22, 52 * rows + 8, 16, 16, looks.button(16, 16, kBlue)),
                    btn(toggle, 360, 52 * rows + 8, 16, 16, looks.button(16, 16, kOrange)),
                    gen(anchorBase, 4, 52 * rows + 4, 372, 4), gen(anchorBase + 1, 170, 52 * rows, 40, 4),
                    bmp(wide, 60, 52 * rows + 10, 20, 10, looks.flat(20, 10, kSand)),
                    bmp(narrow, 82, 52 * rows + 10, 20, 10, looks.flat(20, 10, kGrey))});
    };
    c.push_back(gen(0x30000000, 0, 28, 380, 212,
                    {gridLayout(4096, 4102, 1, 4100, 4101, 4105, 4103, 0xA1, 0xA2),
                     hidden(gridLayout(8192, 8198, 3, 8196, 8197, 8201, 8199, 0xB1, 0xB2))}));

    Win badges = gen(0xA0000000, 0, 28, 380, 212, {gen(0x1000, 0, 0, 380, 212)});
    // The cells go into the page's inner window 0x1000, not into the page itself. Each is a button
    // with an empty picture window over it, inset by 8 on every side: 8 + 40 + 8 = 56.
    for (std::uint32_t k = 0; k < 3; ++k)
        badges.children[0].children.push_back(
            gen(0x1001 + k, 4 + 60 * static_cast<int>(k), 4, 56, 56,
                {btn(5, 0, 0, 56, 56, looks.button(56, 56, kSky)), bmp(6, 8, 8, 40, 40, 0)}));
    c.push_back(std::move(badges));
    c.push_back(gen(0xB0000000, 0, 28, 380, 212,
                    {gen(0x1000, 0, 0, 380, 212,
                         {gen(0x1006, 4, 4, 372, 200), bmp(161, 360, 190, 10, 10, looks.flat(10, 10, kSand)),
                          bmp(162, 360, 190, 10, 10, looks.flat(10, 10, kGrey))})}));
    return scriptText({root});
}

std::string meterScript() {
    return scriptText(
        {gen(0x4906500E, 0, 0, 120, 30, {text(1, 2, 0, 116, 14), gen(2, 2, 16, 116, 10, {bmp(3, 0, 0, 116, 10, 0)})})});
}

// The bar window is 6 pixels narrower than its group, and the hidden orange end piece fills
// exactly that rest from x 170 to 176.
std::string tileScript(Looks& looks) {
    return scriptText({gen(
        0x0BB40013, 0, 0, 180, 40,
        {text(1, 2, 2, 150, 14),
         gen(2, 2, 18, 176, 12, {bmp(3, 0, 0, 170, 10, 0), hidden(bmp(5, 170, 0, 6, 10, looks.flat(6, 10, kOrange)))}),
         hidden(bmp(7, 168, 2, 8, 8, looks.flat(8, 8, kPink)))})});
}

// The red and the green back cover the same area. The picture window of 32 is centred, (50 - 32) /
// 2 = 9, and the button comes last so that it lies over everything.
std::string itemCellScript(Looks& looks) {
    return scriptText({gen(0x4906500A, 0, 0, 50, 50,
                           {bmp(10, 0, 0, 50, 50, looks.flat(50, 50, {220, 150, 150})),
                            bmp(11, 0, 0, 50, 50, looks.flat(50, 50, {150, 220, 150})), bmp(12, 9, 9, 32, 32, 0),
                            btn(13, 0, 0, 50, 50, 0)})});
}

// Box and pointer: the small piece starts at y 153, one pixel inside the 154-pixel box, so no gap
// shows. It ends at 171, the height of the root.
std::string itemDetailScript(Looks& looks) {
    return scriptText(
        {gen(0x4906500C, 0, 0, 200, 171,
             {paint(1, 0, 0, 200, 154, looks.flat(8, 8, kSand)), paint(2, 80, 153, 40, 18, looks.flat(8, 8, kSand)),
              text(161, 8, 8, 184, 18), text(162, 8, 30, 184, 18), text(163, 60, 64, 132, 18),
              bmp(164, 8, 64, 46, 46, 0), bmp(165, 8, 64, 46, 4, looks.flat(46, 4, kBrown))})});
}

// Tab 5: the rewards views.
std::string rewardsScript(Looks& looks) {
    Win root = bmp(0x49064800, 0, 0, 380, 240, looks.flat(380, 240, kPale));
    auto& c = root.children;
    // The orange and the grey button share one place, as do 0xC0000000 and 0xD0000000 in the loop
    // below.
    c.push_back(btn(0xA0000000, 4, 4, 20, 20, looks.button(20, 20, kOrange)));
    c.push_back(btn(0xB0000000, 4, 4, 20, 20, looks.button(20, 20, kGrey)));
    for (const std::uint32_t id : {0xC0000000u, 0xD0000000u}) {
        Win b = btn(id, 28, 4, 20, 20, looks.button(20, 20, id == 0xC0000000 ? kTeal : kGrey));
        // Eight pictures in one place on each button, with red going from 30 to 240 in steps of
        // 30. The colour read back gives the number of the one on show.
        for (std::uint32_t n = 1; n <= 8; ++n)
            b.children.push_back(
                bmp(n, 4, 4, 12, 12, looks.flat(12, 12, {static_cast<std::uint8_t>(30 * n), 90, 160})));
        c.push_back(std::move(b));
    }
    c.push_back(btn(0x14000000, 52, 4, 20, 20, looks.button(20, 20, kPurple)));
    c.push_back(btn(0x1A000000, 76, 4, 20, 20, looks.button(20, 20, kPink)));
    for (const std::uint32_t id : {0x70000000u, 0x80000000u, 0x90000000u})
        c.push_back(btn(id, 100 + 24 * static_cast<int>((id >> 28) - 7), 4, 20, 20, looks.button(20, 20, kBlue)));
    // Gives each of the twelve strips its own red, from 60 to 225 in steps of 15. After the last
    // strip the value is 240, still within a byte.
    std::uint8_t shade = 60;
    for (const std::uint32_t id : {0x20000000u, 0x10000000u, 0x40000000u, 0x30000000u, 0x12000000u, 0x11000000u,
                                   0x18000000u, 0x17000000u, 0x1C000000u, 0x1B000000u, 0x1E000000u, 0x1D000000u}) {
        c.push_back(bmp(id, 0, 28, 380, 12, looks.flat(380, 12, {shade, 120, 200})));
        shade = static_cast<std::uint8_t>(shade + 15);
    }
    // The flag leaves out the button that switches between collapsed and expanded, and nothing
    // else. Rows are 62 high for the 60-pixel tiles of rewardTileScript, so two rows need 148 of
    // the page's 196.
    const auto layout = [&](std::uint32_t base, int rows, bool own) {
        std::vector<Win> parts = {gen(base + 6, 4, 20, 372, 62 * rows),
                                  btn(base + 4, 4, 2, 16, 16, looks.button(16, 16, kBlue)),
                                  btn(base + 5, 22, 2, 16, 16, looks.button(16, 16, kBlue)),
                                  bmp(base + 8, 40, 2, 16, 16, looks.flat(16, 16, kGrey))};
        if (own) return gen(base, 0, 0, 380, 24 + 62 * rows, std::move(parts));
        parts.push_back(btn(base == 0x1000 ? 0x1009 : 0x2009, 360, 2, 16, 16, looks.button(16, 16, kOrange)));
        return gen(base, 0, 0, 380, 24 + 62 * rows, std::move(parts));
    };
    c.push_back(gen(0x13000000, 0, 44, 380, 196, {layout(0x1000, 1, false), hidden(layout(0x2000, 2, false))}));
    // Takes over the parts of a layout and drops the window around them, so the holder and the
    // buttons become direct children of this page. The next page but one, 0x50000000, is built the
    // same way.
    Win points = gen(0x60000000, 0, 44, 380, 196, layout(0x1000, 1, true).children);
    points.children.push_back(text(161, 200, 2, 80, 16));
    points.children.push_back(bmp(0xE0000000, 290, 2, 16, 16, looks.flat(16, 16, kOrange)));
    points.children.push_back(bmp(0xE0000001, 310, 2, 16, 16, looks.flat(16, 16, kTeal)));
    points.children.push_back(bmp(0xE0000005, 330, 2, 16, 16, looks.flat(16, 16, kPurple)));
    c.push_back(std::move(points));
    c.push_back(gen(0x50000000, 0, 44, 380, 196, layout(0x1000, 1, true).children));
    c.push_back(bmp(0x19000000, 0, 44, 380, 40, looks.flat(380, 40, kSand)));
    c.push_back(gen(0x16000000, 0, 44, 380, 40,
                    {bmp(0x16001000, 0, 0, 10, 10, looks.flat(10, 10, kGrey)),
                     bmp(0x16001001, 12, 0, 10, 10, looks.flat(10, 10, kGrey)),
                     bmp(0x16001002, 24, 0, 10, 10, looks.flat(10, 10, kGrey)),
                     text(0x16001003, 4, 12, 300, 18, "No rewards yet")}));
    return scriptText({root});
}

// One shape for three scripts that differ only in the root's id. The button lies lowest, with the
// picture windows and the text over it.
std::string rewardTileScript(std::uint32_t id) {
    return scriptText({gen(id, 0, 0, 60, 60,
                           {btn(0xA001, 0, 0, 60, 60, 0), bmp(0xA002, 10, 6, 40, 40, 0), gen(0xA003, 0, 0, 60, 60),
                            bmp(0xA006, 44, 44, 14, 14, 0), text(0x2000, 4, 44, 40, 14)})});
}

std::string aspirationPopupScript(Looks& looks) {
    Win root = gen(0x4906502A, 0, 0, 240, 200);
    auto& c = root.children;
    c.push_back(paint(1, 0, 0, 240, 180, looks.flat(8, 8, kSand)));
    // A holder for the pointer, which is a child with id 1 like the box itself. It starts 10
    // pixels above the box's lower edge at 180, so the two overlap, and it ends with the root at
    // 200.
    c.push_back(gen(2, 120, 170, 60, 30, {paint(1, 10, 0, 40, 30, looks.flat(8, 8, kSand))}));
    // The decimal ids from here on are the 0xA000 range: 40960 is 0xA000 and 40974 is 0xA00E. The
    // title band is drawn before its two texts so that they stay readable.
    c.push_back(paint(40960, 0, 0, 240, 30, looks.flat(8, 8, kOrange)));
    c.push_back(text(40961, 8, 4, 224, 16, "Aspiration"));
    c.push_back(text(40963, 8, 18, 224, 16, "What the Sim longs for"));
    c.push_back(bmp(40962, 8, 22, 224, 2, looks.flat(224, 2, kBrown)));
    c.push_back(text(40964, 8, 36, 224, 16));
    c.push_back(bmp(40965, 4, 52, 4, 16, looks.flat(4, 16, kBrown)));
    c.push_back(text(40966, 8, 52, 224, 16));
    c.push_back(text(40969, 8, 70, 224, 16));
    c.push_back(gen(40970, 8, 90, 224, 60,
                    {bmp(40971, 0, 0, 40, 40, 0), hidden(bmp(40973, 32, 0, 8, 8, looks.flat(8, 8, kYellow))),
                     text(40972, 46, 0, 176, 16), text(40974, 46, 20, 176, 16)}));
    c.push_back(paint(40967, 8, 156, 224, 16, looks.flat(8, 8, kPale)));
    c.push_back(text(40968, 8, 156, 224, 16, "Hold the pointer here for more"));
    return scriptText({root});
}

// The pet panel and its two pages of its own.
std::string petPanelScript(Looks& looks) {
    Win root = gen(0xFEED2000, 0, 0, 700, 300);
    auto& c = root.children;
    c.push_back(bmp(0x4E5C9050, 0, 136, 300, 164, looks.flat(300, 164, kOlive)));
    c.push_back(moodAndAge(looks, true, 0));
    Win row = gen(0x31D5BA3A, 300, 136, 26, 164);
    // The first four tab ids of the person's panel, at the same spacing. The ids are repeated
    // here, so a change in tabRow has to be made here as well.
    for (int t = 0; t < 4; ++t)
        row.children.push_back(btn(
            std::array<std::uint32_t, 4>{0x0D8AB291, 0x17DEFBF5, 0x57DEFBF4, 0x47DEFBF2}[static_cast<std::size_t>(t)],
            2, 4 + 30 * t, 22, 26, looks.button(22, 26, kOrange)));
    c.push_back(std::move(row));
    c.push_back(paint(0xA94E97F5, 326, 136, 10, 164, looks.flat(8, 8, kSand)));
    c.push_back(gen(0xA94E97EA, 330, 40, 10, 10));
    c.push_back(bmp(0xA94E97EB, 600, 136, 16, 164, looks.flat(16, 164, kBrown)));
    c.push_back(bmp(0xD152176B, 326, 136, 16, 164, looks.flat(16, 164, kBrown)));
    c.push_back(bmp(0x49064801, 300, 284, 24, 16, looks.flat(24, 16, kPurple)));
    c.push_back(bmp(0x4906480B, 280, 140, 16, 16, looks.flat(16, 16, kPink)));
    c.push_back(btn(0x49064809, 280, 160, 16, 16, looks.button(16, 16, kYellow)));
    return scriptText({root});
}

std::string petJobScript(Looks& looks) {
    Win root = bmp(0xFEED2006, 0, 0, 260, 200, looks.flat(260, 200, kPale));
    std::uint8_t shade = 40;
    // The x position comes from the number of children already added: the first stands at 4 and
    // the ninth at 4 + 8 * 28 = 228, ending at 252 of 260. The rising red, 40 to 216 in steps of
    // 22, makes each picture distinct.
    for (const std::uint32_t id : {161u, 169u, 164u, 165u, 167u, 0x71ECC381u, 0x71ECC38Bu, 0x71ECC38Cu, 0xD002u}) {
        root.children.push_back(
            bmp(id, 4 + static_cast<int>(root.children.size()) * 28, 4, 24, 24, looks.flat(24, 24, {shade, 100, 140})));
        shade = static_cast<std::uint8_t>(shade + 22);
    }
    return scriptText({root});
}

std::string petStatesScript(Looks& looks) {
    Win root = bmp(0xFEED2008, 0, 0, 260, 200, looks.flat(260, 200, kPale));
    auto& c = root.children;
    // Five groups of three pictures in teal, grey and orange, next to one another. The ids 1 to 3
    // repeat in each group.
    for (std::uint32_t i = 0; i < 5; ++i)
        c.push_back(
            gen(4096 + i, 4, 4 + 24 * static_cast<int>(i), 70, 20,
                {bmp(1, 0, 0, 20, 20, looks.flat(20, 20, kTeal)), bmp(2, 24, 0, 20, 20, looks.flat(20, 20, kGrey)),
                 bmp(3, 48, 0, 20, 20, looks.flat(20, 20, kOrange))}));
    for (std::uint32_t k = 0; k < 4; ++k) {
        c.push_back(btn(177 + k, 90 + 24 * static_cast<int>(k), 4, 20, 20, looks.button(20, 20, kBlue)));
        // The pages are 0x10000000 to 0x40000000 and belong to the buttons 177 to 180 by order.
        // They are empty and share one area.
        c.push_back(gen((k + 1) * 0x10000000u, 90, 30, 160, 100));
    }
    c.push_back(bmp(4102, 180, 120, 64, 64, 0));
    c.push_back(gen(4103, 180, 120, 64, 64));
    return scriptText({root});
}

// The interaction queue's constants and icon templates.
std::string queueConstantsScript() {
    // Each caption is a name, an equals sign and a number without spaces. The numbers are part of
    // the data the script carries, so changing one moves the queue without any change in code.
    return scriptText({constants(0xCCD02691, {"kLocationX=60", "kLocationY=10", "kIconMarginX=5"})});
}

std::string queueTemplatesScript(Looks& looks, std::uint32_t mask) {
    // Builds one queue icon; the two calls differ in id, position and frame colour. The pieces go
    // from the outside in, the frame first and the masked picture after the pale back, because a
    // later piece covers an earlier one. Pieces 2 and 6 start hidden.
    const auto icon = [&](std::uint32_t id, int y, Rgb frame) {
        return btn(id, 0, y, 51, 52, 0,
                   {bmp(1, 0, 0, 51, 52, looks.flat(51, 52, frame)),
                    hidden(bmp(2, 0, 0, 51, 52, looks.flat(51, 52, kOrange))),
                    bmp(7, 2, 2, 47, 48, looks.flat(47, 48, kPale)), bmp(3, 4, 4, 43, 44, mask),
                    bmp(4, 0, 0, 8, 8, looks.flat(8, 8, kYellow)), bmp(5, 43, 0, 8, 8, looks.flat(8, 8, kPurple)),
                    hidden(bmp(6, 0, 48, 51, 4, looks.flat(51, 4, kWhite)))});
    };
    Win animation = constants(768, {"kAnimationSteps=6", "kAnimationDelta=1"});
    return scriptText({icon(256, 0, kBlue), icon(512, 52, kTeal), animation});
}

// The border of the paused screen: corners of 24 and edges of 8 pixels.
std::string pauseFrameScript(Looks& looks) {
    const Rgb frame{200, 60, 60};
    // Eight windows without a root. The far edges line up at 148: corners at 124 + 24, edges at
    // 140 + 8. The first corner is a button, so at rest it shows three quarters of the frame
    // colour, 150, 45, 45, while the other seven pieces show it in full.
    return scriptText({btn(0x6C364770, 0, 0, 24, 24, looks.button(24, 24, frame)),
                       paint(0x6C364771, 24, 0, 100, 8, looks.flat(8, 8, frame)),
                       bmp(0x6C364772, 124, 0, 24, 24, looks.flat(24, 24, frame)),
                       paint(0x6C364773, 0, 24, 8, 100, looks.flat(8, 8, frame)),
                       paint(0x6C364774, 140, 24, 8, 100, looks.flat(8, 8, frame)),
                       bmp(0x6C364775, 0, 124, 24, 24, looks.flat(24, 24, frame)),
                       paint(0x6C364776, 24, 140, 100, 8, looks.flat(8, 8, frame)),
                       bmp(0x6C364777, 124, 124, 24, 24, looks.flat(24, 24, frame))});
}

// The catalogs' grid: a collapsed list of two rows and an expanded one of three.
Win gridList(std::uint32_t base, int rows, Looks& looks, bool collapsed) {
    // Cells of 44 with gaps of 4 and none after the last row: two rows give 92 and three give 140.
    // The 44 is the size of the window in catalogButtonScript. The other 24 pixels of the list
    // hold the strips above and below.
    const int innerHeight = rows * 48 - 4;
    Win list = gen(base, 0, 0, 100, innerHeight + 24);
    auto& c = list.children;
    c.push_back(paint(base + 2, 0, 0, 52, 14, looks.flat(8, 8, kBlue)));
    c.push_back(gen(base + 6, 4, 16, 48, innerHeight));
    c.push_back(btn(base + 4, 56, 16, 20, 20, looks.button(20, 20, kBlue)));
    c.push_back(btn(base + 5, 78, 16, 20, 20, looks.button(20, 20, kBlue)));
    c.push_back(gen(base + 7, 4, 0, 48, 4));
    c.push_back(gen(base + 8, 4, innerHeight + 16, 48, 8));
    // The same numbers as base + 9 for the two lists. The window 0x3001 further down is not
    // relative to the base and is the same in both.
    c.push_back(btn(collapsed ? 0x1009 : 0x2009, 56, 40, 20, 20, looks.button(20, 20, kOrange)));
    c.push_back(gen(base + 0xA, 56, 64, 20, 20, {bmp(10, 0, 0, 20, 20, looks.flat(20, 20, kGrey))}));
    c.push_back(bmp(0x3001, 78, 64, 20, 20, looks.flat(20, 20, kGrey)));
    // The collapsed list alone has these two, over the same area; the expanded one goes without.
    if (collapsed) {
        c.push_back(bmp(0x1001, 56, 0, 40, 12, looks.flat(40, 12, kSand)));
        c.push_back(bmp(183, 56, 0, 40, 12, looks.flat(40, 12, kBrown)));
    }
    return list;
}

// Both catalogs use this grid, each starting where the panel's end cap stops: 380 + 20 = 400 for
// buy and 500 + 20 = 520 for build.
Win catalogGrid(std::uint32_t id, int x, Looks& looks) {
    return gen(id, x, 20, 100, 120, {gridList(0x1000, 2, looks, true), hidden(gridList(0x2000, 3, looks, false))});
}

std::string catalogInfoScript(Looks& looks) {
    Win root = gen(0x49063003, 0, 0, 300, 150);
    auto& c = root.children;
    c.push_back(paint(1, 0, 0, 300, 130, looks.flat(8, 8, kSand)));
    c.push_back(gen(2, 20, 120, 260, 30, {paint(1, 30, 0, 60, 30, looks.flat(8, 8, kSand))}));
    c.push_back(text(0x3000, 8, 17, 284, 16));
    c.push_back(text(0x4000, 8, 35, 284, 16));
    c.push_back(text(0x5000, 8, 53, 284, 16));
    c.push_back(gen(0x7000, 8, 100, 284, 16, {text(0x7001, 0, 0, 200, 16, "Choose a colour")}));
    // This text and the next share one place, one for each of the two swatch rows built below.
    c.push_back(text(0x1000, 200, 100, 90, 16, "One row"));
    c.push_back(text(0x2000, 200, 100, 90, 16, "Two rows"));
    c.push_back(bmp(0x8000, 250, 40, 40, 40, looks.flat(40, 40, kPale)));
    c.push_back(bmp(0x8001, 250, 40, 40, 40, 0));
    // Two rows over the same area with the same inner ids. Only 0xA000 gets the extra bar 0x2323,
    // so the two are not interchangeable.
    for (const std::uint32_t row : {0x9000u, 0xA000u}) {
        Win r = gen(row, 8, 70, 284, 48,
                    {gen(4102, 24, 0, 44, 44), btn(4100, 0, 10, 20, 20, looks.button(20, 20, kBlue)),
                     btn(4101, 264, 10, 20, 20, looks.button(20, 20, kBlue)),
                     bmp(10, 0, 0, 4, 4, looks.flat(4, 4, kGrey))});
        if (row == 0xA000) r.children.push_back(bmp(0x2323, 24, 44, 100, 4, looks.flat(100, 4, kBrown)));
        c.push_back(std::move(r));
    }
    for (const std::uint32_t id : {0x6000u, 0x7122A8B5u, 0x8003u})
        c.push_back(bmp(id, 0, 0, 10, 10, looks.flat(10, 10, kGrey)));
    return scriptText({root});
}

// The background holds two 44-pixel frames side by side, 88 in all, behind a window that is one
// frame wide. The button is last and covers the cell.
std::string catalogButtonScript(std::uint32_t background) {
    return scriptText(
        {gen(0x49063002, 0, 0, 44, 44,
             {bmp(1, 0, 0, 44, 44, background), hidden(bmp(2, 2, 2, 40, 40, 0)), btn(3, 0, 0, 44, 44, 0)})});
}

// The buy panel: nine categories with their sub-category buttons, and its grid.
std::string buyPanelScript(Looks& looks) {
    Win root = gen(0x49060004, 0, 0, 700, 150);
    auto& c = root.children;
    c.push_back(bmp(0x4CC48AA1, 0, 20, 20, 120, looks.flat(20, 120, kNavy)));
    Win bar = gen(0x0A00, 20, 20, 360, 120);
    Win holder = gen(0xA000, 0, 0, 9 * 40, 120);
    // Category i is 0xA100 + 0x100 * i and its page below is 0xB100 + 0x100 * i, so the two belong
    // together by the same index. Red rises by 20 for each category, from 40 to 200, which tells
    // them apart.
    for (std::uint32_t i = 0; i < 9; ++i)
        holder.children.push_back(btn(0xA100 + 0x100 * i, 40 * static_cast<int>(i), 40, 36, 36,
                                      looks.button(36, 36, {static_cast<std::uint8_t>(40 + 20 * i), 150, 90})));
    bar.children.push_back(std::move(holder));
    // One line for each category, in the same order as the category buttons. A 0 is padding up to
    // the fixed width of eight and makes no button.
    static constexpr std::array<std::array<std::uint32_t, 8>, 9> kSubs = {{
        {0xB120, 0xB130, 0xB140, 0xB150, 0xB160, 0xB170, 0xB180, 0},
        {0xB220, 0xB230, 0xB240, 0xB250, 0xB260, 0xB270, 0xB280, 0xB290},
        {0xB320, 0xB330, 0xB340, 0xB350, 0xB360, 0xB370, 0, 0},
        {0xB420, 0xB430, 0xB440, 0xB450, 0xB460, 0xB470, 0, 0},
        {0xB520, 0xB530, 0xB540, 0xB550, 0xB560, 0xB570, 0, 0},
        {0xB620, 0xB630, 0xB640, 0xB650, 0xB660, 0xB670, 0xB680, 0xB690},
        {0xB740, 0xB750, 0xB760, 0xB770, 0xB780, 0xB790, 0xB7A0, 0},
        {0xB820, 0xB830, 0xB840, 0xB850, 0xB860, 0xB870, 0xB880, 0},
        {0xB920, 0xB940, 0xB950, 0xB960, 0xB970, 0xB980, 0, 0},
    }};
    for (std::uint32_t i = 0; i < 9; ++i) {
        Win sub = hidden(gen(0xB100 + 0x100 * i, 0, 0, 200, 120));
        sub.children.push_back(btn(0xB110 + 0x100 * i, 0, 4, 24, 24, looks.button(24, 24, kGrey)));
        // Counts the buttons placed, not the table entries, so padding leaves no hole. Four fit in
        // a line: the fifth, k = 4, starts the second line at x 28, y 44, and the eighth stands at
        // x 148, y 44.
        int k = 0;
        for (const std::uint32_t b : kSubs[i])
            if (b != 0) {
                sub.children.push_back(
                    btn(b, 28 + 40 * (k % 4), 4 + 40 * (k / 4), 36, 36, looks.button(36, 36, kTeal)));
                ++k;
            }
        bar.children.push_back(std::move(sub));
    }
    // This picture and the next are added before the bar, so the bar with its buttons lies over
    // them.
    c.push_back(bmp(0x4CC48AA6, 20, 20, 40, 120, looks.flat(8, 120, kBlue)));
    c.push_back(bmp(0x4CC48AA4, 380, 20, 20, 120, looks.flat(20, 120, kNavy)));
    c.push_back(bmp(0x2C584E6C, 20, 0, 200, 18, looks.flat(200, 18, kSand)));
    c.push_back(std::move(bar));
    // Sixteen further ids the script carries, all small, in the same corner and with one shared
    // grey picture.
    for (const std::uint32_t id :
         {0x4CC48AA2u, 0x4CC48AA3u, 0x4CC48AA5u, 0x4CC48AA7u, 0x4CC48AA8u, 0x5CC48AA1u, 0x5CC48AA2u, 0x5CC48AA3u,
          0x5CC48AA4u, 0x5CC48AA5u, 0x5CC48AA6u, 0x5CC48AA8u, 0x0C00u, 0x0E00u, 0x0F00u, 0x0D87DCF9u})
        c.push_back(bmp(id, 0, 0, 6, 6, looks.flat(6, 6, kGrey)));
    c.push_back(catalogGrid(0x898F42CD, 400, looks));
    c.push_back(gen(0x4000, 0, 0, 4, 4));
    return scriptText({root});
}

// The build panel: twelve categories, the list buttons of the list table, and its grid.
std::string buildPanelScript(Looks& looks) {
    Win root = gen(0x49060003, 0, 0, 700, 150);
    auto& c = root.children;
    c.push_back(btn(166, 0, 20, 20, 20, looks.button(20, 20, kOrange)));
    Win bar = gen(168, 20, 20, 480, 120);
    Win holder = gen(0xA000, 0, 0, 12 * 40, 120);
    // Twelve categories by the numbering of the buy panel, 0xA100 to 0xAC00, with the pages 0xB100
    // to 0xBC00. Here green varies, from 40 to 205 in steps of 15.
    for (std::uint32_t i = 0; i < 12; ++i)
        holder.children.push_back(btn(0xA100 + 0x100 * i, 40 * static_cast<int>(i), 40, 36, 36,
                                      looks.button(36, 36, {150, static_cast<std::uint8_t>(40 + 15 * i), 90})));
    bar.children.push_back(std::move(holder));
    // An empty line is filled with zeros, so categories 1, 8, 10 and 11 get a page holding just
    // the grey 0xB110 button of their index. The order within a line sets the places: 0xB370
    // stands before 0xB360, and 0xB5A1 before 0xB5A0.
    static constexpr std::array<std::array<std::uint32_t, 10>, 12> kSubs = {{
        {0xB120, 0xB130},
        {},
        {0xB320, 0xB330, 0xB340, 0xB350, 0xB370, 0xB360},
        {0xB420, 0xB430, 0xB440, 0xB450, 0xB460, 0xB470, 0xB480, 0xB490, 0xB4A0},
        {0xB520, 0xB530, 0xB540, 0xB550, 0xB560, 0xB570, 0xB580, 0xB590, 0xB5A1, 0xB5A0},
        {0xB630, 0xB640},
        {0xB720},
        {0xB820, 0xB830, 0xB840, 0xB850},
        {},
        {0xBA20, 0xBA30, 0xBA40, 0xBA50, 0xBA60, 0xBA70, 0xBA80, 0xBA90},
        {},
        {},
    }};
    for (std::uint32_t i = 0; i < 12; ++i) {
        Win sub = hidden(gen(0xB100 + 0x100 * i, 0, 0, 220, 120));
        sub.children.push_back(btn(0xB110 + 0x100 * i, 0, 4, 24, 24, looks.button(24, 24, kGrey)));
        int k = 0;
        for (const std::uint32_t b : kSubs[i])
            if (b != 0) {
                // Five in a line here against four in the buy panel: the sixth button, k = 5, goes
                // to x 28, y 44.
                sub.children.push_back(
                    btn(b, 28 + 40 * (k % 5), 4 + 40 * (k / 5), 36, 36, looks.button(36, 36, kTeal)));
                ++k;
            }
        // Index 7 is page 0xB800, yet the extra group is numbered 0xB750. Its y of 84 is below two
        // full lines of buttons, and this page's four buttons fill only the first.
        if (i == 7)
            sub.children.push_back(gen(0xB750, 28, 84, 120, 30,
                                       {btn(0xB751, 0, 0, 36, 28, looks.button(36, 28, kBrown)),
                                        btn(0xB752, 40, 0, 36, 28, looks.button(36, 28, kBrown)),
                                        btn(0xB753, 80, 0, 36, 28, looks.button(36, 28, kBrown))}));
        bar.children.push_back(std::move(sub));
    }
    c.push_back(bmp(177, 20, 0, 60, 18, looks.flat(60, 18, kSand)));
    c.push_back(hidden(bmp(178, 20, 0, 60, 18, looks.flat(60, 18, kBrown))));
    c.push_back(paint(180, 80, 20, 40, 120, looks.flat(8, 8, kBlue)));
    c.push_back(bmp(181, 500, 20, 20, 120, looks.flat(20, 120, kNavy)));
    c.push_back(std::move(bar));
    for (const std::uint32_t id : {179u, 241u, 242u, 243u, 244u, 245u, 172u, 173u})
        c.push_back(bmp(id, 0, 0, 6, 6, looks.flat(6, 6, kGrey)));
    c.push_back(catalogGrid(0xAD502BBF, 520, looks));
    return scriptText({root});
}

// The control panel with the household portraits' skewer, and the portrait buttons.
std::string controlPanelScript(Looks& looks) {
    Win root = bmp(0x4905F85B, 0, 0, 300, 120, looks.flat(300, 120, kNavy));
    // Two columns of 46 with 4 pixels between them. The left one stacks 6 + 80 + 4 down to y 90,
    // the right one 6 + 78 + 6 to the same y, and the foot 0xA004 spans both from 90 to 100. A
    // change in one height has to be balanced in its column.
    Win skewer = gen(
        0x4BDEFFAB, 0, 0, 100, 100,
        {bmp(0xA001, 0, 0, 46, 6, looks.flat(46, 6, kSand)), paint(0xA002, 0, 6, 46, 80, looks.flat(8, 8, kPale)),
         bmp(0xA003, 0, 86, 46, 4, looks.flat(46, 4, kSand)), bmp(0xA004, 0, 90, 100, 10, looks.flat(100, 10, kBrown)),
         bmp(0xA005, 50, 84, 46, 6, looks.flat(46, 6, kSand)), bmp(0xA006, 50, 0, 46, 6, looks.flat(46, 6, kSand)),
         paint(0xA007, 50, 6, 46, 78, looks.flat(8, 8, kSky)),
         constants(0x515D96DC, {"kThumbnailOffsetX=3", "kThumbnailSpacer=1", "kThumbnailBottomMargin1=2",
                                "kThumbnailBottomMargin2=2"})});
    root.children.push_back(std::move(skewer));
    root.children.push_back(gen(0x4BDEFFAC, 10, 0, 60, 4));
    // The household's funds, light on the navy panel.
    root.children.push_back(
        {"IGZWinText", 0x3000, 200, 8, 80, 16, "font=Small forecolor=(240,230,150) caption=\"\"", {}});
    return scriptText({root});
}

// Made twice, for 0x49060053 and 0xFEED2002, with equal contents under a different root.
std::string portraitScript(std::uint32_t id, Looks& looks) {
    Win root = gen(id, 0, 0, 40, 40);
    auto& c = root.children;
    c.push_back(gen(0x1000, 0, 0, 40, 40, {bmp(3, 0, 0, 40, 40, 0), bmp(2, 2, 2, 36, 36, 0), bmp(1, 0, 0, 36, 36, 0)}));
    c.push_back(btn(0x2000, 0, 0, 40, 40, 0));
    c.push_back(hidden(btn(0x3000, 0, 0, 40, 40, 0)));
    c.push_back(hidden(bmp(0x4000, 30, 30, 10, 10, looks.flat(10, 10, kYellow))));
    c.push_back(bmp(0x9000, 0, 0, 4, 4, looks.flat(4, 4, kGrey)));
    // Eleven hidden marks in one corner, with red from 50 to 230 in steps of 18. The value after
    // the last is 248 and still fits a byte.
    std::uint8_t shade = 50;
    for (const std::uint32_t m :
         {0x5000u, 0x6000u, 0x7000u, 0x8000u, 0x900Au, 0xA000u, 0xA00Au, 0xB00Au, 0xC00Au, 0xD00Au, 0xD00Bu}) {
        c.push_back(hidden(bmp(m, 0, 0, 8, 8, looks.flat(8, 8, {shade, 60, 200}))));
        shade = static_cast<std::uint8_t>(shade + 18);
    }
    return scriptText({root});
}

// The notification boxes: a constants script and three layouts, low enough that the two the lot
// posts leave the options panels' top rows free.
std::string notificationLayoutsScript(Looks& looks) {
    const auto icon = [&](std::uint32_t id, int x, int y, int side, std::uint32_t inner, bool shadow) {
        std::vector<Win> parts = {bmp(1, 0, 0, side, side, 0)};
        // The shadow goes in at the front so that it lies under the picture 1, and its offsets
        // follow as a constants window. Without a shadow, window 1 is the only child.
        if (shadow) {
            parts.insert(parts.begin(), bmp(2, 0, 0, side, side, 0));
            parts.push_back(constants(4, {"kShadowOffsetX=3", "kShadowOffsetY=3"}));
        }
        return btn(id, x, y, side, side, 0, {gen(inner, 0, 0, side, side, std::move(parts))});
    };
    // Builds one box. With style0 the icon stands on the left at the size icon0, and the box gets
    // a second picture and two buttons; otherwise icon0 goes unread and a 28-pixel icon stands on
    // the right.
    const auto box = [&](std::uint32_t id, int width, int height, int icon0, Rgb colour, bool style0) {
        Win b = gen(id, 0, 0, width, height);
        auto& c = b.children;
        c.push_back(paint(0x4000, 0, 0, width, height, looks.flat(8, 8, colour)));
        c.push_back(paint(0x1000, 0, height - 6, width, 6, looks.flat(8, 8, kBrown)));
        // The text begins right of a left-hand icon: 56 + 8 = 64, which leaves 220 - 64 - 40 = 116
        // of width. In a 180-pixel box without one it begins at 8 and gets 132. The 40 keeps clear
        // of the right-hand icon and the close button.
        const int textX = style0 ? icon0 + 8 : 8;
        c.push_back(text(0x6000, textX, 6, width - textX - 40, height - 20));
        c.push_back(hidden(text(0x6001, textX, 30, width - textX - 40, 16)));
        if (style0) {
            c.push_back(icon(0x3000, 4, 4, icon0, 0x3001, true));
            c.push_back(
                hidden(btn(0x3100, width - 36, 6, 30, 30, 0, {gen(0x3101, 0, 0, 30, 30, {bmp(1, 0, 0, 30, 30, 0)})})));
        } else {
            c.push_back(icon(0x3000, width - 36, 6, 28, 0x3001, false));
        }
        // The widest the box may become is stored in the script, 80 more than it starts with: 300,
        // 260 and 240 for the three boxes.
        c.push_back(constants(0xA000, {fmt::format("kMaxWidth={}", width + 80)}));
        c.push_back(btn(0x2000, width - 14, 2, 12, 12, looks.button(12, 12, {200, 60, 60})));
        c.push_back(bmp(0x5000, 4, height - 12, 10, 4, looks.flat(10, 4, kWhite)));
        c.push_back(bmp(0x7000, 18, height - 12, 10, 4, looks.flat(10, 4, kWhite)));
        // Both buttons start at the same corner, the later one narrower, 40 against 60 pixels.
        if (style0) {
            c.push_back(btn(0x8000, 0, height - 16, 60, 12, looks.button(60, 12, kTeal)));
            c.push_back(btn(0x9000, 0, height - 16, 40, 12, looks.button(40, 12, kOrange)));
        }
        return b;
    };
    return scriptText({box(0xA0000000, 220, 64, 56, kPale, true), box(0xB0000000, 180, 36, 0, kSky, false),
                       box(0xC0000000, 160, 40, 0, kSand, false)});
}

std::string notificationConstantsScript() {
    return scriptText({constants(0xCCD02692, {"kTopOffset=8", "kRightOffset=10", "kNotificationMargin=3"})});
}

} // namespace

// Reads the interface package, adds scripts, pictures and text lists, and writes it back to the
// same path. The package has to exist before this runs. The order inside matters: masks are
// numbered first, then the scripts are built, which creates most pictures, and only then can the
// picture list be stored.
void writeLotPanelContent(const SampleInstall& s) {
    const std::filesystem::path uiPackage = s.install / "TSData" / "Res" / "UI" / "ui.package";
    // Inside this function the name hides the helper image(), so that helper can't be called from
    // here. The script builders are outside and not affected.
    ts2::dbpf::PackageImage image(fileBytesOf(uiPackage));
    // One set for all scripts, so a look used by several panels is stored once and no number is
    // given twice. It is declared before looks, which refers to it.
    Pictures pictures;
    Looks looks{pictures};

    // Bars, shapes and palettes the meters paint with.
    pictures.put(0xB2050, Pictures::solid(44, 8, kWhite));
    pictures.put(0xB2060, ramp(4, 8, true));
    pictures.put(0xAB201945, Pictures::solid(180, 10, {60, 120, 220}));
    pictures.put(0xAB201875, Pictures::solid(176, 16, kWhite));
    pictures.put(0xAB201876, ramp(8, 64, false));
    pictures.put(0xB0160, ramp(10, 64, false));
    pictures.put(0xB0725, disc(40));
    pictures.put(0xB0715, Pictures::solid(40, 40, kWhite));
    pictures.put(0xB0151, ramp(10, 64, false));
    pictures.put(0xBB41003, Pictures::solid(40, 40, kWhite));
    pictures.put(0xBB41051, Pictures::solid(40, 40, kWhite));
    pictures.put(0xBB41096, ramp(10, 64, false));
    for (const std::uint32_t level : {0xBB41022u, 0xBB41025u, 0xBB41030u, 0xBB41033u, 0xBB41036u})
        pictures.put(level, disc(40));
    pictures.put(0xB5180, ramp(10, 64, false));
    pictures.put(0xB1180, Pictures::solid(200, 12, {240, 170, 60}));
    pictures.put(0xAB200480, Pictures::solid(180, 10, {90, 90, 200}));
    pictures.put(0xAB200495, Pictures::solid(180, 10, {200, 90, 90}));
    pictures.put(0xAB204015, Pictures::solid(20, 150, {90, 180, 90}));
    static constexpr std::uint32_t kSigns[12] = {0xAB202525, 0xAB202505, 0xAB202515, 0xAB202540,
                                                 0xAB202530, 0xAB202535, 0xAB202520, 0xAB202545,
                                                 0xAB202510, 0xAB202550, 0xAB202555, 0xAB202500};
    // Red rises from 0 to 220 while blue falls from 240 to 20, so each of the twelve signs has its
    // own colour.
    for (int i = 0; i < 12; ++i)
        pictures.put(
            kSigns[i],
            Pictures::solid(64, 64, {static_cast<std::uint8_t>(20 * i), 80, static_cast<std::uint8_t>(240 - 20 * i)}));
    pictures.put(0xA9300047, ramp(4, 8, true));
    pictures.put(0xAB201735, Pictures::solid(52, 8, kWhite));
    pictures.put(0xAB201745, Pictures::solid(52, 8, kWhite));
    std::vector<Rgb> twelve, twentyFour;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({static_cast<std::uint8_t>(20 * i), 200, static_cast<std::uint8_t>(230 - 15 * i)});
    // Twenty-four frames, red from 0 to 230 and green from 240 down to 10. With 50 pixels each
    // they make a strip 1200 wide, used under two instances.
    for (int i = 0; i < 24; ++i)
        twentyFour.push_back({static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(240 - 10 * i), 120});
    pictures.put(0xA9300037, strip(12, 8, twelve));
    pictures.put(0xAB201698, strip(50, 8, twentyFour));
    pictures.put(0xAB201699, strip(50, 8, twentyFour));
    // Takes a number and puts the picture itself, because the number is needed later as an
    // argument to relationshipCardScript. With the overlay, the button background and the queue
    // mask this uses 0x4E5C0000 to 0x4E5C0003, so the first picture a script asks for is
    // 0x4E5C0004.
    const std::uint32_t cardMask = pictures.next++;
    pictures.put(cardMask, disc(40));
    for (const std::uint32_t mask : {0x000B0357u, 0x000B0358u, 0x000B0349u, 0x000B0346u}) pictures.put(mask, disc(40));
    // The low byte becomes the red value: 1, 18, 20, 1 and 1. Badges that end in the same byte
    // therefore look the same.
    for (const std::uint32_t badge : {0x30010001u, 0x30010012u, 0x30010014u, 0x30020001u, 0x30030001u})
        pictures.put(badge, Pictures::solid(32, 32, {static_cast<std::uint8_t>(badge & 0xFF), 180, 60}));
    pictures.put(0xE9100002, ramp(2, 10, true, true));
    pictures.put(0xA9300115, disc(36));
    pictures.put(0xA9200330, strip(16, 8, {{70, 70, 120}, {150, 150, 200}, {190, 190, 230}, {120, 120, 170}}));
    pictures.put(0xA9200335, strip(16, 8, {{70, 70, 120}, {150, 150, 200}, {190, 190, 230}, {120, 120, 170}}));
    // The cheat console's scroll bar: arrows, track and thumb side by side.
    pictures.put(0x00001003, strip(16, 16,
                                   {{0, 0, 0},
                                    {0, 0, 0},
                                    {0, 0, 0},
                                    {0, 0, 0},
                                    {0, 0, 0},
                                    {0, 0, 0},
                                    {90, 90, 140},
                                    {60, 60, 110},
                                    {120, 120, 200},
                                    {200, 200, 220},
                                    {90, 90, 140},
                                    {60, 60, 110}}));
    // Want icons and the three-frame overlay a replaced want plays.
    const std::uint32_t overlay = pictures.next++;
    // The frames are 22 x 20, the size of the want slot and of its four overlay windows.
    pictures.put(overlay, strip(22, 20, {{250, 250, 120}, {250, 180, 60}, {250, 110, 20}}));
    // Fixed numbers in the range the counter also uses, 0xA000 above its start.
    for (std::uint32_t i = 0; i < 4; ++i)
        pictures.put(
            0x4E5CA000 + i,
            Pictures::solid(20, 20, {static_cast<std::uint8_t>(60 * i), 160, static_cast<std::uint8_t>(220 - 50 * i)}));
    const std::uint32_t buttonBackground = pictures.next++;
    pictures.put(buttonBackground, strip(44, 44, {{200, 200, 220}, {240, 220, 150}}));
    const std::uint32_t queueMask = pictures.next++;
    pictures.put(queueMask, disc(43));

    // Instance and text of each script. The entries of a braced list are evaluated in order, so
    // pictures get the same numbers on every run; moving an entry renumbers them. The instance
    // equals the root window's id, except for the queue templates, the pause frame and the
    // notification layouts, which have several top windows.
    const std::vector<std::pair<std::uint32_t, std::string>> scripts = {
        {0x49060005, livePanelScript(looks)},
        {0x49064900, wantsScript()},
        {0x49064901, wantSlotScript(looks, overlay)},
        {0x49064903, wantDetailScript(looks)},
        {0x49064905, motivesPageScript(looks)},
        {0x4906500B, motiveRowScript(looks)},
        {0x49065002, relationshipsPageScript(looks)},
        {0x49065005, relationshipCardScript(looks, cardMask)},
        {0x49065003, careerPageScript(looks)},
        {0x49064820, pageSetScript(looks)},
        {0x4906500E, meterScript()},
        {0x0BB40013, tileScript(looks)},
        {0x4906500A, itemCellScript(looks)},
        {0x4906500C, itemDetailScript(looks)},
        {0x49064800, rewardsScript(looks)},
        {0x49064812, rewardTileScript(0x49064812)},
        {0x49064805, rewardTileScript(0x49064805)},
        {0x49064810, rewardTileScript(0x49064810)},
        {0x4906502A, aspirationPopupScript(looks)},
        {0xFEED2000, petPanelScript(looks)},
        {0xFEED2006, petJobScript(looks)},
        {0xFEED2008, petStatesScript(looks)},
        {0xCCD02691, queueConstantsScript()},
        {0x0609A1C0, queueTemplatesScript(looks, queueMask)},
        {0x8C364B93, pauseFrameScript(looks)},
        {0x49063003, catalogInfoScript(looks)},
        {0x49063002, catalogButtonScript(buttonBackground)},
        {0x49060004, buyPanelScript(looks)},
        {0x49060003, buildPanelScript(looks)},
        {0x4905F85B, controlPanelScript(looks)},
        {0x49060053, portraitScript(0x49060053, looks)},
        {0xFEED2002, portraitScript(0xFEED2002, looks)},
        {0xCCD02692, notificationConstantsScript()},
        {0x8C354A82, notificationLayoutsScript(looks)},
    };
    // Each script passes through withLotInterfaceChildren with its instance before it is turned
    // into bytes, so the stored text can differ from what the builder returned.
    for (const auto& [instance, script] : scripts)
        image.put({0, kScripts, instance, 0}, bytesOf(withLotInterfaceChildren(script, instance)));
    // Has to come after the scripts are built, since their builders append to this list. A picture
    // made later would be named in a script but absent from the package.
    for (const auto& [instance, picture] : pictures.list)
        image.put({kPicture, kPictures, instance, 0}, pngBytes(picture));

    // Sized for the highest number used below, 37. Places without a name stay empty strings, which
    // keeps the later names at their numbers.
    std::vector<std::string> motives(37);
    const std::pair<int, const char*> motiveNames[] = {
        {2, "Hunger"},   {4, "Comfort"},      {6, "Bladder"},  {8, "Energy"},   {10, "Fun"},     {12, "Social"},
        {14, "Hygiene"}, {16, "Environment"}, {21, "Hunger"},  {23, "Comfort"}, {25, "Bladder"}, {27, "Energy"},
        {29, "Fun"},     {31, "Social"},      {33, "Hygiene"}, {35, "Scratch"}, {37, "Chew"}};
    // The numbers count from 1 and the vector from 0, so Hunger with number 2 goes to index 1 and
    // Chew with 37 to the last index, 36.
    for (const auto& [n, name] : motiveNames) motives[static_cast<std::size_t>(n - 1)] = name;
    std::vector<std::string> ages(63);
    // Odd numbers get the singular and even ones the plural, from 44 to 63: index 43 holds the
    // plural and index 44 the singular. The %d stays in the text as a placeholder.
    for (int n = 44; n <= 63; ++n) ages[static_cast<std::size_t>(n - 1)] = n % 2 ? "%d day left" : "%d days left";
    std::vector<std::string> hours(18);
    // Set by index, so these are the 12th, 14th and 18th text when counted from 1. The number of
    // %s differs between them, and whoever fills one in has to supply as many values.
    hours[11] = "%s - %s";
    hours[13] = "Work from %s to %s; the car comes at %s";
    hours[17] = "School from %s to %s; the bus comes at %s";
    std::vector<std::string> salary(12);
    salary[11] = "Daily salary: %s";
    // Eighteen entries in which the position carries the meaning. The two question marks keep the
    // last one in 18th place, so none may be removed.
    std::vector<std::string> grades;
    for (const char* g :
         {"A+", "A", "A-", "B+", "B", "B-", "C+", "C", "C-", "D+", "D", "D-", "F+", "F", "F-", "?", "?", "No grade"})
        grades.push_back(g);
    std::vector<std::string> details(17);
    details[16] = "Wants %s";
    std::vector<std::string> meters, tiles, signs, badges, years;
    for (int i = 1; i <= 18; ++i) meters.push_back(fmt::format("Meter {}", i));
    for (int i = 1; i <= 10; ++i) tiles.push_back(fmt::format("Tile {}", i));
    for (int i = 1; i <= 12; ++i) signs.push_back(fmt::format("Sign {}", i));
    for (int i = 1; i <= 34; ++i) badges.push_back(fmt::format("Badge {}", i));
    // Two texts to a year by integer division: 1 and 2 give Year 1, 3 and 4 give Year 2, and the
    // seventh stands alone as Year 4.
    for (int i = 1; i <= 7; ++i) years.push_back(fmt::format("Year {}", (i + 1) / 2));
    // Group, instance and list. The badge texts are the one list in a group of its own; the others
    // share kTexts and are told apart by instance.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, ts2::str::TextList>> lists = {
        {kTexts, 0x82, textList("Motives", motives)},    {kTexts, 0x83, textList("Ages", ages)},
        {kTexts, 0x88, textList("Salaries", salary)},    {kTexts, 0x89, textList("Hours", hours)},
        {kTexts, 0x8B, textList("Grades", grades)},      {kTexts, 0xC8, textList("College years", years)},
        {kTexts, 0x90, textList("Signs", signs)},        {kTexts, 0x91, textList("Item details", details)},
        {kTexts, 0x8C, textList("Meters", meters)},      {kTexts, 0xF2, textList("Tiles", tiles)},
        {kBadgeTexts, 0xE1, textList("Badges", badges)},
    };
    for (const auto& [group, instance, list] : lists)
        image.put({kTextList, group, instance, 0}, ts2::str::writeTextList(list));
    // Nothing is written to the package before this call, so an exception thrown earlier in the
    // function leaves the file as it was.
    writePackage(uiPackage, image);
}

} // namespace sample
