/*
 * Checks how font styles are read from INI-like text, how faces are loaded and measured, and how
 * tip text and box placement are worked out. Most font tests take the same path: faces and style
 * lines go into a Fonts object, a style is looked up by name, and text is measured or rendered
 * with it. Where readStyles is called directly, shareMetrics follows before the lookups. Widths
 * are mostly compared with other measurements of the same faces, so few pixel counts are fixed
 * here. The tests of tip text, box placement and default Type 1 heights call free functions and
 * need no fonts.
 */
#include "ui/fonts.hpp"

#include "ui_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using ts2::ui::Fonts;
using ts2::ui::FontStyle;
namespace test = ts2::test;

// One input holds the well-formed and the malformed lines together, so it also shows that a bad
// line does not stop the lines after it from being read.
TEST(FontStyles, ReadsSectionsFieldsAndFlags) {
    Fonts fonts;
    std::istringstream in("Default = Nothing, 9\n"
                          "[FONT STYLES]\n"
                          "; a comment\n"
                          "Title = \"Face A, Face B\", 14, bold | linespacing=3, 0x1A ; comment, 99\n"
                          "Semi = \"Odd;Name\", 12\n"
                          "Single = OnlyOneField\n"
                          "Tiny = X, 0\n"
                          "Huge = X, 5000\n"
                          "Big = X, 99999999999999999999999\n"
                          "Spaced = Y, 10, linespacing=3000 | xscale=abc | yscale=0\n"
                          "Wide = X, 10, xscale=16\n"
                          "[Font Styles] ; another section\n"
                          "Hidden = X, 10\n");
    fonts.readStyles(in);
    fonts.shareMetrics();

    // Lookups ignore case: the file says Title and the test asks for TITLE. The id in the fourth
    // field is a second key to the same object, which is why the addresses are compared further
    // down.
    const FontStyle& title = fonts.style("TITLE");
    ASSERT_EQ(title.faces, (std::vector<std::string>{"Face A", "Face B"}));
    EXPECT_EQ(title.size, 14);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.lineSpacing, 3);
    // The semicolon after 0x1A starts a comment, so the text and the 99 behind it do not reach the
    // id.
    EXPECT_EQ(title.id, 0x1Au);
    EXPECT_EQ(&fonts.style("0x1a"), &title);
    // Inside quotes a semicolon is part of the face name and starts no comment.
    EXPECT_EQ(fonts.style("semi").faces, std::vector<std::string>{"Odd;Name"});
    EXPECT_EQ(fonts.style("single").size, 11) << "a line of one field is skipped: the default style";
    // Sizes are held to 1 through 2048: 0 becomes 1, 5000 becomes 2048, and a number too long for
    // an integer also ends at the upper limit.
    EXPECT_EQ(fonts.style("tiny").size, 1);
    EXPECT_EQ(fonts.style("huge").size, 2048);
    EXPECT_EQ(fonts.style("big").size, 2048);
    const FontStyle& spaced = fonts.style("spaced");
    // A flag value out of range or not a number leaves that field at its default: 3000 gives
    // spacing 0, while abc and a scale of 0 both give 1. The scale of 16 in the next style is
    // accepted as it stands.
    EXPECT_EQ(spaced.lineSpacing, 0);
    EXPECT_EQ(spaced.xScale, 1.0f);
    EXPECT_EQ(spaced.yScale, 1.0f);
    EXPECT_EQ(fonts.style("wide").xScale, 16.0f);
    EXPECT_EQ(fonts.style("hidden").size, 11) << "a header with text behind it opens another section";
    EXPECT_TRUE(fonts.style("default").faces.empty()) << "lines before the first header are skipped";
    // An unknown id behaves like an unknown name and yields the default style, here the built-in
    // one of size 11.
    EXPECT_EQ(fonts.style("0x99").size, 11);
}

TEST(FontStyles, SharesSpacingsAmongStylesOfOneFaceSizeAndFlags) {
    Fonts fonts;
    std::istringstream in("[Font Styles]\n"
                          "A = Face, 10\n"
                          "B = Face, 10, charspacing=2\n"
                          "P = Face, 10, private\n"
                          "Default = Face, 12\n");
    // The order matters: shareMetrics works on the styles that readStyles has already stored.
    fonts.readStyles(in);
    fonts.shareMetrics();
    // A sets no spacing itself but has the face, size and flags of B, so it takes B's 2. P differs
    // by its private flag and stays at 0.
    EXPECT_EQ(fonts.style("a").charSpacing, 2);
    EXPECT_EQ(fonts.style("b").charSpacing, 2);
    EXPECT_EQ(fonts.style("p").charSpacing, 0);
    EXPECT_EQ(fonts.style("unknown").size, 12) << "the file's style named default stands in";
}

TEST(Fonts, ResolvesTheBoldFaceForABoldStyle) {
    Fonts fonts;
    test::addFaces(fonts, {test::kDejaVu, test::kDejaVuBold},
                   "Plain = DejaVu Sans, 20\nHeavy = DejaVu Sans, 20, bold\nFull = DejaVu Sans Bold, 20\n");
    ASSERT_EQ(fonts.faceCount(), 2u);
    // The bold style names only the regular family. Its width must equal that of the style naming
    // the bold face outright, which shows that the bold file itself is used.
    const int plain = fonts.textWidth(fonts.style("plain"), "Wide words");
    const int heavy = fonts.textWidth(fonts.style("heavy"), "Wide words");
    EXPECT_GT(heavy, plain);
    EXPECT_EQ(fonts.textWidth(fonts.style("full"), "Wide words"), heavy);
}

TEST(Fonts, WithoutAFaceMeasuresNothing) {
    Fonts fonts;
    // No face files are given, so the style exists but its face cannot be found.
    test::addFaces(fonts, {}, "S = Missing, 10, linespacing=-20\n");
    const FontStyle& s = fonts.style("s");
    EXPECT_EQ(fonts.textWidth(s, "text"), 0);
    EXPECT_EQ(fonts.renderText(s, "text").pixels.width, 0);
    // With no face to ask, the ascent falls back to the style's size of 10. The line spacing of
    // -20 would take the line height below zero, so it is held at 1.
    EXPECT_EQ(fonts.ascent(s), 10);
    EXPECT_EQ(fonts.lineHeight(s), 1);
}

TEST(Fonts, MeasuresAndRendersOneLine) {
    Fonts fonts;
    test::addFaces(fonts, {test::kDejaVu}, "S = DejaVu Sans, 16\n");
    const FontStyle& s = fonts.style("s");
    const int space = fonts.textWidth(s, " ");
    ASSERT_GT(space, 0);
    const auto blank = fonts.renderText(s, " ");
    // A rendered picture is two pixels wider than the measured text, even when nothing in it is
    // inked.
    EXPECT_EQ(blank.pixels.width, space + 2);
    // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits just the
    // alpha values.
    for (std::size_t i = 3; i < blank.pixels.rgba.size(); i += 4) ASSERT_EQ(blank.pixels.rgba[i], 0);
    const auto text = fonts.renderText(s, "Hg");
    // The baseline is the row, counted from the top, on which the line sits. The g reaches below
    // it, so the picture must be taller than the baseline.
    EXPECT_EQ(text.baseline, fonts.ascent(s));
    EXPECT_GT(text.pixels.height, text.baseline);
    int opaque = 0;
    for (std::size_t i = 3; i < text.pixels.rgba.size(); i += 4) opaque += text.pixels.rgba[i] > 0;
    EXPECT_GT(opaque, 20);
    // A stray continuation byte leads a two-byte sequence that swallows the next byte.
    EXPECT_EQ(fonts.textWidth(s, "\x80"
                                 "A"),
              fonts.textWidth(s, "\x80"
                                 "B"));
}

TEST(Fonts, ACharacterTheFaceLacksDrawsTheFacesReplacementGlyph) {
    Fonts fonts;
    test::addFaces(fonts, {test::kDejaVu}, "S = DejaVu Sans, 16\n");
    const FontStyle& s = fonts.style("s");
    // U+4E00 is not in DejaVu Sans: its place is taken by the face's own replacement glyph, a box
    // as wide as the face says, not left blank.
    const std::string lacking = "\xE4\xB8\x80";
    // More than 2 rules out a character that is skipped or only padded. The opaque pixels counted
    // below show that something is really drawn.
    EXPECT_GT(fonts.textWidth(s, lacking), 2);
    const auto text = fonts.renderText(s, lacking);
    int opaque = 0;
    for (std::size_t i = 3; i < text.pixels.rgba.size(); i += 4) opaque += text.pixels.rgba[i] > 0;
    EXPECT_GT(opaque, 10);
}

TEST(Fonts, CutsAWideLineAtTheLargestPicture) {
    Fonts fonts;
    test::addFaces(fonts, {test::kDejaVu}, "S = DejaVu Sans, 40\n");
    const std::string text(2000, 'W');
    // Only the picture is limited to 16384 pixels. textWidth still reports the full width, so
    // callers cannot take one for the other on very long lines.
    const auto p = fonts.renderText(fonts.style("s"), text);
    EXPECT_EQ(p.pixels.width, 16384);
    EXPECT_GT(fonts.textWidth(fonts.style("s"), text), 16384);
}

TEST(Fonts, PrefixWidthsMatchMeasuringEachPrefix) {
    Fonts fonts;
    test::addFaces(fonts, {test::kDejaVu}, "S = DejaVu Sans, 13, xscale=1.3\n");
    const FontStyle& s = fonts.style("s");
    // The three texts cover valid two-byte and three-byte characters, a lead byte followed by a
    // plain letter, and a four-byte character cut off at the end of the string. The horizontal
    // scale of 1.3 makes rounding differences between the two ways of measuring show up.
    for (const std::string& text : {std::string("Hello, w\xC3\xB6rld \xE2\x82\xAC!"),
                                    std::string("\xC3"
                                                "A b"),
                                    std::string("ab\xF0\x9F")}) {
        std::vector<int> widths;
        fonts.prefixWidths(s, text, widths);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            // A prefix ending before a continuation byte would split a character, so that entry is
            // not compared. In the last text index 3 is skipped, while index 4, the full length,
            // is still checked.
            if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
            EXPECT_EQ(widths[i], fonts.textWidth(s, text.substr(0, i))) << "prefix " << i << " of " << text;
        }
    }
}

TEST(Fonts, TypeOneMetricsFromTheOutlineHeights) {
    Fonts fonts;
    test::addFaces(fonts, {test::kNimbus, test::kDejaVu},
                   "T10 = Nimbus Sans, 10\nT28 = Nimbus Sans, 28\nT29 = Nimbus Sans, 29\nT30 = Nimbus Sans, 30\n"
                   "D = DejaVu Sans, 10\n");
    ASSERT_EQ(fonts.faceCount(), 2u);
    // DejaVu Sans is not a Type 1 font, so the result is empty and callers must test it before
    // use.
    EXPECT_FALSE(fonts.typeOneAscent(fonts.style("d")));
    // Nimbus Sans's own heights differ from the defaults; the arithmetic is checked against them.
    const auto t10 = fonts.typeOneAscent(fonts.style("t10"));
    ASSERT_TRUE(t10);
    // The pair holds the ascent first and the line height second.
    EXPECT_GT(t10->first, 5);
    EXPECT_GT(t10->second, t10->first);
    const auto t29 = fonts.typeOneAscent(fonts.style("t29"));
    const auto t30 = fonts.typeOneAscent(fonts.style("t30"));
    ASSERT_TRUE(t29 && t30);
    EXPECT_LE(t29->second, t30->second);
}

TEST(Fonts, TypeOneMetricsOfTheDefaultHeights) {
    // The heights 750 and -250 span 1000 units, so plain scaling would give a line height equal to
    // the size. That holds at 10 and 28, but 29 gives 30 and 30 gives 31. The ascent at 28 is 20,
    // not the 21 of 28 * 0.75.
    const std::vector<std::pair<int, std::pair<int, int>>> cases{
        {10, {7, 10}}, {28, {20, 28}}, {29, {21, 30}}, {30, {22, 31}}};
    for (const auto& [size, want] : cases) EXPECT_EQ(ts2::ui::typeOneMetrics(750, -250, size), want) << size;
    EXPECT_EQ(ts2::ui::typeOneMetrics(750, -250, 0), ts2::ui::typeOneMetrics(750, -250, 1)) << "sizes clamp to 1";
}

TEST(Fonts, AddFontFileRefusesEmptyHugeAndBrokenFiles) {
    test::TempFolder dir;
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before they are read.
        std::ofstream(dir / "empty.ttf");
        std::ofstream(dir / "junk.ttf") << "not a font at all";
    }
    Fonts fonts;
    EXPECT_FALSE(fonts.addFontFile(dir / "empty.ttf", "X = Y, 10\n"));
    EXPECT_FALSE(fonts.addFontFile(dir / "junk.ttf", "X = Y, 10\n"));
    EXPECT_FALSE(fonts.addFontFile(dir / "missing.ttf", "X = Y, 10\n"));
    // A refused file must not leave its style line behind: had it been read, x would list the face
    // Y.
    EXPECT_EQ(fonts.style("x").faces.size(), 0u);
    // Style text handed over with a font file needs no section header, unlike the text given to
    // readStyles.
    EXPECT_TRUE(fonts.addFontFile(test::kDejaVu, "Console = \"DejaVu Sans\", 10, , 0\n"));
    EXPECT_EQ(fonts.style("console").size, 10);
    EXPECT_GT(fonts.textWidth(fonts.style("console"), "abc"), 0);
}

TEST(Fonts, ReadsScrambledFontsOfTheInstall) {
    test::TempFolder dir;
    const auto res = dir.path() / "The Sims 2" / "TSData" / "Res";
    std::filesystem::create_directories(res / "Objects");
    std::ofstream(res / "Objects" / "objects.package");
    std::filesystem::create_directories(res / "UI" / "Fonts");
    std::vector<char> font = ts2::ui::readFile(test::kDejaVu);
    // A scrambled file starts with nine bytes, MXFN and five more, and the font follows with each
    // byte XORed with one key. XOR undoes itself, so the same step turns it back.
    std::string scrambled = "MXFN\x01\x02\x03\x04\x05";
    for (const char c : font) scrambled += static_cast<char>(static_cast<unsigned char>(c) ^ ts2::ui::kMxfKey);
    std::ofstream(res / "UI" / "Fonts" / "sans.MXF", std::ios::binary) << scrambled;
    // This file has the right extension but not the MXFN start, so it must not count as a face.
    // The upper-case extension of the other file must still be found.
    std::ofstream(res / "UI" / "Fonts" / "plain.mxf", std::ios::binary) << "NOPE and more bytes";
    std::ofstream(res / "UI" / "Fonts" / "FontStyle.ini") << "[Font Styles]\nDefault = \"DejaVu Sans\", 12\n";
    Fonts fonts(dir.path() / "The Sims 2");
    EXPECT_EQ(fonts.faceCount(), 1u);
    // The name is not in FontStyle.ini, so a width above 0 proves that both its Default style and
    // the unscrambled face were picked up.
    EXPECT_GT(fonts.textWidth(fonts.style("anything"), "abc"), 0);
}

TEST(TipText, Parts) {
    struct Case {
        std::string text;
        std::string title, body, extra;
        std::uint32_t p1, p2;
        bool popup;
        std::uint32_t script;
    };
    // Numbers are read as hexadecimal with or without a prefix: 20 gives 0x20. A valid sixth field
    // makes the tip a popup, while L is no hex digit and leaves script 0. In the row with five
    // parts, the third and fourth are the picture numbers and there is no extra text.
    const std::vector<Case> cases{
        {"Only a title", "Only a title", "", "", 0, 0, false, 0},
        {"Title|Text", "Title", "Text", "", 0, 0, false, 0},
        {"T|X|E|0x10|20|ABC", "T", "X", "E", 0x10, 0x20, true, 0xABC},
        {"T|X|E|1|2|L", "T", "X", "E", 1, 2, false, 0},
        {"T|X|5| 0X7|", "T", "X", "", 5, 7, false, 0},
        {"", "", "", "", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        const auto tip = ts2::ui::parseTipText(c.text);
        EXPECT_EQ(tip.title, c.title) << c.text;
        EXPECT_EQ(tip.text, c.body) << c.text;
        EXPECT_EQ(tip.extra, c.extra) << c.text;
        EXPECT_EQ(tip.picture1, c.p1) << c.text;
        EXPECT_EQ(tip.picture2, c.p2) << c.text;
        EXPECT_EQ(tip.kind == ts2::ui::TipKind::Popup, c.popup) << c.text;
        EXPECT_EQ(tip.popupScript, c.script) << c.text;
    }
}

TEST(PlaceBox, SidesAndMinimumSizes) {
    using ts2::ui::Box;
    struct Case {
        int ax, ay, w, h, gap;
        Box want;
    };
    const ts2::ui::Bounds b{8, 8, 600, 400};
    // For the fourth row the box of 10 x 5 grows to 18 x 9, is centred on x as 300 - 9 = 291, and
    // ends a gap of 8 above the point: 200 - 8 - 9 = 183. In the first row the box starts at 11 +
    // 28 = 39 and is centred on y.
    const std::vector<Case> cases{
        {11, 200, 50, 20, 28, {39, 190, 50, 20}},     // near the left edge: beside on the right
        {598, 200, 50, 20, 28, {520, 190, 50, 20}},   // near the right edge: beside on the left
        {8, 8, 50, 20, 28, {8, 36, 50, 20}},          // top-left corner: below
        {300, 200, 10, 5, 8, {291, 183, 18, 9}},      // above, widened to 18 x 9
        {300, 10, 700, 5, 8, {8, 18, 700, 9}},        // below, kept at the left bound
        {20, 10, 50, 395, 8, {28, 8, 50, 395}},       // no room above or below: beside, right
        {300, 200, 700, 500, 8, {8, -308, 700, 500}}, // no room anywhere: above
    };
    for (const Case& c : cases) {
        const Box got = ts2::ui::placeBox(c.ax, c.ay, c.w, c.h, b, c.gap);
        EXPECT_EQ(got, c.want) << c.ax << "," << c.ay << " -> " << got.left << "," << got.top << " " << got.width << "x"
                               << got.height;
    }
    // The height of 4 is raised to 9, and a gap of 8 gives the top: 100 - 8 - 9 = 83. The width of
    // 40 is above the minimum and is kept.
    EXPECT_EQ(ts2::ui::placeTip(100, 100, 40, 4, 0, 0), (Box{80, 83, 40, 9}));
}

} // namespace
