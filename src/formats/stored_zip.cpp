/*
 * Builds a ZIP archive in one pass over the entries after a first pass has checked every limit.
 * The second pass appends each local header, name and data to the output while collecting the
 * matching central records in a separate buffer. That buffer and the end record then follow the
 * data. A refused list gives an empty result, so no partial archive gets out.
 */
#include "formats/stored_zip.hpp"

#include "formats/byte_append.hpp"

#include <array>

namespace ts2 {

namespace {

constexpr std::uint64_t kSizeLimit = 0xFFFFFFFFu;
constexpr std::size_t kNameLimit = 0xFFFF;
constexpr std::size_t kEntryLimit = 0xFFFF;
constexpr std::uint16_t kVersion = 20;
// An MS-DOS date: year 0 counts from 1980, month 1 sits at bit 5 and day 1 at bit 0, which makes
// 32 + 1 = 0x21. A zero would mean month 0 and day 0.
constexpr std::uint16_t kDate1980 = 0x0021;

const std::array<std::uint32_t, 256>& crcTable() {
    // A function-local static is made once even when two threads ask at once.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight steps, one for each bit of the index, low bit first to suit the reflected
            // polynomial.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

void appendU16(std::vector<std::byte>& out, std::uint16_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte(v >> 8));
}

void appendName(std::vector<std::byte>& out, const std::string& name) {
    for (char c : name) out.push_back(std::byte(static_cast<unsigned char>(c)));
}

// The fields that the local and the central header share, from "version needed" on.
void appendCommon(std::vector<std::byte>& out, std::uint32_t crc, std::uint32_t size, std::uint16_t nameLength) {
    appendU16(out, kVersion);
    appendU16(out, 0); // flags
    appendU16(out, 0); // stored
    appendU16(out, 0); // time
    appendU16(out, kDate1980);
    appendU32(out, crc);
    // Compressed and uncompressed size, equal because the data is stored.
    appendU32(out, size);
    appendU32(out, size);
    appendU16(out, nameLength);
    appendU16(out, 0); // extra field
}

} // namespace

std::uint32_t zipCrc32(std::span<const std::byte> bytes) {
    const auto& table = crcTable();
    // Starting from all ones makes leading zero bytes count. Empty input gives 0 after the final
    // complement.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::byte b : bytes) c = table[(c ^ std::to_integer<std::uint32_t>(b)) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::vector<std::byte> storedZip(std::span<const ZipEntry> entries) {
    if (entries.empty()) return {};
    std::uint64_t estimate = 0;
    std::size_t directorySize = 0;
    for (const ZipEntry& e : entries) {
        if (e.bytes.size() >= kSizeLimit || e.name.size() > kNameLimit) return {};
        // An upper bound: the fixed parts take 30 bytes in the local header and 46 in the central
        // one, plus 22 once for the end record, so 128 covers even a single entry. It keeps every
        // offset within 32 bits and spares the buffer from growing.
        estimate += e.bytes.size() + 2 * e.name.size() + 128;
        directorySize += 46 + e.name.size();
        // Checked per entry too, so the sum can't wrap with a huge list.
        if (estimate >= kSizeLimit) return {};
    }
    if (entries.size() > kEntryLimit) return {};

    std::vector<std::byte> out;
    out.reserve(static_cast<std::size_t>(estimate));
    std::vector<std::byte> directory;
    directory.reserve(directorySize);
    for (const ZipEntry& e : entries) {
        // Taken before the local header is appended, since the central record must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = zipCrc32(e.bytes);
        const auto size = static_cast<std::uint32_t>(e.bytes.size());
        const auto nameLength = static_cast<std::uint16_t>(e.name.size());

        appendU32(out, 0x04034B50);
        appendCommon(out, crc, size, nameLength);
        appendName(out, e.name);
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());

        appendU32(directory, 0x02014B50);
        appendU16(directory, kVersion); // made by
        appendCommon(directory, crc, size, nameLength);
        appendU16(directory, 0); // comment
        appendU16(directory, 0); // disk
        appendU16(directory, 0); // internal attributes
        appendU32(directory, 0); // external attributes
        appendU32(directory, offset);
        appendName(directory, e.name);
    }
    // Must be read before the directory is appended, while the size still marks where the
    // directory starts.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    appendU32(out, 0x06054B50);
    appendU16(out, 0);
    appendU16(out, 0);
    // The count on this disk, then the total; they agree because there is just one disk.
    appendU16(out, static_cast<std::uint16_t>(entries.size()));
    appendU16(out, static_cast<std::uint16_t>(entries.size()));
    appendU32(out, static_cast<std::uint32_t>(directory.size()));
    appendU32(out, directoryOffset);
    appendU16(out, 0);
    return out;
}

} // namespace ts2
