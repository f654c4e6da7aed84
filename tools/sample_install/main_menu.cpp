// The game's main menu as the sample install has it: the menu with its backdrop, animated strip,
// tile row, page buttons and corner pictures; the neighborhood tile; the neighborhood card; the
// saving window; the camera drag indicator; the message box's pictures and texts; and a
// two-frame movie for the sample neighborhood's tile.

#include "sample_install.hpp"

#include "formats/text_list.hpp"
#include "platform/atomic_file.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sample {

namespace {

constexpr std::uint32_t kPicture = 0x856DDBAC;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kScriptGroup = 0xA99D8A11;
// Each window script prints this group into its image attributes, and writeMainMenu stores the
// pictures under it, so the two sides agree as long as both use this constant.
constexpr std::uint32_t kPictureGroup = 0x499DB772;

// Calls shade for each pixel, row by row from the top, and appends its four RGBA bytes. shade is a
// plain function pointer, so only lambdas without captures can be passed; the width and height are
// handed over for that reason.
Picture fill(int w, int h, std::array<std::uint8_t, 4> (*shade)(int, int, int, int)) {
    Picture p{w, h, {}};
    // The cast comes first so that the product is computed in size_t and not in int.
    p.rgba.reserve(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = shade(x, y, w, h);
            p.rgba.insert(p.rgba.end(), c.begin(), c.end());
        }
    return p;
}

// The strip's lettering: "ORVANE" in letters of 5 x 7 cells, each cell 3 pixels square, centred
// in a 300 x 60 frame.
constexpr std::array<std::array<const char*, 7>, 6> kStripLetters{{
    {"01110", "10001", "10001", "10001", "10001", "10001", "01110"},
    {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},
    {"10001", "10001", "10001", "10001", "10001", "01010", "00100"},
    {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},
    {"10001", "11001", "10101", "10011", "10001", "10001", "10001"},
    {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},
}};

// Finds the letter, then the cell within it, for one pixel of a single frame. A letter takes 8
// cells, 5 drawn and 3 empty, which is 24 pixels. The six letters span 135 pixels without the last
// gap, so left is 82, and the rows run from 20 to 40. Pixel (106, 20) is letter 1, column 0, row
// 0, which is set.
bool stripLettering(int x, int y) {
    constexpr int cell = 3, pitch = 8 * cell, left = (300 - 6 * pitch + 3 * cell) / 2, top = 20;
    // Must come before the divisions: they round toward zero, so x = 81 would otherwise count as
    // column 0 of the first letter.
    if (x < left || y < top || y >= top + 7 * cell) return false;
    const int letter = (x - left) / pitch, column = (x - left) % pitch / cell;
    // Columns 5 to 7 are the gap after a letter, and a letter index of 6 or more lies to the right
    // of the word. Both would read outside the table.
    if (letter >= 6 || column >= 5) return false;
    return kStripLetters[static_cast<std::size_t>(letter)][static_cast<std::size_t>((y - top) / cell)][column] == '1';
}

// Goes in a straight line from a at t = 0 to b at t = span - 1, rounding toward a. With 170, 110
// and a span of 34, t = 16 gives 170 - 29 = 141. The max avoids a division by zero for a span of
// 1. t has to stay within the span for the result to fit a byte.
std::uint8_t ramp(int a, int b, int t, int span) {
    return static_cast<std::uint8_t>(a + (b - a) * t / std::max(span - 1, 1));
}

// Doubled braces come out as single ones, and {0:08x} becomes the picture group as eight hex
// digits. The strip's window is 300 x 60, the size of one frame of the 600 x 60 picture. The
// container windows carry settings as captions of the form name=value. The upper half of
// captionres 00a00001 matches text list 0xA0, which holds the Quit caption.
std::string mainMenuScript() {
    return fmt::format(
        "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0x1000 area=(0,0,800,600) winflag_visible=yes>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0x0DA36C7D area=(0,0,800,600) image={{{0:08x},cf092010}}>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xABC area=(250,40,550,100) winflag_visible=yes "
        "image={{{0:08x},cf092011}}>\n"
        "<CHILDREN>\n"
        "<LEGACY iid=IGZWinGen id=0x8D9DF6D4 area=(0,0,10,10) winflag_container=yes winflag_mousetrans=yes "
        "clsid=0x49495e7f>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText area=(0,0,10,10) caption=kType=kPixelStrip>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText area=(0,0,10,10) caption=kFrameRate=2>\n"
        "</CHILDREN>\n"
        "</CHILDREN>\n"
        "<LEGACY clsid=GZWinGen iid=IGZWinGen id=0x1006 area=(60,160,740,400) winflag_visible=yes>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x1004 area=(20,250,50,290) winflag_visible=yes "
        "image={{{0:08x},a9500630}}>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x1005 area=(750,250,780,290) winflag_visible=yes "
        "image={{{0:08x},a9500630}}>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=165 area=(620,540,720,580) winflag_visible=yes showcaption=yes "
        "captionres={{7fa7dc7c,00a00001}} font=0x4a809919 colorfontnormal=(5,6,113) align=center "
        "image={{{0:08x},a9500630}}>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xE1 area=(0,0,64,64) winflag_visible=yes "
        "image={{{0:08x},e9000005}}>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xE3 area=(736,536,800,600) winflag_visible=yes "
        "image={{{0:08x},e9000005}}>\n"
        "<LEGACY iid=IGZWinGen id=0x4DC1DCE2 area=(0,0,10,10) winflag_container=yes winflag_mousetrans=yes "
        "clsid=0x49495e7f>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText area=(0,0,10,10) caption=kUpperLeft=E9000005;E9000006>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText area=(0,0,10,10) caption=kLowerRight=E9000007>\n"
        "</CHILDREN>\n"
        "</CHILDREN>\n",
        kPictureGroup);
}

// The tile's background is the same box picture, 0xA9500615, that the card and the saving window
// use. Window 0xA1 names no image here.
std::string tileScript() {
    return fmt::format(
        "<LEGACY clsid=GZWinGen iid=IGZWinGen area=(0,0,200,220) winflag_visible=yes paint=yes edgeimage=yes "
        "image={{{0:08x},a9500615}}>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xA1 area=(36,16,164,80) winflag_visible=yes>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=162 area=(20,8,180,150) winflag_visible=yes>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0xA2 area=(170,190,190,210) winflag_visible=yes tips=yes>\n"
        "<LEGACY clsid=GZWinTextEdit iid=IGZWinTextEdit id=0xA5 area=(20,160,180,184) winflag_visible=yes "
        "font=Default colorfontnormal=(5,6,113)>\n"
        "</CHILDREN>\n",
        kPictureGroup);
}

// The four pack buttons are formatted on their own and inserted as {1}. fmt does not scan inserted
// text again, so nothing in it needs doubled braces.
std::string cardScript() {
    std::string packs;
    // The last hex digit of the id sets the place: 0x2007 starts at x = 20 + 7 * 30 = 230, and
    // 0x2010, whose digit is 0, starts at 20. Each button is 26 pixels wide with 4 pixels between
    // neighbours, so two ids with the same last digit would overlap.
    for (const std::uint32_t id : {0x2007u, 0x2008u, 0x2009u, 0x2010u})
        packs += fmt::format("<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=0x{:X} area=({},260,{},290) winflag_visible=yes "
                             "tips=yes tiptext=\"%s\">\n",
                             id, 20 + (id & 0xF) * 30, 46 + (id & 0xF) * 30);
    return fmt::format(
        "<LEGACY clsid=GZWinGen iid=IGZWinGen area=(0,0,420,340) winflag_visible=yes paint=yes edgeimage=yes "
        "image={{{0:08x},a9500615}}>\n"
        "<CHILDREN>\n"
        "<LEGACY clsid=GZWinBMP iid=IGZWinBMP id=0x2001 area=(20,20,148,84) winflag_visible=yes>\n"
        "<LEGACY clsid=GZWinText iid=IGZWinText id=0x2003 area=(160,20,400,44) winflag_visible=yes font=0x4a809916>\n"
        "<LEGACY clsid=GZWinTextEdit iid=IGZWinTextEdit id=0x2002 area=(160,50,400,240) winflag_visible=yes "
        "wrapped=yes font=Default colorfontnormal=(5,6,113)>\n{1}"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=178 area=(220,296,300,326) winflag_visible=yes showcaption=yes "
        "captionres={{7fa7dc7c,008e0001}} font=0x4a809919 colorfontnormal=(5,6,113) align=center "
        "image={{{0:08x},a9500630}}>\n"
        "<LEGACY clsid=GZWinBtn iid=IGZWinBtn id=179 area=(310,296,400,326) winflag_visible=yes showcaption=yes "
        "captionres={{7fa7dc7c,008e0002}} font=0x4a809919 colorfontnormal=(5,6,113) align=center "
        "image={{{0:08x},a9500630}}>\n"
        "</CHILDREN>\n",
        kPictureGroup, packs);
}

// The caption is written into the script itself, so this window needs no entry in the text lists.
std::string savingScript() {
    return fmt::format("<LEGACY clsid=GZWinGen iid=IGZWinGen area=(0,0,240,80) winflag_visible=yes paint=yes "
                       "edgeimage=yes image={{{0:08x},a9500615}}>\n"
                       "<CHILDREN>\n"
                       "<LEGACY clsid=GZWinText iid=IGZWinText area=(20,24,220,56) winflag_visible=yes "
                       "caption=\"Saving...\" font=0x4a809916 forecolor=(5,6,113) align=center>\n"
                       "</CHILDREN>\n",
                       kPictureGroup);
}

// The bitmap is the root window, with no children. It reuses the round picture 0xE9000007 in a 32
// x 32 area, though that picture is 64 x 64.
std::string dragIndicatorScript() {
    return fmt::format("<LEGACY clsid=GZWinBMP iid=IGZWinBMP area=(0,0,32,32) winflag_visible=yes "
                       "image={{{0:08x},e9000007}}>\n",
                       kPictureGroup);
}

// A Reia movie of two frames, 64 x 32: the first paints both blocks, the second changes the right one.
std::vector<std::byte> twoFrameMovie() {
    // Builds a RIFF file in memory: the form header, a head chunk, then one frme chunk per frame.
    // The result is 160 bytes: 12 for the form header, 32 for head, 74 for the first frame and 42
    // for the second.
    std::vector<std::byte> out;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(std::byte(t[i]));
    };
    // Appends one 32 x 32 block as 33 bytes: a 1 to say that the block has data, then eight runs
    // of a count byte and three colour bytes in blue, green, red order.
    const auto block = [](std::vector<std::byte>& frame, std::array<std::uint8_t, 3> bgr) {
        frame.push_back(std::byte{1});
        // 1024 pixels as 8 runs of 128 (257 - 129) of one colour difference.
        for (int i = 0; i < 8; ++i) {
            frame.push_back(std::byte{129});
            for (const auto c : bgr) frame.push_back(std::byte{c});
        }
    };
    std::vector<std::byte> first, second;
    block(first, {150, 110, 60});
    block(first, {60, 160, 90});
    // A single 0 stands for the left block and means it has no data, so it keeps what the first
    // frame painted. Blocks come left to right, so this byte must precede the right block.
    second.push_back(std::byte{0});
    block(second, {40, 40, 40});
    tag("RIFF");
    // Holds the place of the RIFF size, which is known only after the frames are appended.
    u32(0);
    tag("Reia");
    tag("head");
    // The length of the six words that follow, starting with a zero and the 64 x 32 picture size.
    // It must change if a word is added or removed.
    u32(24);
    u32(0);
    u32(64);
    u32(32);
    u32(2);
    u32(1);
    u32(0);
    for (const auto* frame : {&first, &second}) {
        tag("frme");
        u32(static_cast<std::uint32_t>(frame->size()));
        out.insert(out.end(), frame->begin(), frame->end());
        // RIFF chunks start on even offsets, and the padding byte is not counted in the chunk's
        // size. The present frames have 66 and 34 bytes, so neither needs it.
        if (frame->size() & 1) out.push_back(std::byte{0});
    }
    // RIFF leaves its own tag and size word out of the count, so 160 bytes give 152. The value
    // overwrites bytes 4 to 7, low byte first.
    const auto size = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = std::byte((size >> (8 * i)) & 0xFF);
    return out;
}

// Throws if the file can't be opened, so that a missing package stops the run and is not mistaken
// for an empty one.
std::vector<std::byte> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("sample main menu: can't read " + path.string());
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(bytes[i]));
    return out;
}

// Keeps the order of the lines and gives each the same number, 1, and an empty last field. Blank
// lines become entries too, so callers can use them to hold positions.
ts2::str::TextList texts(const char* name, std::initializer_list<const char*> lines) {
    ts2::str::TextList list;
    list.name = name;
    list.format = ts2::str::kFormatLanguages;
    for (const char* line : lines) list.entries.push_back({1, line, ""});
    return list;
}

} // namespace

// Loads the UI package, adds the menu's scripts, pictures and texts to it, and writes it back, so
// entries put there by earlier writers are carried over. The instance numbers have to match those
// the scripts name in image and captionres.
void writeMainMenu(const SampleInstall& s) {
    const std::filesystem::path uiPackage = s.install / "TSData" / "Res" / "UI" / "ui.package";
    ts2::dbpf::PackageImage image(readWhole(uiPackage));
    image.put({0, kScriptGroup, 0x49001017, 0}, bytesOf(mainMenuScript()));
    image.put({0, kScriptGroup, 0x49001018, 0}, bytesOf(tileScript()));
    image.put({0, kScriptGroup, 0x49001021, 0}, bytesOf(cardScript()));
    image.put({0, kScriptGroup, 0x49065010, 0}, bytesOf(savingScript()));
    image.put({0, kScriptGroup, 0xFFFF8000, 0}, bytesOf(dragIndicatorScript()));

    // Encodes the picture as PNG and files it under the picture group, so the calls below give
    // only the instance that the scripts refer to.
    const auto put = [&](std::uint32_t instance, const Picture& p) {
        image.put({kPicture, kPictureGroup, instance, 0}, pngBytes(p));
    };
    // The box background and the button: nine-piece frames of the box's colours.
    put(0xA9500615, fill(48, 48, [](int x, int y, int w, int h) -> std::array<std::uint8_t, 4> {
            // The distance to the nearest edge, 0 on the outermost pixels. The dark border is
            // therefore 3 pixels wide, and each third of the 48 pixels is 16, enough to hold it.
            const int d = std::min({x, y, w - 1 - x, h - 1 - y});
            if (d < 3) return {40, 60, 140, 255};
            return {226, 232, 246, 255};
        }));
    put(0xA9500630, fill(160, 34, [](int x, int y, int, int h) -> std::array<std::uint8_t, 4> {
            // The picture is four cells of 40 pixels side by side, each with its own 2-pixel
            // border at the left and right. A ramp from light to dark fills the inside from top to
            // bottom.
            const int cx = x % 40;
            if (cx < 2 || cx >= 38 || y < 2 || y >= h - 2) return {20, 30, 80, 255};
            return {ramp(170, 110, y, h), ramp(200, 150, y, h), 250, 255};
        }));
    // The picture frame, its overlay and its mask.
    put(0xE9000005, fill(64, 64, [](int x, int y, int w, int h) -> std::array<std::uint8_t, 4> {
            // A gold border 4 pixels wide around a dark, fully opaque middle.
            const int d = std::min({x, y, w - 1 - x, h - 1 - y});
            return d < 4 ? std::array<std::uint8_t, 4>{200, 170, 60, 255}
                         : std::array<std::uint8_t, 4>{30, 30, 30, 255};
        }));
    put(0xE9000006, fill(64, 64, [](int x, int y, int, int) -> std::array<std::uint8_t, 4> {
            // White but fully transparent, apart from faint diagonal lines where x + y is a
            // multiple of 16.
            return {255, 255, 255, static_cast<std::uint8_t>((x + y) % 16 == 0 ? 60 : 0)};
        }));
    put(0xE9000007, fill(64, 64, [](int x, int y, int w, int h) -> std::array<std::uint8_t, 4> {
            // Doubled coordinates keep the centre, which falls between pixels, in whole numbers:
            // dx runs from -63 to 63. The radius doubles as well, to w. Pixel (0, 31) gives 3969 +
            // 1 = 3970, within 4096, and is opaque; the corner gives 7938 and is clear.
            const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
            return {255, 255, 255, static_cast<std::uint8_t>(dx * dx + dy * dy <= w * w ? 255 : 0)};
        }));
    // The backdrop (with the 11-pixel border the menu cuts away) and the two-frame strip.
    put(0xCF092010, fill(256, 200, [](int x, int y, int w, int h) -> std::array<std::uint8_t, 4> {
            // Red stands out from the blue ramps, so any border left uncut shows at once.
            if (x < 11 || y < 11 || x >= w - 11 || y >= h - 11) return {255, 0, 0, 255};
            return {ramp(20, 60, y, h), ramp(60, 120, x, w), ramp(110, 190, y, h), 255};
        }));
    put(0xCF092011, fill(600, 60, [](int x, int y, int, int h) -> std::array<std::uint8_t, 4> {
            // The two frames lie side by side, each 300 pixels wide. x % 300 gives both the same
            // lettering in the same place, and only its colour differs: white in the first, yellow
            // in the second.
            const bool second = x >= 300;
            const bool letter = stripLettering(x % 300, y);
            if (letter)
                return second ? std::array<std::uint8_t, 4>{250, 230, 90, 255}
                              : std::array<std::uint8_t, 4>{250, 250, 250, 255};
            return {20, 40, ramp(90, 140, y, h), 200};
        }));

    // The box texts: its buttons, its messages and its caption.
    constexpr std::uint32_t kBoxTexts = 0x7FA7DC7C;
    // The upper half of the card's captionres values, 008e, names this list, so the order of its
    // entries decides what the card's buttons say.
    image.put({kTextList, kBoxTexts, 0x8E, 0},
              ts2::str::writeTextList(texts("Box buttons", {"OK", "Cancel", "Yes", "No"})));
    // The blanks hold positions: the three questions are the third, fifth and seventh entries, and
    // removing a blank would move those after it.
    image.put({kTextList, kBoxTexts, 0x99, 0},
              ts2::str::writeTextList(texts("Leave texts", {"", "", "Are you sure you want to quit?", "",
                                                            "Save this lot before going back to the neighborhood?", "",
                                                            "Save your changes before you quit?"})));
    // Kept in a named variable, whose array lives until the function ends, so the list is still
    // valid in the call below. The blanks again hold the place of the one caption at the end.
    std::initializer_list<const char*> captions = {"", "", "", "", "", "", "", "", "",
                                                   "", "", "", "", "", "", "", "", "Orvane"};
    image.put({kTextList, kBoxTexts, 0x1, 0}, ts2::str::writeTextList(texts("Captions", captions)));
    // The main menu's button captions.
    image.put({kTextList, kBoxTexts, 0xA0, 0}, ts2::str::writeTextList(texts("Main menu buttons", {"Quit"})));
    // Replaces the whole file, so it has to follow the last put into the image.
    writePackage(uiPackage, image);

    const std::filesystem::path hood = s.saveFolder / "Neighborhoods" / "N001";
    // Unlike writePackage, this function makes no folder for the movie; the neighborhood's folder
    // is expected from the writers that ran before.
    ts2::platform::writeFileAtomically(hood / "N001_Neighborhood.reia", twoFrameMovie());
}

} // namespace sample
