/*
 * Checks the text list reader and writer, and at the end the object definition reader, which
 * shares the 64-byte name field at the start. readTextList understands four stored formats and
 * turns them into the same entries, while writeTextList puts out just 0xFFFD, the one that holds
 * both a language and a description. A list read from an older format therefore changes its bytes
 * when written, but a 0xFFFD list must come back byte for byte up to its last entry.
 */
#include "formats/text_list.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "formats/object_definition.hpp"
#include "support/byte_builder.hpp"
#include "support/error_text.hpp"

using ts2::str::Entry;
using ts2::str::readTextList;
using ts2::str::TextList;
using ts2::str::writeTextList;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

TEST(TextList, ReadsEveryFormat) {
    ByteBuilder counted;
    // Format 0 has a one-byte count and a one-byte length before each text, so the first entry is
    // empty and the second has 3 characters. It stores no language, and the reader fills in 1.
    counted.fixed("names", 64).u8(0).u8(2).u8(0).u8(3).raw("abc");
    const auto l0 = readTextList(counted.span());
    EXPECT_EQ(l0.name, "names");
    EXPECT_EQ(l0.format, 0);
    EXPECT_TRUE(l0.formatKnown);
    ASSERT_EQ(l0.entries.size(), 2u);
    EXPECT_EQ(l0.entries[0].text, "");
    EXPECT_EQ(l0.entries[1].text, "abc");
    EXPECT_EQ(l0.entries[1].language, 1);

    ByteBuilder texts;
    // The other formats use a 16-bit count and texts that end in a zero byte. 0xFFFF has the text
    // alone, 0xFFFE adds a description, and 0xFFFD puts a language byte in front of both.
    texts.fixed("t", 64).u16(0xFFFF).u16(2).raw("one").u8(0).raw("two").u8(0);
    const auto l1 = readTextList(texts.span());
    ASSERT_EQ(l1.entries.size(), 2u);
    EXPECT_EQ(l1.entries[1].text, "two");
    EXPECT_EQ(l1.entries[1].description, "");

    ByteBuilder described;
    described.fixed("t", 64).u16(0xFFFE).u16(1).raw("one").u8(0).raw("desc").u8(0);
    const auto l2 = readTextList(described.span());
    EXPECT_EQ(l2.entries.at(0).description, "desc");
    EXPECT_EQ(l2.entries.at(0).language, 1);

    ByteBuilder languages;
    languages.fixed("t", 64).u16(0xFFFD).u16(2).u8(1).raw("hi").u8(0).u8(0).u8(7).raw("salut").u8(0).raw("d").u8(0);
    const auto l3 = readTextList(languages.span());
    ASSERT_EQ(l3.entries.size(), 2u);
    EXPECT_EQ(l3.entries[1].language, 7);
    EXPECT_EQ(l3.entries[1].text, "salut");
    EXPECT_EQ(l3.entries[1].description, "d");
    const auto french = ts2::str::entriesOfLanguage(l3, 7);
    ASSERT_EQ(french.size(), 1u);
    // The result points into l3.entries, so it is valid only while that list lives and its entries
    // are not moved.
    EXPECT_EQ(french[0], &l3.entries[1]);
    EXPECT_TRUE(ts2::str::entriesOfLanguage(l3, 2).empty());
}

TEST(TextList, EdgesOfTheHeader) {
    // A resource that ends after the name, or one byte later, is an empty list of format 0 rather
    // than an error; the 9 is not read as a count.
    for (std::size_t extra : {0u, 1u}) {
        ByteBuilder b;
        b.fixed("only a name", 64);
        if (extra) b.u8(9);
        const auto l = readTextList(b.span());
        EXPECT_EQ(l.format, 0);
        EXPECT_TRUE(l.formatKnown);
        EXPECT_TRUE(l.entries.empty());
    }
    ByteBuilder unknown;
    unknown.fixed("u", 64).u16(0x0102).u16(5);
    const auto l = readTextList(unknown.span());
    EXPECT_EQ(l.format, 0x0102);
    // An unknown format does not throw. The list keeps the number, clears formatKnown and leaves
    // the 5 claimed entries unread.
    EXPECT_FALSE(l.formatKnown);
    EXPECT_TRUE(l.entries.empty());

    ByteBuilder noCount;
    noCount.fixed("t", 64).u16(0xFFFF);
    EXPECT_EQ(errorOf([&] { readTextList(noCount.span()); }), "BinaryReader: unexpected end of data");
    ByteBuilder tiny;
    tiny.zeros(63);
    EXPECT_EQ(errorOf([&] { readTextList(tiny.span()); }), "BinaryReader: unexpected end of data");

    ByteBuilder three;
    // Each entry takes at least one byte, so a count of 3 cannot fit in 2 bytes and is refused up
    // front. With a third zero byte the same data is three empty texts.
    three.fixed("t", 64).u16(0xFFFF).u16(3).zeros(2);
    EXPECT_EQ(errorOf([&] { readTextList(three.span()); }), "STR#: entry count larger than the data");
    three.zeros(1);
    EXPECT_EQ(readTextList(three.span()).entries.size(), 3u);

    ByteBuilder unterminated;
    // The description has no closing zero, so the reader runs into the end of the data.
    unterminated.fixed("t", 64).u16(0xFFFE).u16(1).raw("text").u8(0).raw("desc");
    EXPECT_EQ(errorOf([&] { readTextList(unterminated.span()); }), "BinaryReader: unexpected end of data");
    ByteBuilder overLength;
    // The length says 5 while 3 bytes are left.
    overLength.fixed("t", 64).u8(0).u8(1).u8(5).raw("abc");
    EXPECT_EQ(errorOf([&] { readTextList(overLength.span()); }), "BinaryReader: unexpected end of data");
}

TEST(TextList, WritesTheNewestFormat) {
    TextList list;
    // A name of 64 characters fills the field with no room for a closing zero, and both directions
    // must handle that.
    list.name = std::string(64, 'N');
    list.entries = {{0, "zero", ""}, {1, "one", "first"}, {1, "uno", ""}, {2, "deux", "d"}};
    const auto bytes = writeTextList(list);
    ByteBuilder expected;
    expected.raw(list.name).u16(0xFFFD).u16(4);
    expected.u8(0).raw("zero").u8(0).u8(0);
    expected.u8(1).raw("one").u8(0).raw("first").u8(0);
    expected.u8(1).raw("uno").u8(0).u8(0);
    expected.u8(2).raw("deux").u8(0).raw("d").u8(0);
    EXPECT_EQ(bytes, expected.bytes);

    const auto back = readTextList(bytes);
    EXPECT_EQ(back.name, list.name);
    EXPECT_EQ(back.format, 0xFFFD);
    ASSERT_EQ(back.entries.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.entries[i].language, list.entries[i].language);
        EXPECT_EQ(back.entries[i].text, list.entries[i].text);
        EXPECT_EQ(back.entries[i].description, list.entries[i].description);
    }
    // The read list kept all that the format stores, so writing it again gives the same bytes.
    EXPECT_EQ(writeTextList(back), bytes);

    // A list read in format 0 is written as 0xFFFD, language 1, no descriptions.
    ByteBuilder counted;
    counted.fixed("c", 64).u8(0).u8(1).u8(2).raw("hi");
    ByteBuilder newest;
    newest.fixed("c", 64).u16(0xFFFD).u16(1).u8(1).raw("hi").u8(0).u8(0);
    EXPECT_EQ(writeTextList(readTextList(counted.span())), newest.bytes);
}

TEST(TextList, WriterRefuses) {
    struct Case {
        const char* what;
        TextList list;
        const char* error;
    };
    auto withLanguages = [](std::initializer_list<int> languages) {
        TextList l;
        for (int lang : languages) l.entries.push_back(Entry{static_cast<std::uint8_t>(lang), "t", ""});
        return l;
    };
    TextList longName;
    longName.name = std::string(65, 'n');
    TextList zeroName;
    // The length is passed because a plain literal would end at the embedded zero and the name
    // would be just "a".
    zeroName.name = std::string("a\0b", 3);
    TextList zeroText = withLanguages({1});
    zeroText.entries[0].description = std::string("x\0", 2);
    TextList many;
    // One more than the 16-bit count can express.
    many.entries.resize(65536);
    const Case cases[] = {
        {"name too long", longName, "STR#: a name the game cannot write"},
        {"zero in name", zeroName, "STR#: a name the game cannot write"},
        {"zero in text", zeroText, "STR#: a text with a zero byte cannot be written"},
        {"too many", many, "STR#: too many entries to write"},
        {"rising", withLanguages({0, 1, 1, 2, 100, 128}), "no error"},
        {"falling languages are written as given", withLanguages({2, 1, 0, 255}), "no error"},
    };
    // errorOf returns "no error" when nothing is thrown, so the accepted lists fit in the same
    // table. They also show that the writer neither sorts languages nor demands an order.
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { writeTextList(c.list); }), c.error) << c.what;
}

// The game's own lists add languages at the end (35 before 26); reading and writing such a list
// unchanged must give back its bytes. Bytes after the last entry are the only thing that may go.
TEST(TextList, WritesBackTheGamesOwnOrder) {
    auto stored = [](std::initializer_list<int> languages, std::string_view trailing) {
        ByteBuilder b;
        b.fixed("Want texts", 64).u16(0xFFFD).u16(static_cast<std::uint16_t>(languages.size()));
        int n = 0;
        for (int lang : languages) {
            b.u8(static_cast<std::uint8_t>(lang)).raw("text " + std::to_string(n)).u8(0);
            // Even entries get a description and odd ones an empty one, so both forms are written
            // back.
            b.raw(n % 2 ? "" : "note").u8(0);
            ++n;
        }
        // Taken before the trailing bytes are added, since the comparison below must stop at the
        // last entry.
        const std::size_t entriesEnd = b.bytes.size();
        b.raw(trailing);
        return std::pair{b.bytes, entriesEnd};
    };
    struct Case {
        const char* what;
        std::initializer_list<int> languages;
        std::string_view trailing;
    };
    const Case cases[] = {
        {"in order", {0, 1, 1, 2, 2}, ""},
        {"languages added at the end", {1, 1, 35, 35, 26, 26}, ""},
        {"falling through zero", {26, 1, 0, 255}, ""},
        {"bytes after the last entry", {1, 35, 26}, "\x01\x02 pad"},
    };
    for (const auto& c : cases) {
        const auto [bytes, entriesEnd] = stored(c.languages, c.trailing);
        const auto list = readTextList(bytes);
        ASSERT_EQ(list.entries.size(), c.languages.size()) << c.what;
        std::size_t i = 0;
        for (int lang : c.languages) EXPECT_EQ(list.entries[i++].language, lang) << c.what;
        const auto written = writeTextList(list);
        // The trailing bytes are dropped by the first write. The next line checks that a second
        // pass changes nothing more.
        EXPECT_EQ(written, std::vector<std::byte>(bytes.begin(), bytes.begin() + entriesEnd)) << c.what;
        EXPECT_EQ(writeTextList(readTextList(written)), written) << c.what;
    }
}

TEST(ObjectDefinition, WordsByLength) {
    struct Case {
        std::size_t size;
        std::size_t words;
    };
    // Words start at 64 and take 2 bytes each, so 279 bytes give 215 / 2 = 107 words and the odd
    // byte is ignored. The count stops at 108, which 280 bytes reach, so 400 bytes give no more.
    for (const auto c : {Case{64, 0}, Case{65, 0}, Case{67, 1}, Case{279, 107}, Case{280, 108}, Case{400, 108}}) {
        ByteBuilder b;
        b.fixed("object", 64);
        // Each word stores its own offset, which lets the last one show where reading stopped: for
        // 108 words it is 64 + 2 * 107 = 278.
        for (std::size_t i = 64; i + 1 < c.size; i += 2) b.u16(static_cast<std::uint32_t>(i));
        if (b.size() < c.size) {
            b.u8(0xEE);
        }
        const auto def = ts2::objd::readObjectDefinition(b.span());
        EXPECT_EQ(def.name, "object");
        ASSERT_EQ(def.words.size(), c.words) << c.size;
        if (c.words) {
            EXPECT_EQ(def.words.back(), 64 + 2 * (c.words - 1));
        }
    }
    ByteBuilder tiny;
    tiny.zeros(63);
    EXPECT_EQ(errorOf([&] { ts2::objd::readObjectDefinition(tiny.span()); }), "BinaryReader: unexpected end of data");
}
