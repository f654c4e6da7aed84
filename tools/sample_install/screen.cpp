// The screen's sample content: a test script of every window class, key and style with its
// pictures and texts, a tip pop-up, the balloon frame, the drag arrow, the paged grid's scripts,
// the font folder (styles and fonts scrambled as the game keeps them) and the cursor folder.

#include "sample_install.hpp"

#include "formats/text_list.hpp"
#include "platform/atomic_file.hpp"
#include "ui/fonts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace sample {

namespace {

// kPicture and kTextList fill the first field of a resource key and the group constants the
// second. Scripts are stored with 0 in the first field.
constexpr std::uint32_t kPicture = 0x856DDBAC;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kScriptGroup = 0xA99D8A11;
constexpr std::uint32_t kPictureGroup = 0x499DB772;
constexpr std::uint32_t kTextGroup = 0x7FE59FD0;
// Serves twice: as the key under which the text list is stored, and as the upper 16 bits of each
// text reference in the script, with the text's number below, so number 1 gives 4e5b0001. It must
// fit in 16 bits to survive that shift.
constexpr std::uint32_t kScreenTexts = 0x4E5B;

enum : std::uint32_t {
    kFramePicture = 0x4E5A0211,
    kButtonPicture = 0x4E5A0212,
    kPanelPicture = 0x4E5A0213,
    kKeyedPicture = 0x4E5A0214,
    kCheckPicture = 0x4E5A0215,
    kRadioPicture = 0x4E5A0216,
    kStripPicture = 0x4E5A0217,
    kThumbnailPicture = 0x4E5A0218,
    // From here on no script in this file names the picture; these four are only stored under
    // their numbers, while the eight above are also written into screenScript.
    kBarArrows = 0x0DDD0150,
    kBarThumb = 0xCCC30015,
    kBalloonFrame = 0x14416191,
    kDragArrow = 0xFFFF0000,
};

using Shade = std::function<std::array<std::uint8_t, 4>(int x, int y)>;

// Calls `shade` once per pixel, row by row from the top, so pixel (x, y) starts at byte (y * w +
// x) * 4 as red, green, blue, alpha. cursorBytes relies on that layout.
Picture paint(int w, int h, const Shade& shade) {
    Picture p{w, h, {}};
    p.rgba.reserve(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = shade(x, y);
            p.rgba.insert(p.rgba.end(), c.begin(), c.end());
        }
    return p;
}

// Integer blend from a at t = 0 to b at t = span, truncating: mix(70, 35, 29, 30) is 70 - 33 = 37.
// The end value is reached only when t equals span, so callers that want it pass the last index,
// such as 63 for 64 rows. The max keeps a zero span from dividing by zero.
std::uint8_t mix(int a, int b, int t, int span) {
    return static_cast<std::uint8_t>(a + (b - a) * t / std::max(span, 1));
}

// A framed panel of `border` pixels: dark edge, light inner line, soft fill.
Picture framePicture(int size, int border) {
    return paint(size, size, [=](int x, int y) -> std::array<std::uint8_t, 4> {
        // Distance to the nearest side, 0 on the outermost pixels. For size 48 and border 16 the
        // bands are 0-1, 2-7 and 8-15, which leaves a 16 x 16 middle, so the picture cuts into
        // nine equal pieces.
        const int d = std::min({x, y, size - 1 - x, size - 1 - y});
        if (d < 2) return {29, 39, 126, 255};
        if (d < border / 2) return {120, 140, 210, 255};
        if (d < border) return {200, 210, 240, 255};
        return {236, 240, 250, 230};
    });
}

// Four button states side by side: disabled, normal, down, hover.
Picture buttonPicture(int columnWidth, int height) {
    static constexpr std::array<std::array<int, 3>, 4> tops{
        {{150, 150, 150}, {70, 110, 200}, {30, 60, 140}, {100, 150, 240}}};
    return paint(columnWidth * 4, height, [=](int x, int y) -> std::array<std::uint8_t, 4> {
        // The picture is exactly four columns wide, so the index stays within 0 to 3. A different
        // number of states needs both the table and the width changed.
        const auto& c = tops[static_cast<std::size_t>(x / columnWidth)];
        const int cx = x % columnWidth;
        const bool edge = cx < 2 || y < 2 || cx >= columnWidth - 2 || y >= height - 2;
        if (edge) return {20, 30, 70, 255};
        return {mix(c[0], c[0] / 2, y, height), mix(c[1], c[1] / 2, y, height), mix(c[2], c[2] / 2, y, height), 255};
    });
}

// A box per column: `columns` states, every other one checked.
Picture checkPicture(int columns, int side) {
    return paint(columns * side, side, [=](int x, int y) -> std::array<std::uint8_t, 4> {
        const int column = x / side, cx = x % side;
        const bool edge = cx < 2 || y < 2 || cx >= side - 2 || y >= side - 2;
        if (edge) return {20, 30, 70, 255};
        // With eight columns the even ones (0, 2, 4, 6) are checked; with any other count only
        // column 2 is, the place buttonPicture gives to the down state.
        const bool checked = columns == 8 ? column % 2 == 0 : column == 2;
        // A diagonal stroke three pixels wide, kept off the edge: for side 20, cx runs from 5 to
        // 15.
        const bool mark = checked && std::abs(cx - y) < 2 && cx > 4 && cx < side - 4;
        if (mark) return {0, 120, 0, 255};
        // Each column is 12 darker than the one before, from 250 down to 166 in the eighth, so a
        // wrongly chosen state shows even where the check marks agree.
        const std::uint8_t v = static_cast<std::uint8_t>(250 - column * 12);
        return {v, v, v, 255};
    });
}

Picture arrowMask() {
    // A 32 x 32 arrow pointing right; the green byte carries the coverage.
    return paint(32, 32, [](int x, int y) -> std::array<std::uint8_t, 4> {
        const int dy = std::abs(y - 16);
        const bool shaft = x >= 4 && x < 20 && dy <= 3;
        // The head narrows from 25 rows at x = 18 to 3 rows at x = 29, and overlaps the shaft by
        // two columns so that no gap opens between them.
        const bool head = x >= 18 && x < 30 && dy <= 30 - x;
        const std::uint8_t v = shaft || head ? 255 : 0;
        return {v, v, v, v};
    });
}

// A CHILDREN block holds the children of the window just before it, and their areas are offsets
// from that window: the 200 x 80 text field has its bar at (184,0,200,80), flush right. Window
// 0x107 sticks out of panel 0x106 by 48 pixels on the right and 24 below, which exercises the
// clipping. The last two windows try awkward spellings: a numeric clsid at the end of the line and
// an unquoted caption with an equals sign in it.
std::string screenScript() {
    // Arguments are picked by position, so a new one belongs at the end of the list. A doubled
    // brace prints one brace: {{{0:08x},{1:08x}}} becomes {499db772,4e5a0213}. The tiptext of
    // button 0x10B ends in a literal 4E5A0300, which must stay equal to the number tipPopupScript
    // is stored under.
    return fmt::format(
        "# The screen test: every window class, key and style.\n"
        "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0x100 area=(0,0,480,320) winflag_visible=yes paint=yes "
        "image={{{0:08x},{1:08x}}}>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0x101 area=(16,16,176,96) winflag_visible=yes edgeimage=yes "
        "image={{{0:08x},{2:08x}}}>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText id=0x102 area=(24,24,168,44) winflag_visible=yes "
        "captionres={{{3:08x},{4:08x}}} font=0x4a809919 forecolor=(20,30,90) align=lefttop>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText id=0x10C area=(24,48,168,90) winflag_visible=yes wrapped=yes "
        "caption=\"Nine pieces frame this text, which wraps.\" font=Small forecolor=(40,40,40) align=center>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x103 area=(200,16,300,46) winflag_visible=yes showcaption=yes "
        "image={{{0:08x},{5:08x}}} captionres={{{3:08x},{6:08x}}} font=0x4a809916 colorfontnormal=(255,255,255) "
        "colorfonthilited=(255,240,120) align=centercenter tips=yes tipres={{{3:08x},{7:08x}}} btnclicksnd=(1,2,3)>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x10B area=(316,16,464,46) winflag_visible=yes showcaption=yes "
        "image={{{0:08x},{5:08x}}} caption=ignored font=0x4a809916 tips=yes "
        "tiptext=\"Pop-up|A tip pop-up built from its own script.|Said once more below.|0|0|4E5A0300\">\n"
        "<LEGACY clsid=GZWinTextEdit iid=IGZWinTextEdit id=0x104 area=(16,112,216,192) winflag_visible=yes "
        "wrapped=yes gutters=(4,4) font=Default colorfontnormal=(10,10,10) highlightcolor=(120,160,255) "
        "colorfonthilited=(255,255,255) caretcolor=(200,0,0) "
        "initvalue=\"Type here. This field wraps its words, keeps its own lines and scrolls when they pass "
        "its height, with the bar on its right. Its first word is selected and the caret stands after it, as in "
        "a field that has the focus. More words follow so that the lines pass the field's height.\">\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinScrollbar iid=IGZWinScrollbar id=0x105 area=(184,0,200,80) winflag_visible=yes>\n"
        "</CHILDREN>\n"
        "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0x106 area=(232,64,464,200) winflag_visible=yes paint=yes "
        "winflag_pbuff=yes image={{{0:08x},{8:08x}}}>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinFlatRect iid=IGZWinFlatRect id=0x107 area=(160,80,280,160) winflag_visible=yes "
        "edgeimage=yes image={{{0:08x},{2:08x}}}>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0x108 area=(16,16,48,48) winflag_visible=yes "
        "winflag_pbufftrans=yes image={{{0:08x},{9:08x}}}>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0x109 area=(64,16,128,48) winflag_visible=yes "
        "imagerect=(0,0,64,32) image={{{0:08x},{10:08x}}}>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText id=0x10A area=(16,56,216,128) winflag_visible=yes wrapped=yes "
        "caption=\"A Type 1 face from a scrambled font file, inside a clipping panel.\" font=UrwText "
        "forecolor=(250,250,250) align=center>\n"
        "</CHILDREN>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x10D area=(232,216,252,236) winflag_visible=yes style=checkbox "
        "image={{{0:08x},{11:08x}}}>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x10E area=(264,216,284,236) winflag_visible=yes style=radiocheck "
        "image={{{0:08x},{12:08x}}}>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x10F area=(296,216,376,246) winflag_visible=yes style=toggle "
        "autosize=yes image={{{0:08x},{5:08x}}}>\n"
        "<LEGACY clsid=GZWinFlatRect iid=IGZWinFlatRect id=0x110 area=(16,208,216,304) winflag_visible=yes "
        "caption=\"A flat rectangle's caption, right and bottom.\" font=Default align=rightbottom>\n"
        "<LEGACY iid=IGZWinGen id=0x111 area=(400,216,464,304) winflag_visible=yes "
        "winflag_container=yes winflag_mousetrans=yes clsid=0x49495e7f>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText id=0x112 area=(0,0,10,10) caption=kSpeed=12>\n"
        "</CHILDREN>\n",
        kPictureGroup, kPanelPicture, kFramePicture, kTextGroup, (kScreenTexts << 16) | 1, kButtonPicture,
        (kScreenTexts << 16) | 2, (kScreenTexts << 16) | 3, kStripPicture, kKeyedPicture, kThumbnailPicture,
        kCheckPicture, kRadioPicture);
}

// The fonts named here, HoverTipTitle and 0xa85f1a83, are defined in the FontStyle.ini that
// writeScreenContent writes. The caption of window 0xAAAA starts with the id of the button in
// screenScript whose tip names this script.
std::string tipPopupScript() {
    return "<LEGACY clsid=GZWinGen iid=IGZWinGen area=(0,0,240,84) winflag_visible=yes>\n"
           "<CHILDREN>\n"
           "<LEGACY clsid=GZWinText iid=IGZWinText id=161 area=(8,4,232,20) winflag_visible=yes font=HoverTipTitle>\n"
           "<LEGACY clsid=GZWinText iid=IGZWinText id=162 area=(8,24,232,40) winflag_visible=yes wrapped=yes "
           "font=0xa85f1a83>\n"
           "<LEGACY clsid=GZWinText iid=IGZWinText id=163 area=(8,44,232,60) font=0xa85f1a83>\n"
           "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0xAAAA area=(0,64,10,74) caption=\"0x10B: the pop-up's button\">\n"
           "</CHILDREN>\n";
}

std::string gridScript() {
    // Builds one 60-pixel-high row and closes its own CHILDREN block. Both rows reuse the ids
    // 4100, 4101, 4102 and 10, so these are unique only within a row and have to be looked up from
    // the row's window.
    const auto row = [](std::uint32_t id, int top) {
        return fmt::format(
            "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0x{:X} area=(8,{},292,{}) winflag_visible=yes>\n<CHILDREN>\n"
            "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=4100 area=(0,10,16,50) winflag_visible=yes>\n"
            "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=4101 area=(268,10,284,50) winflag_visible=yes>\n"
            "<LEGACY clsid=GZWinGen iid=IGZWinGen id=4102 area=(20,5,68,53) winflag_visible=yes>\n"
            "<LEGACY clsid=GZWinGen iid=IGZWinGen id=10 area=(0,0,284,60) winflag_visible=yes>\n"
            "</CHILDREN>\n",
            id, top, top + 60);
    };
    // The two backgrounds have the same colour in two notations: hexadecimal 28, 3C, 5A is 40, 60,
    // 90. The rows cover 24-84 and 90-150, so the second ends level with the 150-high background,
    // and the lower panel starts at 160.
    return "<LEGACY clsid=GZWinGen iid=IGZWinGen area=(0,0,300,220) winflag_visible=yes>\n<CHILDREN>\n"
           "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xA1000 area=(0,0,300,220) winflag_visible=yes "
           "transparentbkg=no fillcolor=(40,60,90)>\n"
           "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xA2000 area=(0,0,300,150) winflag_visible=yes "
           "transparentbkg=no fillcolor={28,3C,5A}>\n"
           "<LEGACY clsid=GZWinText iid=IGZWinText id=0xA3000 area=(8,4,292,20) winflag_visible=yes>\n" +
           row(0xA4000, 24) + row(0xA5000, 90) +
           "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0xA6000 area=(0,160,300,220) winflag_visible=yes>\n<CHILDREN>\n"
           "<LEGACY clsid=GZWinText iid=IGZWinText id=0xA6001 area=(8,4,200,24) winflag_visible=yes>\n"
           "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0xA6002 area=(210,30,250,54) winflag_visible=yes>\n"
           "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0xA6003 area=(254,30,294,54) winflag_visible=yes>\n"
           "</CHILDREN>\n</CHILDREN>\n";
}

// The 48 x 48 area equals that of window 4102 in each grid row, (20,5,68,53).
std::string gridButtonScript() {
    return "<LEGACY clsid=GZWinGen iid=IGZWinGen area=(0,0,48,48) winflag_visible=yes>\n<CHILDREN>\n"
           "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=1 area=(0,0,48,48) winflag_visible=yes style=checkbox>\n"
           "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=2 area=(4,4,44,44) winflag_visible=yes>\n"
           "<LEGACY clsid=GZWinGen iid=IGZWinGen id=3 area=(0,0,48,48) winflag_visible=yes>\n"
           "</CHILDREN>\n";
}

std::vector<std::byte> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Without this check an unopened file would read as zero bytes and pass for an empty one.
    if (!in) throw std::runtime_error("sample screen: can't read " + path.string());
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    // The step through unsigned char keeps bytes from 0x80 up at their value where char is signed.
    std::transform(bytes.begin(), bytes.end(), out.begin(),
                   [](char c) { return std::byte(static_cast<unsigned char>(c)); });
    return out;
}

// A font file as the game keeps it: "MXFN", five header bytes, then the font scrambled.
std::vector<std::byte> scrambledFont(const std::filesystem::path& font) {
    std::vector<std::byte> out = bytesOf("MXFN");
    out.insert(out.end(), {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}});
    // Every font byte is combined with the same one-byte key, and the nine header bytes stay
    // plain. Applying the same XOR from offset 9 on gives the font back.
    for (const std::byte b : readWhole(font)) out.push_back(b ^ std::byte{ts2::ui::kMxfKey});
    return out;
}

// Writes the low byte first whatever the host's byte order, so 0x1234 becomes 34 12. Bits above
// the lower 16 are dropped.
void u16(std::vector<std::byte>& out, std::uint32_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte((v >> 8) & 0xFF));
}
void u32(std::vector<std::byte>& out, std::uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
}

// A 32-bit cursor file of one picture with its hot spot (rows stored bottom up, then the mask).
std::vector<std::byte> cursorBytes(const Picture& p, int hotX, int hotY) {
    // The picture block is built before the file header because the header states its size. For 32
    // x 32 it is 40 + 4096 + 128 = 4264 bytes.
    std::vector<std::byte> image;
    u32(image, 40);
    u32(image, static_cast<std::uint32_t>(p.width));
    // The format counts the colour rows and the mask rows together, hence twice the picture's
    // height.
    u32(image, static_cast<std::uint32_t>(p.height * 2));
    u16(image, 1);
    u16(image, 32);
    // Six zero fields bring the bitmap header to the 40 bytes it declares: 4 + 4 + 4 + 2 + 2 + 24.
    for (int i = 0; i < 6; ++i) u32(image, 0);
    for (int y = p.height - 1; y >= 0; --y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* c = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            // Bitmaps store blue first, so red and blue change places; alpha stays last.
            image.insert(image.end(), {std::byte{c[2]}, std::byte{c[1]}, std::byte{c[0]}, std::byte{c[3]}});
        }
    // Mask rows have one bit per pixel, padded to four bytes: width 32 takes 4 bytes, width 33
    // takes 8. The bits are all zero, which leaves transparency to the alpha bytes.
    const int maskRow = (p.width + 31) / 32 * 4;
    image.insert(image.end(), static_cast<std::size_t>(maskRow) * p.height, std::byte{0});
    std::vector<std::byte> out;
    u16(out, 0);
    // Type 2 marks a cursor; an icon would have 1 here.
    u16(out, 2);
    u16(out, 1);
    // Width and height get one byte each, so 256 is stored as 0, which the format reads as 256.
    out.insert(out.end(), {std::byte(p.width & 0xFF), std::byte(p.height & 0xFF), std::byte{0}, std::byte{0}});
    // In a cursor these two fields hold the hot spot, where an icon has its planes and bit depth.
    u16(out, static_cast<std::uint32_t>(hotX));
    u16(out, static_cast<std::uint32_t>(hotY));
    u32(out, static_cast<std::uint32_t>(image.size()));
    // Offset of the picture block: the 6-byte file header plus one 16-byte entry.
    u32(out, 22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// Appends the id, the data size and the data. `id` must have four characters, since readers expect
// the size right after them.
void chunk(std::vector<std::byte>& out, std::string_view id, const std::vector<std::byte>& data) {
    const auto idBytes = bytesOf(id);
    out.insert(out.end(), idBytes.begin(), idBytes.end());
    u32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The padding byte keeps the next chunk on an even offset and isn't counted in this chunk's
    // size, though it does count in the size of an enclosing chunk.
    if (data.size() % 2) out.push_back(std::byte{0});
}

// An animated cursor: its frames in order, each shown for its number of sixtieths of a second.
std::vector<std::byte> animatedCursorBytes(const std::vector<Picture>& frames,
                                           const std::vector<std::uint32_t>& rates) {
    // The nine values make up the 36 bytes that the first one declares. No sequence chunk is
    // written, so steps map straight to frames, and `rates` needs one entry per frame.
    std::vector<std::byte> anih;
    for (const std::uint32_t v : {36u, static_cast<std::uint32_t>(frames.size()),
                                  static_cast<std::uint32_t>(rates.size()), 32u, 32u, 32u, 1u, 6u, 1u})
        u32(anih, v);
    std::vector<std::byte> rate;
    for (const std::uint32_t r : rates) u32(rate, r);
    // LIST and RIFF chunks start their data with a four-letter type, here "fram" and "ACON".
    // Chunks are built from the inside out because each size must be known before its chunk is
    // written.
    std::vector<std::byte> list = bytesOf("fram");
    for (const Picture& f : frames) chunk(list, "icon", cursorBytes(f, 16, 16));
    std::vector<std::byte> body = bytesOf("ACON");
    chunk(body, "anih", anih);
    chunk(body, "rate", rate);
    chunk(body, "LIST", list);
    std::vector<std::byte> out;
    chunk(out, "RIFF", body);
    return out;
}

Picture hourglass(bool flipped) {
    return paint(32, 32, [flipped](int x, int y) -> std::array<std::uint8_t, 4> {
        const int dy = std::abs(y - 16);
        // Two triangles that meet at the centre, over rows 4 to 28. The sand fills rows 4-11, or
        // 21-28 when flipped.
        const bool glass = std::abs(x - 16) <= dy && dy <= 12;
        const bool sand = glass && (flipped ? y > 20 : y < 12);
        if (sand) return {220, 180, 60, 255};
        if (glass) return {250, 250, 250, 255};
        // One pixel wider than the glass on each side. This test also covers the glass itself, so
        // it has to come after the two above.
        if (std::abs(x - 16) <= dy + 1 && dy <= 13) return {0, 0, 0, 255};
        return {0, 0, 0, 0};
    });
}

} // namespace

void writeScreenContent(const SampleInstall& s) {
    const std::filesystem::path res = s.install / "TSData" / "Res";
    const std::filesystem::path uiPackage = res / "UI" / "ui.package";
    // Starts from the package already on disk, so ui.package must exist before this function runs.
    // The puts below change only this copy in memory until writePackage stores it.
    ts2::dbpf::PackageImage image(readWhole(uiPackage));

    image.put({0, kScriptGroup, 0x4E5A0200, 0}, bytesOf(screenScript()));
    image.put({0, kScriptGroup, 0x4E5A0300, 0}, bytesOf(tipPopupScript()));
    image.put({0, kScriptGroup, 0x3C605F85, 0}, bytesOf(gridScript()));
    image.put({0, kScriptGroup, 0x3C605F86, 0}, bytesOf(gridButtonScript()));

    const auto put = [&](std::uint32_t instance, const Picture& p) {
        image.put({kPicture, kPictureGroup, instance, 0}, pngBytes(p));
    };
    put(kFramePicture, framePicture(48, 16));
    put(kButtonPicture, buttonPicture(40, 30));
    // Red and green change down the picture and blue across it, so a flipped or turned panel can
    // be told by its colours.
    put(kPanelPicture, paint(64, 64, [](int x, int y) -> std::array<std::uint8_t, 4> {
            return {mix(230, 180, y, 63), mix(236, 196, y, 63), mix(244, 220, x, 63), 255};
        }));
    put(kStripPicture, paint(32, 32, [](int x, int y) -> std::array<std::uint8_t, 4> {
            // Squares of 8 pixels repeat every 16, so the 32-pixel picture joins without a seam
            // when tiled.
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            return dark ? std::array<std::uint8_t, 4>{60, 80, 120, 255}
                        : std::array<std::uint8_t, 4>{80, 104, 150, 255};
        }));
    put(kKeyedPicture, paint(32, 32, [](int x, int y) -> std::array<std::uint8_t, 4> {
            const int dx = x - 16, dy = y - 16;
            // Both the disc and its surround are opaque; only the colour tells them apart, so the
            // cut-out depends on keying and not on alpha.
            if (dx * dx + dy * dy < 14 * 14) return {240, 200, 40, 255};
            return {255, 0, 255, 255}; // magenta, keyed out
        }));
    put(kThumbnailPicture, paint(128, 64, [](int x, int y) -> std::array<std::uint8_t, 4> {
            // The script shows only the top left 64 x 32 of this picture. There red runs from 250
            // to 171; if it reached 90, the whole picture would have been squeezed in.
            return {mix(250, 90, x, 127), mix(120, 200, y, 63), 90, 255};
        }));
    put(kCheckPicture, checkPicture(4, 20));
    put(kRadioPicture, checkPicture(8, 20));
    put(kBarArrows, paint(16, 64, [](int x, int y) -> std::array<std::uint8_t, 4> {
            // Four 16-pixel cells stacked: an up arrow in the first, a down arrow in the last and
            // plain ones between. The up arrow is one pixel wide at y = 0 and 15 wide at y = 15.
            const bool arrow = (y < 16 && std::abs(x - 8) <= y / 2) || (y >= 48 && std::abs(x - 8) <= (63 - y) / 2);
            if (arrow) return {20, 30, 70, 255};
            return {200, 206, 220, 255};
        }));
    put(kBarThumb, paint(64, 32, [](int x, int y) -> std::array<std::uint8_t, 4> {
            const int frame = x / 16;
            const bool edge = x % 16 < 2 || x % 16 >= 14 || y < 2 || y >= 30;
            if (edge) return {20, 30, 70, 255};
            // The four 16-pixel columns brighten in steps of 30, from 120 to 210, so the one in
            // use can be recognised.
            const std::uint8_t v = static_cast<std::uint8_t>(120 + frame * 30);
            return {v, v, 255, 255};
        }));
    put(kBalloonFrame, paint(80, 80, [](int x, int y) -> std::array<std::uint8_t, 4> {
            const int cx = x % 16, cy = y % 16;
            // A 5 x 5 grid of 16-pixel cells: the first four columns and rows form the body, with
            // its line only on the outside, and the fifth column and row hold the tails.
            const int col = x / 16, row = y / 16;
            if (col == 4 || row == 4) { // the tails
                // A tail spans two cells, the odd one carrying on 16 pixels further: its
                // half-width grows from 0 at the start of an even cell to 31 / 4 = 7 at the end of
                // the odd one. The corner cell has room for the first half only.
                const bool tail = col == 4 ? std::abs(cx - 8) <= (cy + (row % 2) * 16) / 4
                                           : std::abs(cy - 8) <= (cx + (col % 2) * 16) / 4;
                return tail ? std::array<std::uint8_t, 4>{255, 255, 240, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
            }
            const bool edge =
                (col == 0 && cx < 2) || (row == 0 && cy < 2) || (col == 3 && cx >= 14) || (row == 3 && cy >= 14);
            return edge ? std::array<std::uint8_t, 4>{40, 40, 40, 255}
                        : std::array<std::uint8_t, 4>{255, 255, 240, 255};
        }));
    put(kDragArrow, arrowMask());

    ts2::str::TextList texts;
    texts.name = "Screen test";
    texts.format = ts2::str::kFormatLanguages;
    // Order matters, as the script refers to these texts by number. The third has a title and a
    // body split by a bar, like the tiptext written directly in screenScript.
    texts.entries = {{1, "Orvane screen test", ""},
                     {1, "Press me", ""},
                     {1, "Press me|Presses the sample button. Its tip wraps when it grows long enough to need it.", ""},
                     {1, "Choose a look", ""}};
    image.put({kTextList, kTextGroup, kScreenTexts, 0}, ts2::str::writeTextList(texts));
    // Replaces the package read above, so every put has to come before this line.
    writePackage(uiPackage, image);

    const std::filesystem::path fonts = res / "UI" / "Fonts";
    std::filesystem::create_directories(fonts);
    // The scripts choose a style by its name (Small, UrwText) or by the number at its end
    // (0x4a809919 is Headline). Renaming or renumbering one here means changing the scripts too.
    ts2::platform::writeFileAtomically(fonts / "FontStyle.ini",
                                       bytesOf("; The screen test's font styles\r\n"
                                               "[Font Styles]\r\n"
                                               "Default = \"DejaVu Sans\", 12\r\n"
                                               "HoverTipTitle = \"DejaVu Sans\", 12, bold\r\n"
                                               "TipText = \"DejaVu Sans\", 11, , 0xa85f1a83\r\n"
                                               "ButtonText = \"DejaVu Sans\", 12, , 0x4a809916\r\n"
                                               "Headline = \"DejaVu Sans\", 15, bold, 0x4a809919\r\n"
                                               "Small = \"DejaVu Sans\", 10, linespacing=1, 0x8d2a495c\r\n"
                                               "UrwText = \"Nimbus Sans\", 14\r\n"
                                               "Console = \"DejaVu Sans\", 10, private | charspacing=1\r\n"));
    // The fonts come from the host's own font folders. If one can't be read, readWhole throws, by
    // which time ui.package is already written but no cursor is.
    ts2::platform::writeFileAtomically(fonts / "sans.mxf",
                                       scrambledFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ts2::platform::writeFileAtomically(fonts / "urw.mxf",
                                       scrambledFont("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"));

    const std::filesystem::path cursors = res / "UI" / "Cursors";
    std::filesystem::create_directories(cursors);
    Picture arrow = paint(32, 32, [](int x, int y) -> std::array<std::uint8_t, 4> {
        // The shape widens by one pixel every two rows, from 2 at the top to 13 in row 23. Its tip
        // lies at (0, 0), which is why the hot spot below is 0, 0.
        const bool inside = x <= y / 2 + 1 && y < 24;
        const bool edge = inside && (x == 0 || x >= y / 2 || y == 23);
        if (edge) return {0, 0, 0, 255};
        if (inside) return {255, 255, 255, 255};
        return {0, 0, 0, 0};
    });
    ts2::platform::writeFileAtomically(cursors / "arrow.cur", cursorBytes(arrow, 0, 0));
    // The rates cover a zero duration for the first frame and 3 sixtieths, 50 ms, for the second.
    ts2::platform::writeFileAtomically(cursors / "hourglass_8.ani",
                                       animatedCursorBytes({hourglass(false), hourglass(true)}, {0, 3}));
    // Damaged on purpose: the header promises 16 bytes and only 11 follow. The explicit length 19
    // is needed because the text contains zero bytes, and the literal is split because \x00 would
    // otherwise take the A and C of ACON as further hex digits.
    ts2::platform::writeFileAtomically(cursors / "liveperson_8.ani", bytesOf(std::string_view("RIFF\x10\x00\x00\x00"
                                                                                              "ACONdamaged",
                                                                                              19)));
}

} // namespace sample
