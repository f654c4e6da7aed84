// The lot-mode interface's share of the interface package: the control panel's mode, level,
// ceiling, household, wall-view and camera buttons, the live panel's clock, pause and speed
// buttons, the buy and build panels' tool buttons, the object panel that sells a held object,
// the menu bar, and the ":bl" marks that place each panel on the control panel. Every button has
// a flat colour of its own, so a picture of the screen shows where each one went.

#include "sample_install.hpp"

#include "formats/text_list.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kPicture = 0x856DDBAC;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kPictures = 0x499DB772;
constexpr std::uint32_t kBadgeTexts = 0x7FA7DC7C;

// The control panel's windows the panels are placed on: its bottom-left and bottom-right corners.
constexpr std::uint32_t kCornerLeft = 0x4E5CB001, kCornerRight = 0x4E5CB002;

using Rgb = std::array<std::uint8_t, 3>;

// The flat pictures of this file, one instance a colour: its buttons' four looks side by side
// (disabled, normal, down or checked, hover), every look of the button's own colour but the
// disabled grey.
struct Look {
    std::uint32_t instance;
    int width, height;
    Rgb colour;
    bool button;
};
constexpr std::uint32_t kBase = 0x4E5D0000;
constexpr Look kLooks[] = {
    {kBase + 0, 36, 36, {40, 200, 90}, true},      // live
    {kBase + 1, 36, 36, {240, 150, 30}, true},     // buy
    {kBase + 2, 36, 36, {200, 60, 200}, true},     // build
    {kBase + 3, 36, 36, {60, 200, 230}, true},     // options
    {kBase + 4, 24, 16, {250, 250, 0}, true},      // level up, down
    {kBase + 5, 24, 16, {250, 90, 90}, true},      // ceilings
    {kBase + 6, 24, 24, {170, 110, 60}, true},     // household
    {kBase + 7, 24, 24, {90, 90, 250}, true},      // wall views
    {kBase + 8, 16, 16, {160, 250, 160}, true},    // cameras
    {kBase + 9, 30, 30, {255, 40, 40}, true},      // pause
    {kBase + 10, 30, 30, {40, 255, 40}, true},     // normal speed
    {kBase + 11, 30, 30, {40, 40, 255}, true},     // high speed
    {kBase + 12, 30, 30, {255, 255, 255}, true},   // ultra speed
    {kBase + 13, 18, 18, {250, 200, 120}, true},   // buy tools
    {kBase + 14, 18, 18, {120, 200, 250}, true},   // build tools
    {kBase + 15, 300, 150, {110, 30, 30}, false},  // object panel
    {kBase + 16, 120, 24, {30, 110, 30}, true},    // sell
    {kBase + 17, 200, 40, {220, 220, 170}, false}, // menu frame
    {kBase + 18, 30, 30, {30, 30, 30}, true},      // menu button, items
    {kBase + 19, 100, 60, {180, 180, 250}, false}, // wall-view popup
};

Picture flat(int w, int h, Rgb c) {
    Picture p{w, h, {}};
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], 255});
    return p;
}

Picture looks(int w, int h, Rgb c) {
    Picture p{4 * w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int f = 0; f < 4; ++f)
            for (int x = 0; x < w; ++x) {
                const Rgb shown = f == 0 ? Rgb{150, 150, 150} : c;
                p.rgba.insert(p.rgba.end(), {shown[0], shown[1], shown[2], 255});
            }
    return p;
}

std::string image(std::uint32_t instance) { return fmt::format("image={{{:08x},{:08x}}}", kPictures, instance); }

std::string element(const char* iid, std::uint32_t id, int x, int y, int w, int h, const std::string& more,
                    bool visible = true) {
    return fmt::format("<LEGACY clsid={} iid={} id=0x{:08X} area=({},{},{},{}) winflag_visible={}{}{}>\n", iid + 1, iid,
                       id, x, y, x + w, y + h, visible ? "yes" : "no", more.empty() ? "" : " ", more);
}
std::string button(std::uint32_t id, int x, int y, int w, int h, std::uint32_t look, const std::string& more = {}) {
    return element("IGZWinBtn", id, x, y, w, h, image(look) + (more.empty() ? "" : " " + more));
}
std::string picture(std::uint32_t id, int x, int y, int w, int h, std::uint32_t look) {
    return element("IGZWinBMP", id, x, y, w, h, image(look));
}
std::string group(std::uint32_t id, int x, int y, int w, int h, const std::string& children, bool visible = true) {
    return element("IGZWinGen", id, x, y, w, h, "", visible) + "<CHILDREN>\n" + children + "</CHILDREN>\n";
}
std::string label(std::uint32_t id, int x, int y, int w, int h, const std::string& caption) {
    return element("IGZWinText", id, x, y, w, h,
                   fmt::format("font=Small forecolor=(250,250,250) caption=\"{}\"", caption));
}
// A mark: an unseen window whose caption names the control panel's window it is to lie on.
std::string mark(int x, int y, std::uint32_t target) {
    return element("IGZWinGen", 0x4E5CB0FF, x, y, 1, 1, fmt::format("caption=\"{:08X}:bl\"", target), false);
}

std::string controlPanelChildren() {
    std::string c;
    c += element("IGZWinGen", kCornerLeft, 0, 119, 1, 1, "", false);
    c += element("IGZWinGen", kCornerRight, 299, 119, 1, 1, "", false);
    c += button(0x37D97B25, 110, 30, 36, 36, kBase + 0);
    c += button(0x67D97B2A, 150, 30, 36, 36, kBase + 1);
    c += button(0x77D97B28, 190, 30, 36, 36, kBase + 2);
    c += button(0x67D97B2F, 230, 30, 36, 36, kBase + 3);
    c += button(0x2001, 270, 30, 24, 16, kBase + 4);
    c += button(0x2000, 270, 50, 24, 16, kBase + 4);
    c += button(0x7000, 270, 70, 24, 16, kBase + 5);
    c += button(0x27D97B2D, 110, 74, 24, 24, kBase + 6);
    for (std::uint32_t v = 0; v < 4; ++v) c += button(0x1100 + v, 140, 74, 24, 24, kBase + 7);
    constexpr std::uint32_t kCameras[] = {0x1001, 0x1000, 0x1002, 0x1003};
    for (int i = 0; i < 4; ++i) c += button(kCameras[i], 170 + 18 * i, 78, 16, 16, kBase + 8);
    std::string popup = picture(5, 0, 0, 100, 60, kBase + 19);
    for (std::uint32_t v = 1; v <= 4; ++v) popup += button(v, 4 + 24 * static_cast<int>(v - 1), 18, 22, 22, kBase + 7);
    c += group(0x4000, 140, 10, 100, 60, popup, false);
    return c;
}

// The live panel's Sim panel strip starts where the control panel ends, so that with the motives
// tab open the whole Sim panel stands on a 640-pixel-wide screen; the clock and the speed buttons
// stand over the motives page.
std::string livePanelChildren() {
    std::string c = mark(315, 299, kCornerRight);
    c += label(0x37D82A93, 524, 84, 110, 16, "");
    c += button(0x27D7258F, 524, 102, 30, 30, kBase + 9);
    c += group(0x4E5CB010, 556, 102, 96, 30,
               button(0x57E01CC1, 0, 0, 30, 30, kBase + 10) + button(0x37E01CC3, 32, 0, 30, 30, kBase + 11) +
                   button(0x47E01CC5, 64, 0, 30, 30, kBase + 12));
    return c;
}

std::string toolButtons(const std::array<std::uint32_t, 9>& ids, int x, std::uint32_t look) {
    std::string c;
    for (std::size_t i = 0; i < ids.size(); ++i) c += button(ids[i], x + 19 * static_cast<int>(i), 0, 18, 18, look);
    return c;
}

std::string objectPanelScript() {
    const auto layout = [](std::uint32_t id, bool visible) {
        return group(id, 0, 0, 300, 150,
                     label(1, 8, 8, 180, 60, "") + element("IGZWinBMP", 3, 200, 8, 64, 64, "") +
                         button(2, 8, 110, 120, 24, kBase + 16),
                     visible);
    };
    return "# Sample lot-mode object panel\n" +
           group(0x49060007, 0, 0, 300, 150,
                 picture(0x4E5CB011, 0, 0, 300, 150, kBase + 15) + layout(10, true) + layout(11, false) +
                     mark(0, 149, kCornerRight));
}

std::string lotMenuScript() {
    const std::string box = picture(1, 0, 0, 200, 40, kBase + 17) + label(3, 8, 4, 120, 16, "") +
                            label(179, 8, 4, 120, 16, "") + label(163, 8, 4, 120, 16, "") +
                            button(5, 130, 4, 30, 30, kBase + 18, "tips=yes tiptext=\"Go to %s\"") +
                            button(2, 165, 4, 30, 30, kBase + 18);
    return "# Sample lot-mode menu bar\n" +
           group(0x0BB40010, 0, 0, 240, 80,
                 group(0x46BE0000, 0, 0, 34, 34, button(0x46000005, 0, 0, 30, 30, kBase + 18)) +
                     group(0x46BE0001, 36, 0, 200, 40, box, false));
}

} // namespace

std::string withLotInterfaceChildren(std::string script, std::uint32_t instance) {
    std::string children;
    switch (instance) {
    case 0x4905F85B: children = controlPanelChildren(); break;
    case 0x49060005: children = livePanelChildren(); break;
    case 0x49060004:
        children = mark(0, 149, kCornerRight) + toolButtons({0xCC607031, 0xCC607030, 0xCC607032, 0xAE, 0xCC607035,
                                                             0xCC607036, 0xCC6070AF, 0xCC607033, 0xCC607034},
                                                            224, kBase + 13);
        break;
    case 0x49060003:
        children = mark(0, 149, kCornerRight) +
                   toolButtons({0xA5, 0xAB, 0xA4, 0xAE, 0xAA, 0xA3, 0xAF, 0xA1, 0xA2}, 90, kBase + 14);
        break;
    case 0x49060001: children = mark(0, 59, kCornerLeft); break;
    default: return script;
    }
    // The panel's own windows close with the script's last list of children.
    const std::size_t end = script.rfind("</CHILDREN>\n");
    if (end == std::string::npos) return script;
    script.insert(end, children);
    return script;
}

void writeLotInterface(const SampleInstall& s) {
    const std::filesystem::path uiPackage = s.install / "TSData" / "Res" / "UI" / "ui.package";
    ts2::dbpf::PackageImage image(fileBytesOf(uiPackage));
    image.put({0, kScripts, 0x49060007, 0}, bytesOf(objectPanelScript()));
    image.put({0, kScripts, 0x0BB40010, 0}, bytesOf(lotMenuScript()));
    for (const Look& l : kLooks)
        image.put({kPicture, kPictures, l.instance, 0},
                  pngBytes(l.button ? looks(l.width, l.height, l.colour) : flat(l.width, l.height, l.colour)));
    // The object panel's text and the menu button's tips.
    std::vector<std::string> sell(5);
    sell[4] = "Sell for %s\r\nor put it back";
    std::vector<std::string> menu(0x4C);
    menu[0x4A] = "Open the menu";
    menu[0x4B] = "Close the menu";
    image.put({kTextList, kBadgeTexts, 0x88, 0}, ts2::str::writeTextList(textList("Held object", sell)));
    image.put({kTextList, kBadgeTexts, 0xBB41, 0}, ts2::str::writeTextList(textList("Lot menu", menu)));
    writePackage(uiPackage, image);
}

} // namespace sample
