/*
 * Pins down the exact results of the property set readers and writers. readEntries and textMap
 * turn a binary or an XML set into key and text pairs and forgive a good deal, while read gives
 * typed entries and refuses bytes that writeBinary would not reproduce. Most input is built by
 * hand, so reader and writer are also checked apart from each other. everyType feeds both the
 * binary round trip and the XML test, so a change to it must be matched in the expected XML text.
 * Errors are compared by their full message.
 */
#include "formats/property_set.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include "support/byte_builder.hpp"
#include "support/error_text.hpp"

namespace ps = ts2::propertyset;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// A span taken from the returned builder is good only while the builder lives. Calls such as
// xml(...).span() inside one EXPECT work because the temporary lasts until the end of the full
// expression.
ByteBuilder xml(std::string_view text) {
    ByteBuilder b;
    b.raw(text);
    return b;
}

std::string textOf(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A type uses only one of value, text and texts. The others keep their zero or empty defaults,
// which lets the round trip test compare all fields without looking at the type.
ps::Entry entry(std::uint32_t type, std::string key, std::uint32_t value = 0, std::string text = {},
                std::vector<std::string> texts = {}) {
    ps::Entry e;
    e.type = type;
    e.key = std::move(key);
    e.value = value;
    e.text = std::move(text);
    e.texts = std::move(texts);
    return e;
}

// A binary set holding one entry of every type.
ps::PropertySet everyType() {
    ps::PropertySet set;
    // Numbers of all kinds travel as 32 raw bits in value: -5 is held as 0xFFFFFFFB and 0.5f as
    // 0x3F000000. The last entry is a string set without strings, which the XML writer closes in a
    // single tag.
    set.entries = {entry(ps::kAnyBoolean, "visible", 1),
                   entry(ps::kAnyUint32, "count", 4000000000u),
                   entry(ps::kAnySint32, "offset", static_cast<std::uint32_t>(-5)),
                   entry(ps::kAnyFloat32, "scale", std::bit_cast<std::uint32_t>(0.5f)),
                   entry(ps::kAnyString, "name", 0, "a <b> & \"c\" 'd'"),
                   entry(ps::kAnyStringSet, "tags", 0, {}, {"x", "y&z"}),
                   entry(ps::kAnyStringSet, "none")};
    return set;
}

} // namespace

TEST(PropertySet, BinaryTextView) {
    ByteBuilder b;
    // The header is the id, a 16-bit version and a 32-bit entry count.
    b.u32(ps::kSetId).u16(2).u32(6);
    b.u32(ps::kAnyString).str32("name").str32("chair");
    b.u32(ps::kAnySint32).str32("s").i32(-7);
    b.u32(ps::kAnyFloat32).str32("f").f32(1.5f);
    // The text view takes a Boolean byte of 2 as true; the typed reader refuses the same byte.
    b.u32(ps::kAnyBoolean).str32("b").u8(2);
    b.u32(ps::kAnyUint32).str32("u").u32(4294967295u);
    b.u32(ps::kAnyStringSet).str32("set").u32(0);
    // Six entries go in and five come out, as the empty string set adds no pair. The float has six
    // decimals here, unlike the shorter digits of the XML writer.
    const ps::TextEntries expected = {
        {"name", "chair"}, {"s", "-7"}, {"f", "1.500000"}, {"b", "true"}, {"u", "4294967295"}};
    EXPECT_EQ(ps::readEntries(b.span()), expected);

    ByteBuilder cut;
    // The value needs four bytes and two are left. Cut binary data throws, where a cut XML text
    // gives the entries found so far.
    cut.u32(ps::kSetId).u16(2).u32(1).u32(ps::kAnyUint32).str32("key").u16(0);
    EXPECT_EQ(errorOf([&] { ps::readEntries(cut.span()); }), "BinaryReader: unexpected end of data");

    // Three bytes of the id are not the binary form: scanned as XML, nothing found.
    ByteBuilder three;
    three.u8(0xE0).u8(0x50).u8(0xE7);
    EXPECT_TRUE(ps::readEntries(three.span()).empty());
}

TEST(PropertySet, XmlTextView) {
    // Each element tries one rule of the scan: white space around a text is trimmed, an element
    // without a key is skipped, a self-closed one gives an empty text, and an entity that is not
    // known stays as written.
    const auto doc = xml("<?xml?>\n<cGZPropertySetString>\n"
                         "  <AnyString key=\"words\" type=\"0x0b8bea18\">  a &amp; b \r\n</AnyString>\n"
                         "  <AnyString key=\"once\">&amp;lt;</AnyString>\n"
                         "  <AnyBoolean key=\"closed\"/>\n"
                         "  <AnyUint32 type=\"0xeb61e4f7\">5</AnyUint32>\n"
                         "  <AnyStringSet key=\"set\"><Element>first</Element><Element>x</Element></AnyStringSet>\n"
                         "  <AnyUint32 key=\"age\">1</AnyUint32><AnyUint32 key=\"age\">2</AnyUint32>\n"
                         "  <AnyString key=\"k\">&unknown;</AnyString>\n"
                         "</cGZPropertySetString>");
    // Entities are decoded once, so "&amp;lt;" becomes "&lt;" and not "<". A text ends at the
    // first "</", which is why the set gives "<Element>first". Repeated keys keep their order.
    const ps::TextEntries expected = {{"words", "a & b"},        {"once", "&lt;"}, {"closed", ""},
                                      {"set", "<Element>first"}, {"age", "1"},     {"age", "2"},
                                      {"k", "&unknown;"}};
    EXPECT_EQ(ps::readEntries(doc.span()), expected);
    // Seven pairs become six map entries, because the later "age" replaces the earlier one.
    const auto map = ps::textMap(doc.span());
    EXPECT_EQ(map.at("age"), "2");
    EXPECT_EQ(map.size(), 6u);

    // A missing ">" or "</" ends the scan with what was found.
    EXPECT_EQ(ps::readEntries(xml("<AnyUint32 key=\"a\">1</AnyUint32><AnyUint32 key=\"b\">2").span()),
              (ps::TextEntries{{"a", "1"}}));
    EXPECT_EQ(ps::readEntries(xml("<AnyUint32 key=\"a\">1</AnyUint32><AnyUint32 key=\"b\"").span()),
              (ps::TextEntries{{"a", "1"}}));
    EXPECT_TRUE(ps::readEntries(xml("no elements").span()).empty());
}

TEST(PropertySet, UintValue) {
    const std::map<std::string, std::string> map = {{"hex", "0x1F"},        {"bare", "0X"},  {"max", "4294967295"},
                                                    {"over", "4294967296"}, {"neg", "-1"},   {"unit", "7 cm"},
                                                    {"px", "12px"},         {"HEX", "0XaB"}, {"empty", ""}};
    // Both 0x and 0X start a hex number, and a decimal one ends at the first character that is no
    // digit, so "12px" gives 12. A number above 4294967295 gives 0 and is not clamped. Callers
    // cannot tell a real 0 from a missing, empty or negative value.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"hex", 31}, {"bare", 0}, {"max", 4294967295u}, {"over", 0},  {"neg", 0},
        {"unit", 7}, {"px", 12},  {"HEX", 0xAB},        {"empty", 0}, {"missing", 0}};
    for (auto [key, value] : cases) EXPECT_EQ(ps::uintValue(map, key), value) << key;
}

TEST(PropertySet, PropertyString) {
    const std::map<std::string, std::string> map = {{"family", "brows"}, {"empty", ""}, {"Family", "other"}};
    // Keys are matched with their case, so "family" and "Family" are two properties. A missing key
    // and an empty value give the same result.
    EXPECT_EQ(ps::propertyString(map, "family"), "brows");
    EXPECT_EQ(ps::propertyString(map, "Family"), "other");
    EXPECT_EQ(ps::propertyString(map, "empty"), "");
    EXPECT_EQ(ps::propertyString(map, "missing"), "");
}

TEST(PropertySet, TypedReadRoundTrip) {
    const auto set = everyType();
    const auto bytes = ps::writeBinary(set);
    const auto back = ps::read(bytes);
    // These two checks must stop the test on failure: the code below dereferences back and then
    // indexes both lists with one counter.
    ASSERT_TRUE(back);
    ASSERT_EQ(back->entries.size(), set.entries.size());
    for (std::size_t i = 0; i < set.entries.size(); ++i) {
        EXPECT_EQ(back->entries[i].type, set.entries[i].type);
        EXPECT_EQ(back->entries[i].key, set.entries[i].key);
        EXPECT_EQ(back->entries[i].value, set.entries[i].value);
        EXPECT_EQ(back->entries[i].text, set.entries[i].text);
        EXPECT_EQ(back->entries[i].texts, set.entries[i].texts);
    }
    // Equal fields alone would not show that the bytes are stable, so the set that was read is
    // written once more.
    EXPECT_EQ(ps::writeBinary(*back), bytes);
    EXPECT_TRUE(ps::read(ps::writeBinary(ps::PropertySet{})));

    // Anything the writer would not give back byte for byte is refused.
    ByteBuilder one;
    // The edits below rely on this layout: id at 0 to 3, version at 4 and 5, count at 6 to 9, type
    // id from 10, and at the end the single key byte followed by the Boolean byte.
    one.u32(ps::kSetId).u16(2).u32(1).u32(ps::kAnyBoolean).str32("b").u8(1);
    ASSERT_TRUE(ps::read(one.span()));
    // Changes one byte in a copy, so each refusal comes from that byte alone.
    auto variant = [&](std::size_t at, std::uint8_t value) {
        auto b = one.bytes;
        b[at] = std::byte{value};
        return b;
    };
    EXPECT_FALSE(ps::read(variant(4, 3)));              // version 3
    EXPECT_FALSE(ps::read(variant(5, 1)));              // version word's high byte
    EXPECT_FALSE(ps::read(variant(0, 0xE1)));           // id
    EXPECT_FALSE(ps::read(variant(one.size() - 1, 2))); // a Boolean byte above 1
    EXPECT_FALSE(ps::read(variant(one.size() - 2, 0))); // a key with a zero byte
    EXPECT_FALSE(ps::read(variant(10, 0x12)));          // unknown type id
    // The entries must use up the input exactly: one byte more is refused, and so is one byte
    // less.
    auto extra = one.bytes;
    extra.push_back(std::byte{0});
    EXPECT_FALSE(ps::read(extra));
    auto cut = one.bytes;
    cut.pop_back();
    EXPECT_FALSE(ps::read(cut));
    ByteBuilder manyEntries;
    // The count promises two entries but only one follows.
    manyEntries.u32(ps::kSetId).u16(2).u32(2).u32(ps::kAnyBoolean).str32("b").u8(1);
    EXPECT_FALSE(ps::read(manyEntries.span()));
    ByteBuilder hugeSet;
    // The set claims 1073741824 strings and holds none. The reader has to answer with a refusal,
    // not with an attempt to make room for them.
    hugeSet.u32(ps::kSetId).u16(2).u32(1).u32(ps::kAnyStringSet).str32("s").u32(0x40000000);
    EXPECT_FALSE(ps::read(hugeSet.span()));
    ByteBuilder zeroText;
    // The explicit length 2 keeps the zero byte; without it the string would end after "a".
    zeroText.u32(ps::kSetId).u16(2).u32(1).u32(ps::kAnyString).str32("s").str32(std::string("a\0", 2));
    EXPECT_FALSE(ps::read(zeroText.span()));
}

TEST(PropertySet, BinaryWriter) {
    ps::PropertySet set;
    // Any nonzero Boolean value is written as 1, here 7. Such a set therefore does not come back
    // with the same value.
    set.entries = {entry(ps::kAnyBoolean, "b", 7)};
    ByteBuilder expected;
    // The id is spelled out as bytes, which fixes the byte order without help from kSetId.
    expected.raw("\xE0\x50\xE7\xCB").u8(2).u8(0).u32(1).u32(ps::kAnyBoolean).str32("b").u8(1);
    EXPECT_EQ(ps::writeBinary(set), expected.bytes);

    // Both writers must refuse these with the same message. The zero byte is tried in a key, in a
    // text and in the second string of a set, where a check of the first string alone would miss
    // it.
    const std::pair<ps::Entry, const char*> bad[] = {
        {entry(0x12345678, "k"), "property set: a type the game does not write"},
        {entry(ps::kAnyUint32, std::string("k\0", 2)), "property set: a text with a zero byte cannot be written"},
        {entry(ps::kAnyString, "k", 0, std::string("\0", 1)),
         "property set: a text with a zero byte cannot be written"},
        {entry(ps::kAnyStringSet, "k", 0, {}, {"ok", std::string("\0", 1)}),
         "property set: a text with a zero byte cannot be written"},
    };
    for (const auto& [e, text] : bad) {
        ps::PropertySet s;
        s.entries = {e};
        EXPECT_EQ(errorOf([&] { ps::writeBinary(s); }), text);
        EXPECT_EQ(errorOf([&] { ps::writeXml(s); }), text);
    }
}

TEST(PropertySet, XmlWriter) {
    // A set without entries gives a self-closed root, and neither form of the root has a line
    // break after it.
    EXPECT_EQ(textOf(ps::writeXml({})), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGZPropertySetString/>");
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGZPropertySetString>\n"
        "  <AnyBoolean key=\"visible\" type=\"0xcba908e1\">true</AnyBoolean>\n"
        "  <AnyUint32 key=\"count\" type=\"0xeb61e4f7\">4000000000</AnyUint32>\n"
        "  <AnySint32 key=\"offset\" type=\"0x0c264712\">-5</AnySint32>\n"
        "  <AnyFloat32 key=\"scale\" type=\"0xabc78708\">0.5</AnyFloat32>\n"
        "  <AnyString key=\"name\" type=\"0x0b8bea18\">a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</AnyString>\n"
        "  <AnyStringSet key=\"tags\" type=\"0xad9a861e\">\n"
        "    <Element>x</Element>\n"
        "    <Element>y&amp;z</Element>\n"
        "  </AnyStringSet>\n"
        "  <AnyStringSet key=\"none\" type=\"0xad9a861e\"/>\n"
        "</cGZPropertySetString>";
    // The comparison is byte for byte, so indentation, the order of attributes and the five
    // escaped characters are all part of the contract.
    const auto bytes = ps::writeXml(everyType());
    EXPECT_EQ(textOf(bytes), expected);
    // The text view reads back what the XML writer wrote (string sets give their first child).
    const auto map = ps::textMap(bytes);
    // Reading undoes the escaping, so the text is the one everyType put in.
    EXPECT_EQ(map.at("name"), "a <b> & \"c\" 'd'");
    EXPECT_EQ(map.at("offset"), "-5");
    EXPECT_EQ(map.at("none"), "");

    ps::PropertySet inf;
    inf.entries = {entry(ps::kAnyFloat32, "f", std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()))};
    EXPECT_EQ(errorOf([&] { ps::writeXml(inf); }), "property set: a float the game's digits are not known for");
}

TEST(PropertySet, FormatFloat) {
    // Digits are cut off, not rounded: 0.1f is 0.10000000149..., and the result ends in 14 where
    // rounding would give 15. Trailing zeros go, a whole number has no point, and tiny values are
    // written out without an exponent.
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1"},
        {0.5f, "0.5"},
        {-2.25f, "-2.25"},
        {0.1f, "0.1000000014"},
        {0.01f, "0.009999999776"},
        {123.456f, "123.4560012817"},
        {1000000.0f, "1000000"},
        {9999999.0f, "9999999"},
        {-0.75f, "-0.75"},
        {0.0f, "0"},
        {1e-30f, "0.000000000000000000000000000001000000003"},
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001401298464"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(ps::formatFloat(value), text) << value;
    // The limit is 10000000 in both directions, while 9999999 still works. Negative zero compares
    // equal to 0.0f, which is accepted, so telling them apart takes a look at the sign.
    for (float bad : {10000000.0f, -10000000.0f, -0.0f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(errorOf([&] { ps::formatFloat(bad); }), "property set: a float the game's digits are not known for");
}
