/*
 * Checks the steps that turn a crash folder into a zip archive and the form fields that go with
 * it. The archive tests build a zip with storedZip and parse it back with readStoredZip, which
 * compares the directory, the local headers and the data with each other. The other tests pass
 * bytes directly or write files into a temporary folder, then compare the version, the entries,
 * the digest and the form text with fixed values. Limits are mostly tried on both sides of their
 * edge.
 */
#include "app/report/report_archive.hpp"
#include "diagnostics/redaction.hpp"
#include "formats/binary_reader.hpp"
#include "formats/stored_zip.hpp"

#include "report_service.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ts2::test::bytesOf;
using ts2::test::TempFolder;

std::string textOf(std::span<const std::byte> b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

struct ReadEntry {
    std::string name;
    std::string data;
    // Where the entry's local header starts, counted from the start of the archive; the data comes
    // after header and name.
    std::uint32_t offset;
};

// Reads a stored archive back through its central directory and checks every header against
// the local one and every CRC against the data.
std::vector<ReadEntry> readStoredZip(std::span<const std::byte> zip) {
    // Each read moves the position on, so the order of the calls below is the layout of the
    // record.
    auto end = ts2::readerOf(zip);
    // The end record is 22 bytes long when it carries no comment, which the zero length read last
    // confirms.
    end.position = zip.size() - 22;
    EXPECT_EQ(end.readU32(), 0x06054B50u);
    EXPECT_EQ(end.readU16(), 0);
    EXPECT_EQ(end.readU16(), 0);
    // The count is stored twice, for this disk and for the whole archive; they agree in a
    // single-part archive.
    const std::uint16_t count = end.readU16();
    EXPECT_EQ(end.readU16(), count);
    const std::uint32_t directorySize = end.readU32();
    const std::uint32_t directoryOffset = end.readU32();
    EXPECT_EQ(end.readU16(), 0);
    // The directory must end exactly where the end record begins, with no gap.
    EXPECT_EQ(std::uint64_t(directoryOffset) + directorySize + 22, zip.size());

    std::vector<ReadEntry> entries;
    auto dir = ts2::readerOf(zip);
    dir.position = directoryOffset;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(dir.readU32(), 0x02014B50u);
        EXPECT_EQ(dir.readU16(), 20);
        EXPECT_EQ(dir.readU16(), 20);
        EXPECT_EQ(dir.readU16(), 0);
        EXPECT_EQ(dir.readU16(), 0);
        EXPECT_EQ(dir.readU16(), 0);
        // A DOS date packs year, month and day: 0x21 is 1 << 5 | 1, so month 1, day 1 of year 0,
        // which is 1980. A fixed date keeps the clock out of the archive.
        EXPECT_EQ(dir.readU16(), 0x21);
        const std::uint32_t crc = dir.readU32();
        const std::uint32_t size = dir.readU32();
        // Stored data isn't compressed, so both sizes are equal.
        EXPECT_EQ(dir.readU32(), size);
        const std::uint16_t nameLength = dir.readU16();
        // Passes the extra and comment lengths, the disk number and the attributes: 2 + 2 + 2 + 2
        // + 4 bytes.
        dir.skip(12);
        const std::uint32_t offset = dir.readU32();
        const std::string name = dir.readBytes(nameLength);

        // A second reader, so that `dir` keeps its place in the directory.
        auto local = ts2::readerOf(zip);
        local.position = offset;
        EXPECT_EQ(local.readU32(), 0x04034B50u);
        EXPECT_EQ(local.readU16(), 20);
        // Flags, method and time, two bytes each.
        local.skip(6);
        EXPECT_EQ(local.readU16(), 0x21);
        EXPECT_EQ(local.readU32(), crc);
        EXPECT_EQ(local.readU32(), size);
        EXPECT_EQ(local.readU32(), size);
        EXPECT_EQ(local.readU16(), nameLength);
        // With no extra field the data follows the name directly, which the view below relies on.
        EXPECT_EQ(local.readU16(), 0);
        EXPECT_EQ(local.readBytes(nameLength), name);
        const auto data = local.view(size);
        EXPECT_EQ(ts2::zipCrc32(data), crc);
        entries.push_back({name, textOf(data), offset});
    }
    // The entries must use up the directory size given in the end record.
    EXPECT_EQ(dir.position, std::uint64_t(directoryOffset) + directorySize);
    return entries;
}

TEST(StoredZip, TwoEntriesReadBackWithTheirOffsets) {
    const std::vector<ts2::ZipEntry> entries{{"orvane.dmp", bytesOf("MDMP dump bytes")},
                                             {"crash.txt", bytesOf("text")}};
    const auto zip = ts2::storedZip(entries);
    const auto read = readStoredZip(zip);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "orvane.dmp");
    EXPECT_EQ(read[0].data, "MDMP dump bytes");
    EXPECT_EQ(read[0].offset, 0u);
    EXPECT_EQ(read[1].name, "crash.txt");
    EXPECT_EQ(read[1].data, "text");
    // The first entry takes a 30-byte header, a 10-byte name and 15 bytes of data, so the second
    // starts at 55.
    EXPECT_EQ(read[1].offset, 30u + 10 + 15);
    // Two local entries of 55 and 43 bytes, two directory entries of 56 and 55 and the end record
    // of 22 give 231.
    EXPECT_EQ(zip.size(), (30u + 10 + 15) + (30 + 9 + 4) + (46 + 10) + (46 + 9) + 22);
}

TEST(StoredZip, EmptyEntryHasCrcZeroAndTheStandardCrcIsUsed) {
    EXPECT_EQ(ts2::zipCrc32(bytesOf("123456789")), 0xCBF43926u);
    const auto zip = ts2::storedZip(std::vector<ts2::ZipEntry>{{"empty", {}}});
    const auto read = readStoredZip(zip);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].data, "");
    auto r = ts2::readerOf(zip);
    // In the first local header the CRC sits after 4 + 5 * 2 = 14 bytes, followed by the two
    // sizes.
    r.position = 14;
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_EQ(r.readU32(), 0u);
}

TEST(StoredZip, LimitsGiveAnEmptyArchive) {
    EXPECT_TRUE(ts2::storedZip(std::vector<ts2::ZipEntry>{}).empty());
    // Name length is a 16-bit field, so 65535 is the longest name that fits; one more gives an
    // empty result instead of a cut name.
    const auto longest = ts2::storedZip(std::vector<ts2::ZipEntry>{{std::string(65535, 'n'), bytesOf("x")}});
    ASSERT_FALSE(longest.empty());
    EXPECT_EQ(readStoredZip(longest)[0].name.size(), 65535u);
    EXPECT_TRUE(ts2::storedZip(std::vector<ts2::ZipEntry>{{std::string(65536, 'n'), {}}}).empty());
    // The entry count is 16 bits as well. The names are all the same, which the writer accepts.
    std::vector<ts2::ZipEntry> many(65535, ts2::ZipEntry{"e", {}});
    EXPECT_EQ(readStoredZip(ts2::storedZip(many)).size(), 65535u);
    many.push_back({"e", {}});
    EXPECT_TRUE(ts2::storedZip(many).empty());
}

TEST(ReportVersion, TakesTheVersionLineOrTheFallback) {
    // The line counts only after a line break, so not at the very start of the text. Its value
    // ends at CR, LF or the end of the text and must have 1 to 64 characters; otherwise the
    // fallback is used.
    const struct {
        std::string text;
        std::string version;
    } cases[] = {
        {"Orvane crashed\n\nVersion: 1.2.3\nWhen: now\n", "1.2.3"},
        {"Orvane crashed\r\nVersion: 1.2 beta\r\nWhen: now", "1.2 beta"},
        {"x\nVersion: at the end", "at the end"},
        {"x\nVersion: \nWhen", "fallback"},
        {"x\nVersion: " + std::string(64, 'v') + "\n", std::string(64, 'v')},
        {"x\nVersion: " + std::string(65, 'v') + "\n", "fallback"},
        {"Version: 9 on the first line\n", "fallback"},
        {"\nVersion:", "fallback"},
        {"", "fallback"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::reportVersion(bytesOf(c.text), "fallback"), c.version) << c.text;
}

TEST(ReadWholeFile, LimitIsInclusive) {
    TempFolder folder;
    ts2::test::writeFile(folder / "f", bytesOf("12345"));
    EXPECT_EQ(textOf(*app::readWholeFile(folder / "f", 5)), "12345");
    EXPECT_FALSE(app::readWholeFile(folder / "f", 4));
    EXPECT_FALSE(app::readWholeFile(folder / "missing", 5));
    // A folder exists but can't be read as a file, so it gives no value either.
    EXPECT_FALSE(app::readWholeFile(folder.path(), 1 << 20));
}

TEST(ReadCrashFolder, DumpDecidesCrashTextIsOptionalAndBothAreScrubbed) {
    TempFolder folder;
    EXPECT_FALSE(app::readCrashFolder(folder.path(), "9.9"));

    const ts2::log::Redaction redaction = ts2::log::currentUserRedaction();
    // Without a known user name there is nothing to scrub, so the checks for it are skipped below.
    const std::string name = redaction.names.empty() ? std::string("nobody") : redaction.names.front();
    ts2::test::writeFile(folder / "orvane.dmp", bytesOf("MDMP /home/" + name + "/game"));
    auto contents = app::readCrashFolder(folder.path(), "9.9");
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->version, "9.9");
    EXPECT_FALSE(contents->crashText);
    if (!redaction.names.empty()) {
        // Each character becomes one underscore, so the dump keeps its length and its offsets.
        EXPECT_EQ(textOf(contents->dump), "MDMP /home/" + std::string(name.size(), '_') + "/game");
    }
    const auto entries = app::reportEntries(std::move(*contents));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "orvane.dmp");

    std::string text = "Orvane crashed\n\nVersion: 1.0\nlog /home/" + name + "/x\n";
    // Pads the text to exactly the limit, which is still accepted.
    text.resize(app::kCrashTextLimit, '.');
    ts2::test::writeFile(folder / "crash.txt", bytesOf(text));
    contents = app::readCrashFolder(folder.path(), "9.9");
    ASSERT_TRUE(contents && contents->crashText);
    EXPECT_EQ(contents->version, "1.0");
    EXPECT_EQ(contents->crashText->size(), app::kCrashTextLimit);
    if (!redaction.names.empty()) {
        EXPECT_EQ(textOf(*contents->crashText).find("/home/" + name + "/"), std::string::npos);
    }
    EXPECT_EQ(app::reportEntries(std::move(*contents)).size(), 2u);

    // One byte over the limit drops the crash text but keeps the report; the version then comes
    // from the fallback, since its line went with the text.
    text.push_back('.');
    ts2::test::writeFile(folder / "crash.txt", bytesOf(text));
    contents = app::readCrashFolder(folder.path(), "9.9");
    ASSERT_TRUE(contents);
    EXPECT_FALSE(contents->crashText);
    EXPECT_EQ(contents->version, "9.9");

    // Growing the file avoids writing a dump of that size. Too large a dump rejects the whole
    // folder, even with crash.txt present.
    fs::resize_file(folder / "orvane.dmp", app::kDumpLimit + 1);
    EXPECT_FALSE(app::readCrashFolder(folder.path(), "9.9"));
}

TEST(Md5Hex, StandardDigests) {
    EXPECT_EQ(app::md5Hex({}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(app::md5Hex(bytesOf("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CommitForm, BodyBoundaryAndFields) {
    EXPECT_EQ(ts2::multipartBody({}, "B"), "--B--\r\n");
    EXPECT_EQ(ts2::multipartBody({{"a", "1"}, {"b", "x y"}}, "B"),
              "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nx y\r\n--B--\r\n");
    // Only the first 16 digits of the digest go into the boundary; an empty digest leaves the bare
    // prefix.
    EXPECT_EQ(app::commitBoundary("900150983cd24fb0d6963f7d28e17f72"), "----OrvaneReport900150983cd24fb0");
    EXPECT_EQ(app::commitBoundary(""), "----OrvaneReport");
    const auto form = app::commitForm("1.0", "https://up/x", "abc");
    const app::FormFields expected{
        {"database", "Orvane"}, {"appName", "Orvane"},     {"appVersion", "1.0"}, {"crashType", "Windows.Native"},
        {"crashTypeId", "1"},   {"s3key", "https://up/x"}, {"md5", "abc"}};
    EXPECT_EQ(form, expected);
}

} // namespace
