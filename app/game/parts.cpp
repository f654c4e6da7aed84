// The game object's small records: storey view, message box layout, paths and sprites.

#include "app/game/parts.hpp"
#include "scene/scene.hpp"

#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace app {

namespace log = ts2::log;

// Code 0 stands for two settings, so the roofs flag tells them apart: with code 0, roofs on gives
// 3 and roofs off gives 2. For codes 1 and 2 the flag has no say.
int StoreyView::walls() const {
    if (wallsCode == 1) return 1;
    if (wallsCode == 2) return 0;
    return roofs ? 3 : 2;
}

void StoreyView::setWalls(int setting) {
    // The clamp also keeps the setting a valid index into the two tables below.
    setting = std::clamp(setting, 0, 3);
    // walls() has to be asked before the fields are written, or the old setting would be lost and
    // no change would be logged.
    if (setting != walls()) {
        static constexpr const char* kNames[] = {"walls down", "walls cutaway", "walls up", "walls up with roofs"};
        log::write(log::Level::step, std::string("view: ") + kNames[setting]);
    }
    // The inverse of walls(). Settings 2 and 3 share code 0, so going from 3 to 2 changes the
    // roofs flag alone.
    static constexpr int kCodes[] = {2, 1, 0, 0};
    wallsCode = kCodes[setting];
    roofs = setting == 3;
}

void StoreyView::step(int steps, Orbit& orbit) {
    // std::clamp needs an upper bound that isn't below the lower one; the inner max sees to that
    // if highest lies under lowest.
    const int next = std::clamp(storey + steps, lowest, std::max(lowest, highest));
    // Uses the storeys really moved, not the steps asked for: at the highest storey a step up
    // gives next - storey = 0 and the target stays put. This must run before storey is
    // overwritten.
    if (!orbit.goal) orbit.target[2] += 3.0f * static_cast<float>(next - storey);
    // With lowest -1, moving to level 0 logs storey 2.
    if (next != storey) log::write(log::Level::step, fmt::format("view: storey {}", next - lowest + 1));
    storey = next;
}

void StoreyView::changeStorey(int steps, Orbit& orbit) {
    const int before = storey;
    step(steps, orbit);
    // At the top or bottom of the range the step changes nothing, and the camera goes on
    // following.
    if (storey != before && orbit.follow) orbit.follow = nullptr;
}

void setUpLotView(StoreyView& storeys, const ts2::scene::Scene& scene, Orbit& orbit) {
    // Starts from a default orbit, so no goal, target or followed object set for an earlier view
    // survives into the framing.
    orbit = Orbit{};
    frameScene(scene, orbit);
    storeys.wallsCode = 0;
    storeys.roofs = true;
    storeys.ceilings = false;
    storeys.lowest = scene.lowestLevel();
    storeys.storey = scene.highestShownLevel();
    // Reads storey and lowest, so both are set first. The maximum keeps the shown storey inside
    // the range that step() clamps to.
    storeys.highest = std::max({storeys.storey, storeys.lowest, scene.storedLevelIndex});
}

// Works downwards through the distinct widths, raising near neighbours to the larger one. {150,
// 135, 120, 60}: 135 becomes 150, since it is above 130; 120 is 30 below and stays; 60 becomes 82.
// The result is {150, 150, 120, 82}. Expects widths above 0, which the 32 added to each caption in
// open() provides.
std::vector<int> evenButtonWidths(std::vector<int> widths) {
    int g = INT_MAX;
    for (;;) {
        int h = INT_MIN;
        bool found = false;
        // Finds the largest width still below the last level g; when there is none, the widths are
        // settled.
        for (const int w : widths)
            if (w < g && (!found || w > h)) {
                h = w;
                found = true;
            }
        if (!found) break;
        g = std::max(h, 82);
        // The bound is exclusive: beside a width of 150, one of 131 is raised and one of 130 is
        // not. Under 82 the bound drops to 0, so the remaining small widths rise to 82 together.
        const int low = h < 82 ? 0 : h - 20;
        for (int& w : widths)
            if (w < g && w > low) w = g;
    }
    return widths;
}

namespace {

// Takes a position and a size but writes left, top, right and bottom: (21, 13, 100, 20) becomes
// "(21,13,121,33)".
std::string area(int x, int y, int w, int h) { return fmt::format("({},{},{},{})", x, y, x + w, y + h); }

// The id is written as eight hex digits. Texts that open() doesn't look up again are given id 0;
// the message itself has 0xB0D1 so that findChild can reach it.
ts2::uiscript::Element textProperties(std::uint32_t id, int x, int y, int w, int h, const std::string& text,
                                      const char* font, bool wrapped) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinText"},
                    {"id", fmt::format("0x{:08x}", id)},
                    {"winflag_visible", "yes"},
                    {"area", area(x, y, w, h)},
                    {"caption", text},
                    {"font", font},
                    {"forecolor", "(5,6,113)"},
                    {"gutters", "(5,5)"},
                    {"wrapped", wrapped ? "yes" : "no"}};
    return e;
}

constexpr const char* kCaptionFont = "0x4a809916";
constexpr const char* kButtonFont = "0x4a809919";
constexpr const char* kMessageFont = "0x8d2a495c";

// The widest word of a text: words part at white space and at every byte of 128 or more.
int widestWord(const ts2::ui::Screen& screen, const std::string& text) {
    int widest = 0;
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) widest = std::max(widest, screen.measureText(kMessageFont, word).first);
        word.clear();
    };
    for (const char c : text) {
        // char may be signed, in which case bytes of 128 and more would be negative and fail the
        // comparison below.
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b >= 128) flush();
        else word += c;
    }
    // The last word has no separator after it, so it is measured here.
    flush();
    return widest;
}

} // namespace

// Carries no caption text: open() sets it with setCaption once the window exists.
ts2::uiscript::Element buttonProperties(std::uint32_t id, int x, int y, int width, int height) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinBtn"},
                    {"winflag_visible", "yes"},
                    {"id", fmt::format("0x{:08x}", id)},
                    {"area", area(x, y, width, height)},
                    {"showcaption", "yes"},
                    {"font", kButtonFont},
                    {"colorfontnormal", "(5,6,113)"},
                    {"colorfontdisabled", "(5,6,113)"},
                    {"align", "center"},
                    {"image", "{499db772,a9500630}"}};
    return e;
}

// Measures and wraps the texts first, works out the whole layout as numbers, then creates the
// windows in one addWindows call and makes the box the modal window.
void MessageBox::open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, const std::string& caption,
                      std::string message, const std::vector<MessageButton>& buttons,
                      const std::optional<ts2::tga::Pixels>& picture) {
    // Closing a box that is still open puts its saved focus back into screen.modal. Done later,
    // savedFocus below would take the index of the old, destroyed window.
    close(screen);
    // CR LF and lone CR become LF.
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            text += '\n';
            // Skips the LF of a CR LF pair, so "a\r\nb\rc" becomes three lines and not four.
            if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
        } else {
            text += message[i];
        }
    }
    savedFocus = screen.modal;
    const auto [cw, ch] = caption.empty() ? std::pair<int, int>{0, 0} : screen.measureText(kCaptionFont, caption);
    std::vector<int> widths;
    for (const auto& b : buttons) widths.push_back(screen.measureText(kButtonFont, b.caption).first + 32);
    widths = evenButtonWidths(std::move(widths));
    int total = 0;
    for (const int w : widths) total += w;
    // There are 12 pixels between buttons: two of 82 take 176. Without buttons the sum would be
    // -12, hence the lower bound of 0.
    total = std::max(0, total + 12 * (static_cast<int>(widths.size()) - 1));
    const int pw = picture ? picture->width : 0, ph = picture ? picture->height : 0;
    // At least 1, because the line height is a divisor further down.
    const int lineHeight = std::max(1, screen.measureText(kMessageFont, "Ag").second);

    const int least = std::max({cw, 128, total});
    // Wide enough for the longest word, so that a word needn't be split to fit.
    int wrap = std::max(least, widestWord(screen, text) + 8);
    // The text gives up the picture's width and a gap of 8, but keeps at least 128.
    if (picture) wrap = std::max(wrap - pw - 8, 128);
    std::vector<std::string> lines = screen.wrapTextIn(kMessageFont, text, wrap);
    int textWidth = 0, lineCount = 1;
    if (lines.size() <= 1) {
        textWidth = screen.measureText(kMessageFont, text).first + 1;
    } else {
        int limit = 64;
        for (;;) {
            // Widens the box until the text is no higher than a limit that grows along with it.
            // With lines of 16 and 10 of them at first, 160 exceeds 64; if the next two widenings
            // give 9 and 8 lines, the limit goes to 96 and then 128, and 8 lines fit exactly.
            // Widening also ends once the wrap width is past 700.
            if (limit >= lineHeight * static_cast<int>(lines.size()) || wrap > 700) break;
            wrap += 32;
            lines = screen.wrapTextIn(kMessageFont, text, wrap);
            limit = std::min(limit + 32, 500);
            if (lines.size() <= 1) break;
        }
        textWidth = wrap;
        lineCount = static_cast<int>(std::max<std::size_t>(lines.size(), 1));
    }
    // The 52 leaves at least 26 on either side of the button row. A text 300 wide over buttons
    // taking 176 gives a width of 352.
    int width = std::max({128, total + 52, picture ? textWidth + pw + 60 : textWidth + 52});
    if (!caption.empty()) width = std::max(width, cw + 52);
    const int x0 = picture ? pw + 29 : 21;
    const int y0 = caption.empty() ? 18 : ch + 26;

    std::string first = text, rest;
    int restLines = 0;
    if (picture) {
        // Counts the lines that fit beside the picture, plus one. A picture 100 high with lines of
        // 16 gives 104 / 16 + 1 = 7, and the text is split from 10 lines on, so that no stray line
        // or two ends up below.
        const int beside = (ph + 4) / lineHeight + 1;
        if (beside > 0 && beside + 2 < lineCount) {
            std::size_t cut = 0;
            for (int i = 0; i < beside; ++i) cut += lines[static_cast<std::size_t>(i)].size();
            // The wrapped lines leave out the blanks they were cut at; find the cut in the text.
            std::size_t pos = 0, taken = 0;
            while (pos < text.size() && taken < cut) {
                if (text[pos] != ' ' && text[pos] != '\n') ++taken;
                ++pos;
            }
            first = text.substr(0, pos);
            // When nothing but blanks is left, find_first_not_of returns npos; the minimum turns
            // that into the text's length, for which substr gives an empty string instead of
            // throwing.
            rest = text.substr(std::min(text.find_first_not_of(" \n", pos), text.size()));
            restLines = static_cast<int>(screen.wrapTextIn(kMessageFont, rest, width - 57).size());
            lineCount = beside;
        }
    }
    int body = lineCount * lineHeight;
    // Text that isn't split may be lower than the picture, so the picture's height counts too.
    // Split text needs no such check: its lines beside the picture are already higher, 7 * 16 =
    // 112 against 100.
    if (restLines == 0) body = std::max(body, ph);
    else body = lineCount * lineHeight + restLines * lineHeight;
    body += y0 + 12;
    // The button row starts at this height; the window's further 48 hold the 34 high buttons and a
    // margin of 14.
    const int content = std::max(body, 84);

    ts2::uiscript::Element root;
    root.attributes = {{"iid", "IGZWinGen"},
                       {"paint", "yes"},
                       {"edgeimage", "yes"},
                       {"winflag_visible", "yes"},
                       {"area", area(0, 0, width, content + 48)},
                       {"image", "{499db772,a9500615}"}};
    if (!caption.empty())
        root.children.push_back(textProperties(0, 21, 13, cw + 10, ch + 10, caption, kCaptionFont, false));
    if (picture) {
        ts2::uiscript::Element bmp;
        bmp.attributes = {{"iid", "IGZWinBMP"},
                          {"id", fmt::format("0x{:08x}", 0xB0D2u)},
                          {"winflag_visible", "yes"},
                          {"area", area(26, caption.empty() ? 20 : ch + 28, pw, ph)}};
        root.children.push_back(std::move(bmp));
    }
    root.children.push_back(textProperties(0xB0D1, x0, y0 - 5, textWidth + 10, lineCount * lineHeight + 10, first,
                                           kMessageFont, lineCount > 1));
    if (restLines > 0)
        root.children.push_back(textProperties(0, 21, y0 - 5 + lineCount * lineHeight, width - 42,
                                               restLines * lineHeight + 10, rest, kMessageFont, true));
    int x = (width - total) / 2;
    // close() leaves the list filled, so the ids of an earlier box are removed here.
    buttonIds.clear();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        root.children.push_back(buttonProperties(buttons[i].id, x, content, widths[i], 34));
        x += widths[i] + 12;
        buttonIds.push_back(buttons[i].id);
    }
    window = screen.addWindows({root}, (uiWidth - width) / 2, (uiHeight - content - 48) / 2, -1);
    textWindow = screen.findChild(window, 0xB0D1);
    if (picture) screen.setPicture(screen.findChild(window, 0xB0D2), *picture);
    // Captions can be set only now that the windows exist. A button whose window isn't found is
    // passed over.
    for (const auto& b : buttons)
        if (const int w = screen.findChild(window, b.id); w >= 0) screen.setCaption(w, b.caption);
    screen.bringToFront(window);
    screen.modal = window;
}

// Picks the texts and buttons and leaves the layout to open(). Going to the neighborhood takes
// precedence over unsaved changes in the choice of message.
void MessageBox::openLeaveBox(ts2::ui::Screen& screen, ts2::content::UiData& ui, int uiWidth, int uiHeight,
                              bool unsaved, bool toNeighborhoodBox) {
    constexpr std::uint32_t kGroup = 0x7FA7DC7C;
    const auto text = [&](std::uint32_t table, std::uint32_t number) {
        // The table goes in the upper 16 bits and the number in the lower: table 0x8E, number 3
        // gives 0x008E0003.
        return ui.text(kGroup, table << 16 | number, 1);
    };
    offersSaving = unsaved || toNeighborhoodBox;
    std::vector<MessageButton> buttons{{kBoxGoOn, text(0x8E, 3)}, {kBoxWithoutSaving, text(0x8E, 4)}};
    if (offersSaving) buttons.push_back({kBoxCancel, text(0x8E, 2)});
    const std::string message = toNeighborhoodBox ? text(0x99, 5) : unsaved ? text(0x99, 7) : text(0x99, 3);
    open(screen, uiWidth, uiHeight, text(0x1, 18), message, buttons, std::nullopt);
    toNeighborhood = toNeighborhoodBox;
}

// Does nothing when no box is open, so open() can call it unconditionally. The focus saved by
// open() goes back to the screen before the indexes are reset to -1.
void MessageBox::close(ts2::ui::Screen& screen) {
    if (window < 0) return;
    screen.destroyWindow(window);
    screen.modal = savedFocus;
    window = -1;
    textWindow = -1;
    savedFocus = -1;
}

std::string folderName(const std::filesystem::path& folder) {
    std::filesystem::path p = folder;
    // A path ending in a separator has an empty filename: "saves/N001/" is first turned into
    // "saves/N001".
    if (!p.has_filename()) p = p.parent_path();
    const auto u8 = p.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

// Folder "saves/N001" and lot 12 give "saves/N001/Lots/N001_Lot12.package".
std::filesystem::path lotPackagePath(const std::filesystem::path& neighborhoodFolder, unsigned lot) {
    const std::string name = folderName(neighborhoodFolder) + "_Lot" + std::to_string(lot) + ".package";
    std::filesystem::path folder = neighborhoodFolder;
    if (!folder.has_filename()) folder = folder.parent_path();
    // The name is UTF-8; passing it as a u8string keeps the path from reading it in the platform's
    // own narrow encoding.
    return folder / "Lots" / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

void scaleSprites(const std::vector<ts2::ui::Sprite>& in, float scale, std::vector<ts2::render::Sprite>& out) {
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const ts2::ui::Sprite& s = in[i];
        ts2::render::Sprite& r = out[i];
        float x0 = s.x0 * scale, y0 = s.y0 * scale, x1 = s.x1 * scale, y1 = s.y1 * scale;
        float s0 = s.tx0, t0 = s.ty0, s1 = s.tx1, t1 = s.ty1;
        // At a scale of 1 or less the edges stay where the multiplication puts them, without
        // rounding.
        if (scale > 1.0f) {
            const float w = x1 - x0, h = y1 - y0;
            // The bits of seams stand for left (1), top (2), right (4) and bottom (8). A right
            // edge at 20.4 goes to 20 as a seam and to 21 otherwise.
            const float nx0 = (s.seams & 1) ? std::round(x0) : std::floor(x0);
            const float ny0 = (s.seams & 2) ? std::round(y0) : std::floor(y0);
            const float nx1 = (s.seams & 4) ? std::round(x1) : std::ceil(x1);
            const float ny1 = (s.seams & 8) ? std::round(y1) : std::ceil(y1);
            // Shifts the texture coordinates by as much as the edges moved, so the picture isn't
            // stretched. Edges 10.4 and 20.4 with coordinates 0 to 1 have 0.1 a pixel; moved out
            // to 10 and 21, they get -0.04 and 1.06. A sprite without width is skipped, as it
            // would divide by zero.
            if (w > 0) {
                const float du = (s1 - s0) / w;
                s0 += (nx0 - x0) * du;
                s1 += (nx1 - x1) * du;
            }
            if (h > 0) {
                const float dv = (t1 - t0) / h;
                t0 += (ny0 - y0) * dv;
                t1 += (ny1 - y1) * dv;
            }
            x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
        }
        r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1;
        r.s0 = s0, r.t0 = t0, r.s1 = s1, r.t1 = t1;
        r.picture = s.picture;
        r.color = {s.r, s.g, s.b, s.a};
    }
}

} // namespace app
