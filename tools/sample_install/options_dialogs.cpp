// The options panels and the game's dialogs as the sample install has them: the lot's and the
// neighborhood's options areas with their three tabs, the game, graphics and audio panels with
// the song list's row script, the pie menu's icon table and label pictures, and the baby names,
// phone book, object type picker and Change Appearance dialogs with their cells; all pictures
// flat colours. Also the install's globalProps.xml.

#include "sample_install.hpp"

#include "formats/text_list.hpp"
#include "platform/atomic_file.hpp"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sample {

namespace {

// Builds window scripts as text and pictures as raw pixels, and puts both into the install's
// ui.package. Small helpers write one window line each, and the panel and dialog builders nest
// those lines by adding strings. Button captions are not written into the scripts: while a script
// is built, its button texts collect in one shared list and the script keeps only references to
// them. For that reason the list goes into the package after the last script. The package is read
// once at the start and written once near the end, and two copies of the global properties follow.
constexpr std::uint32_t kPicture = 0x856DDBAC;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kScriptGroup = 0xA99D8A11;
constexpr std::uint32_t kPictureGroup = 0x499DB772;

using Colour = std::array<std::uint8_t, 4>;

// Pixels are stored row by row with four bytes each, so the buffer ends up w * h * 4 long. A width
// or height of 0 gives an empty buffer.
Picture flat(int w, int h, Colour c) {
    Picture p{w, h, {}};
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), c.begin(), c.end());
    return p;
}

// A flat picture with a darker one-pixel frame.
Picture framed(int w, int h, Colour c) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The outermost row and column on each side count as the frame. Halving applies to
            // red, green and blue while alpha stays: {40, 60, 150, 230} becomes {20, 30, 75, 230}
            // there. The casts are needed because the choice between the two values is an int,
            // which a braced list of bytes would refuse.
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(edge ? c[0] / 2 : c[0]),
                                         static_cast<std::uint8_t>(edge ? c[1] / 2 : c[1]),
                                         static_cast<std::uint8_t>(edge ? c[2] / 2 : c[2]), c[3]});
        }
    return p;
}

// Frames of one size side by side, each a flat colour.
Picture strip(int frameWidth, int h, const std::vector<Colour>& colours) {
    // The width grows with the number of colours: four frames of 24 give a picture 96 wide. An
    // empty list gives a picture of width 0.
    Picture p{frameWidth * static_cast<int>(colours.size()), h, {}};
    // Rows are the outer loop and frames the middle one, because the buffer holds whole picture
    // rows: row 0 of every frame comes before row 1 of the first.
    for (int y = 0; y < h; ++y)
        for (const Colour& c : colours)
            for (int x = 0; x < frameWidth; ++x) {
                // Here x counts within the frame and not across the strip, so every frame gets a
                // border of its own. A frame of {0, 0, 0, 0} stays fully transparent, since half
                // of 0 is 0.
                const bool edge = x == 0 || y == 0 || x == frameWidth - 1 || y == h - 1;
                p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(edge ? c[0] / 2 : c[0]),
                                             static_cast<std::uint8_t>(edge ? c[1] / 2 : c[1]),
                                             static_cast<std::uint8_t>(edge ? c[2] / 2 : c[2]), c[3]});
            }
    return p;
}

// The radio-check picture: eight 12 x 12 frames, checked and unchecked for each button state.
Picture radioPicture() {
    Picture p{96, 12, {}};
    for (int y = 0; y < 12; ++y)
        for (int f = 0; f < 8; ++f)
            for (int x = 0; x < 12; ++x) {
                // Twelve pixels have no middle pixel, so positions are doubled: 2 * x - 11 runs
                // from -11 to 11 and puts the centre between pixels 5 and 6. The limits below are
                // therefore squares in half pixels, 121 for a radius of 11 and 64 for 8. Pixel (1,
                // 5) gives 81 + 1 = 82 and lies on the ring; pixel (0, 5) gives 122, so the
                // outermost pixels stay transparent.
                const int dx = 2 * x - 11, dy = 2 * y - 11, d = dx * dx + dy * dy;
                // Checked and unchecked frames alternate, so each pair of frames is one button
                // state: 0 and 1 the first, 6 and 7 the last.
                const bool checked = f % 2 == 0;
                const bool ring = d <= 121 && d >= 64;
                const bool dot = checked && d < 30;
                // Only the last pair is drawn paler; the first three states look the same. The
                // blue channel adds 90, which gives at most 240 and still fits a byte.
                const std::uint8_t shade = f >= 6 ? 150 : 40;
                // The dot has to be tested before the light filling, because its pixels also meet
                // d < 64 and would otherwise be painted over as filling.
                if (ring || dot)
                    p.rgba.insert(p.rgba.end(), {shade, shade, static_cast<std::uint8_t>(shade + 90), 255});
                else if (d < 64) p.rgba.insert(p.rgba.end(), {250, 250, 255, 255});
                else p.rgba.insert(p.rgba.end(), {0, 0, 0, 0});
            }
    return p;
}

// Scripts give two corners and not a size: place (10, 4) with size 100 by 22 becomes
// (10,4,110,26).
std::string area(int x, int y, int w, int h) { return fmt::format("({},{},{},{})", x, y, x + w, y + h); }

// One script line: a window of a kind, its id (0 for none), place and size, and more attributes.
std::string win(const char* iid, std::uint32_t id, int x, int y, int w, int h, const std::string& more = {}) {
    // The line is left without its closing bracket until the end, so that the id, the area and the
    // further attributes can still be added.
    std::string line = fmt::format("<LEGACY iid={}", iid);
    if (id != 0) line += fmt::format(" id=0x{:08x}", id);
    line += " area=" + area(x, y, w, h) + " winflag_visible=yes";
    if (!more.empty()) line += " " + more;
    // A plain window draws its picture only when told to.
    if (std::string_view(iid) == "IGZWinGen" && more.find("image=") != std::string::npos) line += " paint=yes";
    // The window is complete here and has no children. To give it some, the caller passes the line
    // through open and adds kClose after them.
    return line + ">\n";
}
// Everything added after this belongs to the window until a matching kClose. Nothing checks the
// balance, so a forgotten kClose would make the following siblings children of this window.
// Children are placed from their parent's corner, which is why each options row can put its title
// at 0, 0.
std::string open(const std::string& parentLine) { return parentLine + "<CHILDREN>\n"; }
constexpr const char* kClose = "</CHILDREN>\n";

// Doubled braces are how fmt writes a single one: instance 0x4E5B0001 gives
// image={499db772,4e5b0001}. The group is fixed, so a picture named this way must be put under
// kPictureGroup.
std::string image(std::uint32_t instance) { return fmt::format("image={{{:08x},{:08x}}}", kPictureGroup, instance); }
// The text is not escaped, so it must not contain a double quote, which would end the attribute
// early.
std::string caption(const std::string& text) { return "caption=\"" + text + "\""; }

// Buttons take their captions from a text list: every label gets the next string of the list.
constexpr std::uint32_t kLabelGroup = 0x7FE59FD0, kLabelList = 0x4E5C;
// One list lives for the whole run of the program and is never emptied. A second build goes on
// numbering after the first, and the references still fit because the list is written out whole.
std::vector<std::string>& buttonLabels() {
    static std::vector<std::string> labels;
    return labels;
}
// Adding the text and forming its number happen in the same call. The builders join buttons with
// +, whose operands may be evaluated in any order, so numbers need not follow the order in the
// source; a number still always belongs to its own text.
std::string buttonCaption(const std::string& text) {
    auto& labels = buttonLabels();
    labels.push_back(text);
    // The size is taken after the push, so numbers start at 1. The list's instance fills the upper
    // half and the number the lower: the first label becomes 4e5c0001. More than 65535 labels
    // would run into the upper half.
    return fmt::format("captionres={{{:08x},{:08x}}}", kLabelGroup, kLabelList << 16 | labels.size());
}

constexpr std::uint32_t kPanelPicture = 0x4E5B0001;  // a light panel
constexpr std::uint32_t kButtonPicture = 0x4E5B0002; // four button states
constexpr std::uint32_t kFieldPicture = 0x4E5B0003;  // a white field
constexpr std::uint32_t kRadioPicture = 0xAC76E165;
constexpr std::uint32_t kOptionsBackground = 0xDAFE9000;

// Every text button shares the four-state picture and takes its caption from the label list, so
// calling this also adds an entry there.
std::string button(std::uint32_t id, int x, int y, int w, int h, const std::string& text) {
    return win("IGZWinBtn", id, x, y, w, h,
               image(kButtonPicture) + " showcaption=yes align=center " + buttonCaption(text));
}
// The height is fixed at 14, enough for the 12-pixel frames of radioPicture and less than the 16
// pixels between choices in gameRow.
std::string radio(std::uint32_t id, int x, int y, int w, const std::string& text) {
    return win("IGZWinBtn", id, x, y, w, 14,
               image(kRadioPicture) + " style=radiocheck showcaption=yes align=left font=OptionsText " +
                   "colorfontnormal=(5,6,113) " + buttonCaption(text));
}
// Unlike a button's, this text stands in the script line itself. Labels with an id can be found
// again, and several are made empty with only their id and place; without an id the label is plain
// decoration.
std::string label(int x, int y, int w, const std::string& text, std::uint32_t id = 0) {
    return win("IGZWinText", id, x, y, w, 14, "font=OptionsText forecolor=(5,6,113) " + caption(text));
}

// An options area: its content, the window the panels go before, and on it the three tabs.
std::string optionsArea(std::uint32_t id, const char* title) {
    // The outer window is opened first and closed by the last kClose. The title strip and the tab
    // strip are opened and closed inside it, which makes them siblings, and the tabs are placed
    // from the corner of their strip.
    return open(win("IGZWinGen", id, 0, 0, 640, 60, image(kPanelPicture) + " edgeimage=yes")) +
           open(win("IGZWinGen", 0xA100, 10, 0, 620, 30)) + label(10, 8, 300, title) + kClose +
           open(win("IGZWinGen", 0xA200, 0, 30, 640, 30)) + button(0xA241, 10, 4, 100, 22, "Graphics") +
           button(0xA242, 115, 4, 100, 22, "Audio") + button(0xA243, 220, 4, 100, 22, "Game") + kClose + kClose;
}

// The neighborhood's lot panel: its vacant lot, apartment, lot text and household layouts, each
// with the window its callout goes round and its buttons; all hidden until a lot is picked.
std::string lotPanelScript() {
    // The callout window's id is the layout's id with the lowest bit set, so 0xD000 gets 0xD001. A
    // layout id must therefore be even, and the labels and buttons inside must not use that next
    // number. They are added after the callout window, as its siblings and not its children.
    const auto layout = [](std::uint32_t id, const std::string& inside) {
        return open(win("IGZWinGen", id, 0, 0, 300, 200)) +
               win("IGZWinGen", id | 1, 10, 10, 280, 180, image(kPanelPicture) + " edgeimage=yes") + inside + kClose;
    };
    // This window stays open over the four layouts and is closed in the return. The layouts all
    // start at the same corner with the same size, so they lie on top of one another.
    std::string s = open(win("IGZWinGen", 0x49001000, 0, 0, 300, 200));
    s += layout(0xD000, label(20, 20, 260, "", 0xD002) + label(20, 50, 260, "", 0xD003) +
                            label(20, 80, 260, "", 0xD004) + button(0xD005, 20, 150, 120, 24, "Enter") +
                            button(0xD007, 160, 150, 120, 24, "Close"));
    s += layout(0xD0000, label(20, 20, 260, "", 0xD0007) + label(20, 50, 260, "", 0xD0008) +
                             button(0xD0002, 20, 150, 120, 24, "Enter"));
    s += layout(0xE000, label(20, 20, 260, "", 0xE003) + label(20, 50, 260, "", 0xE004) +
                            button(0xE007, 160, 150, 120, 24, "Close"));
    s += layout(0xA000, label(20, 20, 260, "", 0xA006) + label(20, 50, 260, "", 0xA007) +
                            label(20, 80, 260, "", 0xA008) + button(0xA002, 20, 150, 120, 24, "Enter") +
                            button(0xA00A, 160, 150, 120, 24, "Close"));
    return s + kClose;
}

// A game options row: its schema caption, title and choice buttons 1 to n.
std::string gameRow(std::uint32_t id, int x, int y, const std::string& schema, const std::string& title,
                    const std::vector<std::string>& choices) {
    // The schema travels as the window's caption, while the title is a separate label. The height
    // follows the choices: two give 52, three 68 and four 84, which the y values in gamePanel
    // allow for with 8 pixels between rows.
    std::string s = open(win("IGZWinGen", id, x, y, 150, 20 + 16 * static_cast<int>(choices.size()), caption(schema)));
    s += label(0, 0, 150, title);
    // Button ids start again at 1 in each row, so they are unique only within their row. The
    // values at the end of the schema have the same order and number as the choices, as 25:50:100
    // beside Near, Middle and Far; a new choice needs a value there too.
    for (std::size_t i = 0; i < choices.size(); ++i)
        s += radio(static_cast<std::uint32_t>(i + 1), 4, 18 + 16 * static_cast<int>(i), 140, choices[i]);
    return s + kClose;
}

std::string gamePanel() {
    std::string s = open(win("IGZWinGen", 0x49060F02, 0, 0, 630, 360, image(kPanelPicture) + " edgeimage=yes"));
    s += label(10, 6, 300, "Game Options");
    s += gameRow(160, 10, 24, "radio:bool:rotateCameraSims1Mode:0:1", "Camera", {"Classic", "Sims 1"});
    s += gameRow(161, 10, 84, "radio:bool:force12HrTime:0:1", "Clock", {"24 Hours", "12 Hours"});
    s += gameRow(162, 10, 144, "radio:bool:simInBackground:0:1", "Background", {"Pause", "Run"});
    s += gameRow(163, 170, 24, "radiooption:int:LotSkirtSizeIncrease:0:1:2:3", "View Distance",
                 {"Short", "Medium", "Long", "Extra Large"});
    s += gameRow(164, 170, 116, "radio:bool:showTips:0:1", "Tips", {"Off", "On"});
    s += gameRow(165, 10, 204, "radio:int:neighborhoodPropFadeDistance:25:50:100", "Prop Fade",
                 {"Near", "Middle", "Far"});
    s += gameRow(166, 170, 176, "radiooption:bool:EnableLotImpostersInLot:0:1", "Neighbors", {"Hidden", "Shown"});
    // The Lot Imposters row goes into the anchor's parent.
    s += open(win("IGZWinGen", 0x4E5B1000, 200, 200, 300, 110)) + win("IGZWinGen", 167, 0, 0, 100, 20) + kClose;
    // These two buttons lie directly in the panel and have no schema, so they carry full ids of
    // their own where a row would number its buttons 1 and 2.
    s += label(330, 24, 200, "Free Will") + radio(0xCDFA287F, 330, 42, 120, "On") +
         radio(0xCDFA2884, 330, 58, 120, "Off");
    // Both tutorial buttons take the same rectangle, so with both visible one covers the other.
    s += button(0xEDFA259B, 330, 90, 140, 22, "Lot Tutorial") + button(0xEDFA25B0, 330, 90, 140, 22, "Hood Tutorial");
    s += button(0x2DFA25D9, 330, 116, 140, 22, "Edge Scroll") + button(0x0DFA25C6, 330, 142, 140, 22, "Tips Reset");
    s += button(0x2FBC027E, 480, 24, 130, 22, "Memories") + button(0x719A685F, 480, 50, 130, 22, "Stories") +
         button(0xAABBCCDD, 480, 76, 130, 22, "Defaults");
    return s + kClose;
}

std::string graphicsPanel() {
    std::string s = open(win("IGZWinGen", 0x49060F03, 0, 0, 630, 370));
    s += win("IGZWinBMP", 0, 0, 0, 630, 300, image(kOptionsBackground));
    s += label(10, 0, 120, "Screen Size") + label(150, 0, 120, "Frame", 0xAD7FAA35);
    s += win("IGZWinGen", 53, 10, 14, 120, 68, image(kFieldPicture));
    s += win("IGZWinGen", 69, 150, 14, 90, 68, image(kFieldPicture));
    // The three buttons in this group get neither picture nor caption, only an id and a place.
    s += open(win("IGZWinGen", 192, 290, 0, 150, 60)) + label(0, 0, 150, "Smooth Edges") +
         win("IGZWinBtn", 0xECD97AFE, 0, 15, 80, 14) + win("IGZWinBtn", 0x2E10C53D, 0, 30, 80, 14) +
         win("IGZWinBtn", 0x2E10C541, 0, 45, 80, 14) + kClose;
    // The number beside each button id below is an index into these names, so it must lie between
    // 0 and 3; the lookup does not check it.
    static constexpr std::array<const char*, 4> kLevelNames = {"Off", "Low", "Medium", "High"};
    const struct {
        std::uint32_t window;
        const char* title;
        std::vector<std::pair<std::uint32_t, int>> buttons;
    } groups[] = {{144, "Shadows", {{145, 1}, {146, 2}, {147, 3}}},
                  {128, "Lighting", {{129, 1}, {130, 2}, {131, 3}}},
                  {80, "Effects", {{81, 1}, {82, 2}, {83, 3}}},
                  {96, "Objects", {{97, 2}, {98, 3}}},
                  {160, "Object Hiding", {{161, 0}, {162, 1}}},
                  {48, "Snow", {{193, 0}, {194, 1}}},
                  {64, "Materials", {{65, 1}, {66, 2}, {67, 3}}},
                  {112, "Reflection", {{113, 0}, {114, 1}}},
                  {32, "Opaque UI", {{33, 1}, {34, 0}}}};
    int y = 0;
    // Groups are stacked 32 pixels apart with a height of 30. The ninth starts at 256 and ends at
    // 286, so one more would reach past the 300 pixels of the background window.
    for (const auto& g : groups) {
        s += open(win("IGZWinGen", g.window, 455, y, 175, 30)) + label(0, 0, 170, g.title);
        int x = 0;
        // Buttons go left to right in the order listed, whatever their level: group 96 shows
        // Medium and High, and group 32 shows Low before Off. Ids are spelled out because they do
        // not always follow from the window's, as 193 and 194 in group 48 show.
        for (const auto& [id, level] : g.buttons) {
            s += radio(id, x, 14, 56, kLevelNames[static_cast<std::size_t>(level)]);
            // A step of 58 for buttons 56 wide puts the third at 116, ending at 172 of the group's
            // 175 pixels. A fourth would not fit.
            x += 58;
        }
        s += kClose;
        y += 32;
    }
    s += open(win("IGZWinGen", 16, 10, 306, 200, 30)) + win("IGZWinText", 0, 0, 0, 100, 14, caption("Window")) +
         radio(17, 0, 15, 90, "Window") + radio(18, 95, 15, 100, "Full Screen") + kClose;
    s += button(148, 215, 310, 90, 22, "Lot Only");
    s += button(0xAABBCCDD, 310, 310, 100, 22, "Defaults") + button(0x2D1A5296, 420, 310, 100, 22, "Apply");
    return s + kClose;
}

std::string audioPanel() {
    std::string s = open(win("IGZWinGen", 0x49060F01, 0, 0, 630, 330, image(kPanelPicture) + " edgeimage=yes"));
    // The second pair of braces belongs to the plain array inside std::array. Without it the first
    // entry would be taken for the whole inner array and the rest would not compile.
    const std::array<std::pair<std::uint32_t, const char*>, 4> volumes = {
        {{0xB31, "Voices"}, {0xB01, "Effects"}, {0xB41, "Music"}, {0xB21, "Ambience"}}};
    // Each volume takes 34 pixels: the label, then the slider window 16 below it with a small
    // button beside it. The fourth starts at 112 and ends at 140, just above the sound quality
    // label at 146. The small buttons are numbered from 0x10 in the order of the list.
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const int y = 10 + 34 * static_cast<int>(i);
        s += label(10, y, 140, volumes[i].second);
        s += win("IGZWinGen", volumes[i].first, 10, y + 16, 150, 12);
        s += win("IGZWinBtn", static_cast<std::uint32_t>(0x10 + i), 166, y + 14, 16, 16, image(kButtonPicture));
    }
    s += label(10, 146, 140, "Sound Quality") + win("IGZWinGen", 0xB11, 10, 162, 90, 12);
    s += label(10, 184, 140, "Speakers") + radio(0xA01, 10, 200, 60, "Stereo") + radio(0xA03, 10, 216, 60, "4.0") +
         radio(0xA04, 10, 232, 60, "5.1");
    const std::array<std::pair<std::uint32_t, const char*>, 5> categories = {
        {{0xD06, "Radio"}, {0xD02, "Buy"}, {0xD03, "Build"}, {0xD04, "Hood"}, {0xD05, "CAS"}}};
    for (std::size_t i = 0; i < categories.size(); ++i)
        s += button(categories[i].first, 200 + 64 * static_cast<int>(i), 4, 60, 20, categories[i].second);
    s += label(200, 30, 116, "Stations", 0x200) + win("IGZWinGen", 0xCC, 200, 44, 1, 1) +
         win("IGZWinGen", 0x400, 200, 40, 116, 211) + button(0x2AA, 200, 254, 56, 18, "Up") +
         button(0x2BB, 260, 254, 56, 18, "Down") + win("IGZWinGen", 0xD07, 200, 276, 1, 1);
    // The heading takes the same place as the Stations heading above, and window 0xD08 the same as
    // 0xD07, so only one set can be seen properly at a time.
    s += label(200, 30, 116, "Game Music", 0x100) + win("IGZWinGen", 0xDD, 200, 44, 1, 1) +
         win("IGZWinGen", 0xD08, 200, 276, 1, 1);
    s += win("IGZWinGen", 0x297, 322, 30, 286, 262);
    s += label(277, 300, 120, "Songs", 0x0CC3BA9B);
    s += win("IGZWinGen", 0x299, 0, 0, 1, 1) + win("IGZWinGen", 0x201, 0, 0, 1, 1);
    return s + kClose;
}

// The root has no id and the children use 1 to 7, so the ids have meaning only inside one row.
// Every part is placed from the row's own corner, which lets the same script serve at any
// position.
std::string songRow() {
    return open(win("IGZWinGen", 0, 0, 0, 280, 19)) +
           win("IGZWinBtn", 1, 0, 2, 16, 16, image(kRadioPicture) + " style=radiocheck") +
           win("IGZWinBMP", 2, 18, 0, 262, 19, image(kFieldPicture)) + win("IGZWinBMP", 3, 18, 0, 262, 19) +
           win("IGZWinText", 4, 20, 2, 200, 15, "font=OptionsText forecolor=(5,6,113)") +
           win("IGZWinBMP", 5, 0, 0, 280, 19) + win("IGZWinBMP", 6, 270, 4, 8, 8, image(kButtonPicture)) +
           win("IGZWinGen", 7, 20, 0, 250, 19, "winflag_visible=no") + kClose;
}

// The captions here are settings in the form name=value and not text to read. kIcon0 and kIcon1
// name pictures that putPiePictures stores under the same numbers, so the two places must change
// together.
std::string pieScript() {
    return open(win("IGZWinGen", 0, 0, 0, 10, 10)) + open(win("IGZWinGen", 0x0BD726B1, 0, 0, 10, 10)) +
           win("IGZWinText", 0, 0, 0, 1, 1, caption("kIcon0=0x99000001")) +
           win("IGZWinText", 0, 0, 0, 1, 1, caption("kIcon1=0x99000002")) +
           win("IGZWinText", 0, 0, 0, 1, 1, caption("kIconX=0x99000003")) + kClose + kClose;
}

std::string babyNamesScript() {
    std::string s = open(win("IGZWinGen", 0x2D91050A, 0, 0, 400, 220));
    // Thirteen windows with consecutive ids are made, 0xCDC2CAA4 to 0xCDC2CAB0. Only the second
    // and third get content, for one baby and for two; the others are empty but keep their ids
    // present.
    for (std::uint32_t id = 0xCDC2CAA4; id < 0xCDC2CAA4 + 13; ++id) {
        if (id == 0xCDC2CAA5) {
            s += open(win("IGZWinGen", id, 0, 0, 400, 160, image(kPanelPicture) + " edgeimage=yes")) +
                 label(20, 12, 300, "Name the new baby") +
                 win("IGZWinTextEdit", 1, 20, 40, 260, 22, image(kFieldPicture) + " font=OptionsText") +
                 win("IGZWinBMP", 26, 300, 36, 30, 30, image(0x4E5B0010)) +
                 win("IGZWinBMP", 42, 300, 36, 30, 30, image(0x4E5B0011)) +
                 button(0xA000, 280, 118, 100, 26, "Accept") + kClose;
        } else if (id == 0xCDC2CAA6) {
            // Ids follow the baby's number: name fields 1 and 2, first pictures 26 and 27, second
            // pictures 42 and 43. The one-baby window uses the first of each, so the same ids
            // occur in both windows. A baby's two pictures share one rectangle and differ in
            // colour.
            s += open(win("IGZWinGen", id, 0, 0, 400, 220, image(kPanelPicture) + " edgeimage=yes")) +
                 label(20, 12, 300, "Name the new babies") +
                 win("IGZWinTextEdit", 1, 20, 40, 260, 22, image(kFieldPicture) + " font=OptionsText") +
                 win("IGZWinTextEdit", 2, 20, 80, 260, 22, image(kFieldPicture) + " font=OptionsText") +
                 win("IGZWinBMP", 26, 300, 36, 30, 30, image(0x4E5B0010)) +
                 win("IGZWinBMP", 27, 300, 76, 30, 30, image(0x4E5B0010)) +
                 win("IGZWinBMP", 42, 300, 36, 30, 30, image(0x4E5B0011)) +
                 win("IGZWinBMP", 43, 300, 76, 30, 30, image(0x4E5B0011)) +
                 button(0xA000, 280, 178, 100, 26, "Accept") + kClose;
        } else {
            s += win("IGZWinGen", id, 0, 0, 10, 10);
        }
    }
    return s + kClose;
}

// The two texts at the top are empty and carry ids, as does the flat square that stands in for a
// picture. The buttons use 0xAAAA and 0xBBBB, the same pair as in the phone book.
std::string pickerScript() {
    return open(win("IGZWinGen", 0x8C159243, 0, 0, 420, 280, image(kPanelPicture) + " edgeimage=yes")) +
           label(20, 12, 380, "", 0x1000) + label(20, 30, 380, "", 0x2000) +
           win("IGZWinBMP", 0x3001, 20, 56, 64, 64, "fillcolor=(200,200,220)") +
           win("IGZWinGen", 0x4000, 100, 56, 280, 168, image(kFieldPicture)) +
           button(0xAAAA, 200, 238, 90, 26, "Accept") + button(0xBBBB, 300, 238, 90, 26, "Cancel") + kClose;
}

// Two list areas start at the same corner: 0x9000, with 0x1006 inset by 4 pixels on each side, and
// the wider 0x8001. They overlap, so showing both would cover one with the other.
std::string phoneBookScript() {
    return open(win("IGZWinGen", 0x8C159244, 0, 0, 460, 320, image(kPanelPicture) + " edgeimage=yes")) +
           label(20, 10, 300, "", 0xA000) + label(20, 26, 300, "x", 0x7000) + win("IGZWinGen", 0x1008, 20, 26, 10, 10) +
           win("IGZWinGen", 0x9000, 16, 50, 216, 164, image(kFieldPicture)) +
           win("IGZWinGen", 0x1006, 20, 54, 208, 156) +
           win("IGZWinGen", 0x8001, 16, 50, 380, 160, image(kFieldPicture)) + button(0x3000, 20, 222, 60, 22, "Tiles") +
           button(0x4000, 84, 222, 60, 22, "List") + button(0x1000, 150, 222, 60, 22, "Name") +
           button(0x2000, 214, 222, 60, 22, "Friends") + button(0xB000, 278, 222, 60, 22, "Rank") +
           button(0x1004, 20, 250, 40, 22, "<") + button(0x1005, 64, 250, 40, 22, ">") +
           win("IGZWinBMP", 0x5002, 250, 54, 64, 64) + label(250, 124, 200, "", 0x6000) +
           button(0xAAAA, 250, 282, 90, 26, "Call") + button(0xBBBB, 350, 282, 90, 26, "Cancel") + kClose;
}

// Marks 3 and 4 share the upper right corner, and 5 and 6 the lower left. Their pictures are
// stored as two frames of 10 by 10 side by side, while each window is just one frame wide.
std::string phoneTile() {
    return open(win("IGZWinGen", 0, 0, 0, 52, 52)) + win("IGZWinBMP", 1, 2, 2, 48, 48) +
           win("IGZWinBtn", 2, 0, 0, 52, 52, image(kButtonPicture) + " style=toggle") +
           win("IGZWinBMP", 3, 40, 2, 10, 10, image(0xA9590161)) +
           win("IGZWinBMP", 4, 40, 2, 10, 10, image(0xA9590157)) +
           win("IGZWinBMP", 5, 2, 40, 10, 10, image(0xA9590171)) +
           win("IGZWinBMP", 6, 2, 40, 10, 10, image(0xA9590166)) + kClose;
}

// The first child window holds name=value settings: four cells on a page in four columns, hence a
// single row. Four cells of makeupCell, 50 wide, exactly fill window 0x4011 at 200 by 50, so the
// settings, that window and the cell size must change together. The inner ids repeat in every
// grid, and only the id passed in tells the grids apart.
std::string makeupGrid(std::uint32_t id, int y) {
    return open(win("IGZWinGen", id, 10, y, 300, 70)) + win("IGZWinGen", 0xEC8D06FF, 0, 60, 200, 8) +
           open(win("IGZWinGen", 0xACA52919, 0, 0, 1, 1, "winflag_visible=no")) +
           win("IGZWinText", 0, 0, 0, 1, 1, caption("kOverlayGridNumPerPage=4")) +
           win("IGZWinText", 0, 0, 0, 1, 1, caption("kOverlayGridNumColumns=4")) + kClose +
           win("IGZWinGen", 0x4011, 0, 0, 200, 50) + button(0x4009, 210, 10, 24, 22, ">") +
           button(0x4008, 240, 10, 24, 22, "<") + win("IGZWinGen", 0xADA5FB3D, 270, 10, 20, 20) + kClose;
}

std::string appearanceScript() {
    std::string s = open(win("IGZWinGen", 0x8C159280, 0, 0, 560, 400, image(kPanelPicture) + " edgeimage=yes"));
    s += button(0xA000, 340, 364, 100, 26, "Accept") + button(0xA001, 450, 364, 100, 26, "Cancel");
    s += win("IGZWinBMP", 0xACB91188, 400, 20, 140, 200, "fillcolor=(180,180,200)");
    // The offset from the first id gives the column, so tab 0x8802 stands at 10 + 72 = 82. Each
    // tab's picture has the id 1 and is therefore unique only within the tab's own window.
    for (std::uint32_t tab = 0x8800; tab <= 0x8805; ++tab)
        s += open(win("IGZWinGen", 0, 10 + 36 * static_cast<int>(tab - 0x8800), 10, 34, 26)) +
             win("IGZWinBtn", tab, 0, 0, 34, 26, image(kButtonPicture)) + win("IGZWinBMP", 1, 9, 5, 16, 16) + kClose;
    const std::array<std::pair<std::uint32_t, const char*>, 8> categories = {{{0x4CEDF125, "Hair"},
                                                                              {0x4CEDF132, "Brows"},
                                                                              {0x4CEDF126, "Makeup"},
                                                                              {0x4CEDF128, "Beard"},
                                                                              {0x4CEDF127, "Stubble"},
                                                                              {0x4CEDF130, "Glasses"},
                                                                              {0x4CEDF131, "Costume"},
                                                                              {0x4CEDF129, "Skin"}}};
    // Buttons stand in the order of the list, not of their ids. With a step of 40 the eighth ends
    // at 328, just left of Accept at 340.
    for (std::size_t i = 0; i < categories.size(); ++i)
        s += button(categories[i].first, 10 + 40 * static_cast<int>(i), 364, 38, 26, categories[i].second);
    // Eight cells on a page in four columns make two rows. At hairCell's 75 by 75 that is 300 by
    // 150, the exact size of window 0x8CB8C2B9. The paging buttons lie below it, outside the inner
    // window.
    s += open(win("IGZWinGen", 0x2CEDF326, 10, 44, 380, 310)) + open(win("IGZWinGen", 0, 0, 0, 380, 310)) +
         win("IGZWinText", 0, 0, 0, 1, 1, caption("kHairGridNumPerPage=8") + " winflag_visible=no") +
         win("IGZWinText", 0, 0, 0, 1, 1, caption("kHairGridNumColumns=4") + " winflag_visible=no") +
         win("IGZWinGen", 0x8CB8C2B9, 0, 0, 300, 150) + kClose + button(0xACB8C2CF, 300, 160, 30, 22, ">") +
         button(0x8CB8C2C3, 264, 160, 30, 22, "<") + kClose;
    // Grids 70 high are set 75 apart; the fourth ends at 295, inside the 310 of the panel.
    s += open(win("IGZWinGen", 0x2CEDF327, 10, 44, 380, 310)) + makeupGrid(0x6CA52068, 0) + makeupGrid(0xAD474C78, 75) +
         makeupGrid(0x6CA52069, 150) + makeupGrid(0x6CA52067, 225) + kClose;
    // The u endings give the three numbers one type. Without them the first two would be int and
    // the third unsigned, and the loop could not deduce a list from them. The panels take the same
    // rectangle as the hair and makeup panels above.
    for (const std::uint32_t panel : {0x2CEDF329u, 0x2CEDF328u, 0xAD4F1B1Cu})
        s += win("IGZWinGen", panel, 10, 44, 380, 310);
    return s + kClose;
}

// The root is 75 wide and the button 72, which leaves a gap of 3 pixels when cells stand edge to
// edge.
std::string hairCell() {
    return open(win("IGZWinGen", 0, 0, 0, 75, 75)) + win("IGZWinBtn", 5, 0, 0, 72, 72, image(kButtonPicture)) +
           win("IGZWinBMP", 6, 4, 4, 64, 64) + kClose;
}

// Button and picture have the ids 5 and 6 as in hairCell; the small mark with the id 3 is found
// only here.
std::string makeupCell() {
    return open(win("IGZWinGen", 0, 0, 0, 50, 50)) + win("IGZWinBMP", 3, 2, 2, 10, 10, image(0x4E5B0012)) +
           win("IGZWinBtn", 5, 0, 0, 48, 48, image(kButtonPicture)) + win("IGZWinBMP", 6, 4, 4, 40, 40) + kClose;
}

// Empty lines become entries as well, so a line's index in the vector is its index in the list.
// The callers rely on this to place single texts at fixed positions.
ts2::str::TextList texts(const char* name, const std::vector<std::string>& lines) {
    ts2::str::TextList list;
    list.name = name;
    list.format = ts2::str::kFormatLanguages;
    for (const auto& line : lines) list.entries.push_back({1, line, ""});
    return list;
}

// A file that cannot be opened gives an empty vector and no exception, the same result as an empty
// file.
std::vector<std::byte> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep the line from being read as the
    // declaration of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(bytes[i]));
    return out;
}

// The pictures of the pie menu's labels: the three bases, each with its caps, middle and the
// pointers of the eight directions in their two looks.
void putPiePictures(ts2::dbpf::PackageImage& image) {
    const auto put = [&](std::uint32_t instance, const Picture& p) {
        image.put({kPicture, kPictureGroup, instance, 0}, pngBytes(p));
    };
    const std::array<std::pair<std::uint32_t, Colour>, 3> bases = {
        {{0x98000000, {40, 60, 150, 230}}, {0x96000000, {30, 110, 90, 230}}, {0x76000000, {90, 90, 90, 230}}}};
    // Each base gets 19 pictures: two caps, a middle, and eight directions in two looks.
    for (const auto& [base, colour] : bases) {
        put(base | 0x100, framed(16, 42, colour));
        // The middle is the one part without a frame, so no dark lines appear between the caps.
        put(base | 0x10000, flat(4, 42, colour));
        put(base | 0x200, framed(16, 42, colour));
        // A direction is a single bit from 1 to 128, which stays clear of the cap numbers 0x100
        // and 0x200. These two directions have tall pictures and the other six wide ones. The
        // second look sets 0x100000 and is the same yellow for every base: direction 4 of base
        // 0x98000000 is 0x98000004, and its second look 0x98100004.
        for (const std::uint32_t bit : {1u, 2u}) {
            put(base | bit, framed(35, 68, colour));
            put(base | bit | 0x100000, framed(35, 68, {250, 200, 40, 240}));
        }
        for (const std::uint32_t bit : {4u, 8u, 16u, 32u, 64u, 128u}) {
            put(base | bit, framed(38, 42, colour));
            put(base | bit | 0x100000, framed(38, 42, {250, 200, 40, 240}));
        }
    }
    put(0x99100200, framed(16, 16, {240, 120, 40, 255}));
    put(0x99000001, framed(14, 14, {60, 200, 240, 255}));
    put(0x99000002, framed(14, 14, {240, 60, 200, 255}));
}

} // namespace

// All changes are made in memory, and ui.package itself is replaced by the single write near the
// end. An exception before that point leaves the file on disk as it was.
void writeOptionsAndDialogs(const SampleInstall& s) {
    const std::filesystem::path uiPackage = s.install / "TSData" / "Res" / "UI" / "ui.package";
    ts2::dbpf::PackageImage image(readWhole(uiPackage));
    // Scripts are stored under type 0. For the areas, panels and dialogs the instance equals the
    // id of the script's root window, so both must change together; the pie menu, row, tile and
    // cell scripts have a root without an id.
    const auto script = [&](std::uint32_t instance, const std::string& text) {
        image.put({0, kScriptGroup, instance, 0}, bytesOf(text));
    };
    // Only the lot's area passes through withLotInterfaceChildren; the neighborhood's goes in as
    // optionsArea built it.
    script(0x49060001, withLotInterfaceChildren(optionsArea(0x49060001, "Lot options"), 0x49060001));
    script(0x49001028, optionsArea(0x49001028, "Neighborhood options"));
    script(0x49001000, lotPanelScript());
    script(0x49060F02, gamePanel());
    script(0x49060F03, graphicsPanel());
    script(0x49060F01, audioPanel());
    script(0x49060F04, songRow());
    script(0x090617B7, pieScript());
    script(0x2D91050A, babyNamesScript());
    script(0x8C159243, pickerScript());
    script(0x8C159244, phoneBookScript());
    script(0x8C159245, phoneTile());
    script(0x8C159280, appearanceScript());
    script(0x8C159283, hairCell());
    script(0xCB980E93, makeupCell());

    const auto put = [&](std::uint32_t instance, const Picture& p) {
        image.put({kPicture, kPictureGroup, instance, 0}, pngBytes(p));
    };
    put(kPanelPicture, framed(24, 24, {214, 222, 240, 240}));
    // The order of the colours is the order of the button states, since strip lays them out from
    // left to right.
    put(kButtonPicture,
        strip(24, 24, {{150, 150, 160, 255}, {170, 190, 240, 255}, {90, 110, 200, 255}, {200, 215, 255, 255}}));
    put(kFieldPicture, framed(16, 16, {252, 252, 255, 255}));
    put(kRadioPicture, radioPicture());
    Picture background{681, 431, {}};
    // Red rises by one every 20 rows, from 200 at the top to 221 in the last row, while the other
    // channels stay constant.
    for (int y = 0; y < 431; ++y)
        for (int x = 0; x < 681; ++x)
            background.rgba.insert(background.rgba.end(), {static_cast<std::uint8_t>(200 + y / 20), 214, 240, 240});
    put(kOptionsBackground, background);
    // Scroll bars of the options lists and of the list dialogs: arrows and track, and a thumb of
    // four frames across.
    for (const auto& [a, b] : {std::pair{0xE9F50525u, 0xE9F50520u}, std::pair{0xA9591035u, 0xA9591040u}}) {
        // A strip of one colour is simply a framed picture, here 14 by 56. The thumb's first frame
        // is fully transparent, so a thumb in that state cannot be seen.
        put(a, strip(14, 56, {{120, 130, 190, 255}}));
        put(b, strip(14, 32, {{0, 0, 0, 0}, {70, 90, 200, 255}, {110, 130, 240, 255}, {40, 50, 150, 255}}));
    }
    put(0xCF091020, strip(56, 10, {{120, 130, 190, 255}}));
    put(0xCF091010, strip(32, 40, {{0, 0, 0, 0}, {70, 90, 200, 255}, {110, 130, 240, 255}, {40, 50, 150, 255}}));
    // The sliders' track (row 0) and thumb (rows 1 to 3), 36 wide.
    {
        // Both pictures have four rows of 12 pixels and start fully transparent. The loops below
        // paint only what should be seen, so the track stays clear in rows 1 to 3 and the thumb in
        // row 0.
        Picture track = flat(36, 48, {0, 0, 0, 0});
        Picture thumb = flat(36, 48, {0, 0, 0, 0});
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 36; ++x) {
                // This is the byte offset of the pixel's red value, at four bytes a pixel and 36
                // pixels a row: x = 0, y = 4 gives 576. Green, blue and alpha follow it.
                const std::size_t at = (static_cast<std::size_t>(y) * 36 + x) * 4;
                const bool line = y >= 4 && y < 8;
                if (line)
                    track.rgba[at] = 90, track.rgba[at + 1] = 100, track.rgba[at + 2] = 160, track.rgba[at + 3] = 255;
                for (int row = 1; row < 4; ++row) {
                    // The same offset, moved down by whole rows of 12 pixels: row 2 at x = 0, y =
                    // 0 starts at 24 * 36 * 4 = 3456. The largest, in row 3, is 6908, so its four
                    // bytes end exactly at the buffer's 6912.
                    const std::size_t t = (static_cast<std::size_t>(12 * row + y) * 36 + x) * 4;
                    const std::uint8_t shade = static_cast<std::uint8_t>(row == 1 ? 60 : row == 2 ? 120 : 20);
                    thumb.rgba[t] = shade, thumb.rgba[t + 1] = shade, thumb.rgba[t + 2] = 220, thumb.rgba[t + 3] = 255;
                }
            }
        put(0xE9F50515, track);
        put(0xE9F50510, thumb);
    }
    put(0xE9F50546,
        strip(30, 20, {{160, 160, 170, 255}, {190, 200, 240, 255}, {110, 120, 200, 255}, {200, 215, 255, 255}}));
    // The phone book's masks and marks, the Change Appearance dialog's masks, swatches and the
    // baby names' two pictures.
    put(0xA9590255, flat(48, 48, {255, 255, 255, 255}));
    put(0xA9590995, flat(64, 64, {255, 255, 255, 255}));
    // Each mark has two frames, the second a darker shade of the first, in a picture 20 by 10.
    put(0xA9590171, strip(10, 10, {{240, 80, 80, 255}, {200, 60, 60, 255}}));
    put(0xA9590166, strip(10, 10, {{240, 160, 80, 255}, {200, 120, 60, 255}}));
    put(0xA9590161, strip(10, 10, {{80, 200, 80, 255}, {60, 160, 60, 255}}));
    put(0xA9590157, strip(10, 10, {{80, 160, 240, 255}, {60, 120, 200, 255}}));
    put(0xCA200870, flat(16, 16, {255, 255, 255, 255}));
    put(0xCF090965, flat(64, 64, {255, 255, 255, 255}));
    put(0xCB002255, flat(40, 40, {255, 255, 255, 255}));
    const std::array<std::pair<std::uint32_t, Colour>, 5> swatches = {{{0xCA2A0015, {30, 20, 10, 255}},
                                                                       {0xCA2A0010, {120, 70, 30, 255}},
                                                                       {0xCA2A0000, {230, 200, 120, 255}},
                                                                       {0xCA2A0005, {180, 50, 30, 255}},
                                                                       {0xCA2A0017, {200, 200, 200, 255}}}};
    for (const auto& [instance, colour] : swatches) put(instance, flat(16, 16, colour));
    // These two are the pictures babyNamesScript puts in one place beside each name field, and the
    // next one is the mark in makeupCell.
    put(0x4E5B0010, framed(30, 30, {120, 160, 240, 255}));
    put(0x4E5B0011, framed(30, 30, {240, 140, 180, 255}));
    put(0x4E5B0012, framed(10, 10, {200, 40, 40, 255}));
    putPiePictures(image);

    // The texts the panels and the pie menu take from the game's lists.
    std::vector<std::string> display(16);
    display[2] = "Off";
    display[4] = "Medium";
    display[15] = "Keep these settings? They go back in";
    image.put({kTextList, 0x7F232750, 0x80, 0}, ts2::str::writeTextList(texts("Display texts", display)));
    // Twenty-five entries make index 24 the last one, the only text filled here.
    std::vector<std::string> pie(25);
    pie[24] = "More...";
    image.put({kTextList, 0x7FA7DC7C, 0xAB, 0}, ts2::str::writeTextList(texts("Pie menu texts", pie)));
    // This has to come after every script call, since building the scripts is what fills the list.
    // Written earlier, it would lack the labels of later scripts, and their references would point
    // past its end.
    image.put({kTextList, kLabelGroup, kLabelList, 0},
              ts2::str::writeTextList(texts("Options labels", buttonLabels())));
    writePackage(uiPackage, image);

    // The global properties the options fall back on.
    const std::string global =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cGZPropertySetString>\r\n"
        "  <AnyBoolean key=\"freeWill\" type=\"0xcba908e1\">true</AnyBoolean>\r\n"
        "  <AnyBoolean key=\"force12HrTime\" type=\"0xcba908e1\">false</AnyBoolean>\r\n"
        "  <AnyBoolean key=\"simInBackground\" type=\"0xcba908e1\">false</AnyBoolean>\r\n"
        "  <AnyUint32 key=\"neighborhoodPropFadeDistance\" type=\"0xeb61e4f7\">50</AnyUint32>\r\n"
        "  <AnyUint32 key=\"lotSkirtSizeIncrease\" type=\"0xeb61e4f7\">20</AnyUint32>\r\n"
        "  <AnyUint32 key=\"MusicVolume\" type=\"0xeb61e4f7\">60</AnyUint32>\r\n"
        "  <AnyUint32 key=\"AudioPerformance\" type=\"0xeb61e4f7\">1</AnyUint32>\r\n"
        "</cGZPropertySetString>\r\n";
    // The same text goes to a folder beside s.install and to s.install itself, so both places give
    // the same values. parent_path only strips the last part, so s.install must not end in a
    // separator, or the first copy would land inside it.
    writeText(s.install.parent_path() / "The Sims 2 UNIVERSITY" / "tsdata" / "Res" / "Config" / "globalProps.xml",
              global);
    writeText(s.install / "TSData" / "Res" / "Config" / "globalProps.xml", global);
}

} // namespace sample
