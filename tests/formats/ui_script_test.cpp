/*
 * Parses small window scripts held in string literals and checks the element tree, the typed
 * reading of attribute values and the exact error texts. Parser tests go through parseText, and
 * failing scripts take the same path inside errorOf, which turns the exception into its message.
 * The accessor tests skip the parser and build an Element by hand, so a fault in parsing can't
 * hide one in number, numbers, flag or text.
 */
#include "formats/ui_script.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/error_text.hpp"

namespace ui = ts2::uiscript;

namespace {

// Views the caller's characters as bytes without copying them. NestingCap passes a temporary
// string and walks the tree after that string is gone, so elements must own their text.
std::vector<ui::Element> parseText(std::string_view text) {
    return ui::parse(std::span(reinterpret_cast<const std::byte*>(text.data()), text.size()));
}

std::string errorOf(std::string_view text) {
    return ts2::test::errorOf([&] { parseText(text); });
}

ui::Element withAttribute(std::string name, std::string value) {
    ui::Element e;
    e.attributes.emplace_back(std::move(name), std::move(value));
    return e;
}

} // namespace

TEST(UiScript, ParsesTreesAndAttributes) {
    EXPECT_TRUE(parseText("").empty());
    EXPECT_TRUE(parseText(" \t\r\n# only a comment\n# and one without a line end").empty());

    // One script covers quoted, bare and list values, entities, and an attribute that starts right
    // after a closing quotation mark. The lone word before stuff=x raises no error, while a lone
    // word at the end of a tag does, as Failures shows.
    const auto top =
        parseText("# dialog\n"
                  "<LEGACY clsid=GZWinGen iid=IGZWinGen area=(10, 20,30 ,40) caption=\"a &lt;b&gt;\" empty=\"\" "
                  "colors={FF,0x10}>\n"
                  "<CHILDREN>\n"
                  "  <LEGACY id=1 winflag_visible=yes><LEGACY id=2 >\n"
                  "  <CHILDREN><LEGACY id=3></CHILDREN>\n"
                  "</CHILDREN>\n"
                  "<CHILDREN><LEGACY id=4 ignored stuff=x></CHILDREN>\n"
                  "<LEGACY id=5 id=6 name=\"x\"next=y>");
    ASSERT_EQ(top.size(), 2u);
    const auto& dialog = top[0];
    EXPECT_EQ(dialog.text("clsid"), "GZWinGen");
    EXPECT_EQ(dialog.text("caption"), "a <b>");
    EXPECT_EQ(dialog.attribute("empty"), std::optional<std::string_view>(""));
    EXPECT_EQ(dialog.text("area"), "(10, 20,30 ,40)");
    EXPECT_EQ(dialog.numbers("area"), (std::vector<std::int64_t>{10, 20, 30, 40}));
    // Items in braces are read in base 16 even without a prefix, so FF gives 255, while the 10 in
    // the parentheses of area stays ten.
    EXPECT_EQ(dialog.numbers("colors"), (std::vector<std::int64_t>{255, 16}));
    // A second CHILDREN block after the same element adds to the same children.
    ASSERT_EQ(dialog.children.size(), 3u);
    EXPECT_EQ(dialog.children[0].number("id"), 1u);
    EXPECT_TRUE(dialog.children[0].flag("winflag_visible"));
    ASSERT_EQ(dialog.children[1].children.size(), 1u);
    // A CHILDREN block belongs to the element written just before it, so id 3 lands under id 2 and
    // not under the dialog.
    EXPECT_EQ(dialog.children[1].children[0].number("id"), 3u);
    EXPECT_EQ(dialog.children[2].number("id"), 4u);
    // An attribute written twice: every accessor sees the first.
    EXPECT_EQ(top[1].number("id"), 5u);
    EXPECT_EQ(top[1].text("name"), "x");
    EXPECT_EQ(top[1].text("next"), "y");
}

TEST(UiScript, Failures) {
    // The position in the first message counts from 0: two blanks put x at 2. The cut-off CHILDREN
    // tag with no window before it reports the missing window, so that check comes before the
    // search for the tag's end.
    const std::pair<std::string_view, std::string> cases[] = {
        {"  x", "ui script: unexpected text at 2"},
        {"<WINDOW>", "ui script: unknown tag WINDOW"},
        {"<CHILDREN>", "ui script: children without a window"},
        {"<LEGACY><CHILDREN><CHILDREN>", "ui script: children without a window"},
        {"</CHILDREN>", "ui script: unbalanced children"},
        {"<LEGACY><CHILDREN>", "ui script: unbalanced children"},
        {"<LEGACY a>", "ui script: attribute without a value"},
        {"<LEGACY a=\"open>", "ui script: unterminated string"},
        {"<LEGACY a=\"", "ui script: unterminated string"},
        {"<LEGACY a=(1,2>", "ui script: unterminated list"},
        {"<LEGACY a=1", "ui script: unterminated tag"},
        {"<LEGACY a=", "ui script: unterminated tag"},
        {"<CHILDREN", "ui script: children without a window"},
        {"<LEGACY><CHILDREN", "ui script: unterminated tag"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(errorOf(text), error) << text;
}

TEST(UiScript, NestingCap) {
    // nested(1) gives one LEGACY, one CHILDREN block and the id 7 window inside it, so the
    // argument is the number of open blocks at the deepest point.
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "<LEGACY><CHILDREN>";
        s += "<LEGACY id=7>";
        for (int i = 0; i < levels; ++i) s += "</CHILDREN>";
        return s;
    };
    const auto deepest = parseText(nested(64));
    const ui::Element* e = &deepest.at(0);
    // Each step goes down one block, and at() throws if the tree is shallower than 64 levels.
    for (int i = 0; i < 64; ++i) e = &e->children.at(0);
    EXPECT_EQ(e->number("id"), 7u);
    EXPECT_EQ(errorOf(nested(65)), "ui script: windows nested too deeply");
}

TEST(UiScript, Accessors) {
    // Values are parsed wider than 32 bits and then cut down: -1 becomes 0xFFFFFFFF and
    // 4294967296, which is 2 to the 32nd, becomes 0. Text that isn't a number gives nullopt, not
    // 0.
    const std::pair<std::string, std::optional<std::uint32_t>> numbers[] = {
        {"-1", 0xFFFFFFFFu}, {"0x10", 16u},      {"12abc", std::nullopt}, {" 42 ", 42u},
        {"", std::nullopt},  {"4294967296", 0u}, {"-", std::nullopt}};
    for (const auto& [value, expected] : numbers) EXPECT_EQ(withAttribute("n", value).number("n"), expected) << value;
    EXPECT_EQ(ui::Element{}.number("n"), std::nullopt);

    // One bad item empties the whole list: (1,,2) gives nothing, not 1 and 2.
    const std::pair<std::string, std::vector<std::int64_t>> lists[] = {{"(1,,2)", {}},
                                                                       {"(1,x)", {}},
                                                                       {"()", {}},
                                                                       {"(", {}},
                                                                       {"(7)", {7}},
                                                                       {"[1, 0x1f]", {1, 31}},
                                                                       {"{a, -b}", {10, -11}},
                                                                       {"(-9223372036854775808)", {INT64_MIN}}};
    for (const auto& [value, expected] : lists) EXPECT_EQ(withAttribute("l", value).numbers("l"), expected) << value;

    EXPECT_FALSE(withAttribute("winflag_visible", "Yes").flag("winflag_visible"));
    EXPECT_FALSE(ui::Element{}.flag("winflag_visible"));
    EXPECT_EQ(ui::Element{}.text("missing"), "");
    EXPECT_EQ(ui::Element{}.attribute("missing"), std::nullopt);
}

TEST(UiScript, ParseInteger) {
    // A 0x prefix selects base 16 whatever base is passed, and a sign may follow it. Values one
    // past either end of the 64-bit range are refused, not wrapped.
    const std::tuple<std::string_view, int, std::optional<std::int64_t>> cases[] = {
        {"9223372036854775807", 10, INT64_MAX},
        {"9223372036854775808", 10, std::nullopt},
        {"-9223372036854775808", 10, INT64_MIN},
        {"-9223372036854775809", 10, std::nullopt},
        {"0x7fffffffffffffff", 10, INT64_MAX},
        {"0x8000000000000000", 16, std::nullopt},
        {"0x", 10, std::nullopt},
        {"0x-1", 10, -1},
        {"ff", 10, std::nullopt},
        {"FF", 16, 255},
        {"\t-12\n", 10, -12},
        {"1 2", 10, std::nullopt},
    };
    for (const auto& [text, base, expected] : cases) EXPECT_EQ(ui::parseInteger(text, base), expected) << text;
}
