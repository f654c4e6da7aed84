#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include <stdexcept>

// First byte: the record kind and whether the archived form is read; next two
// bytes: the record version; the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int kind = data[0] % 3;
    const bool archived = (data[0] & 0x80) != 0;
    const std::uint32_t version = (data[1] | (data[2] << 8)) % 260;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 3), size - 3);
    try {
        if (archived) {
            const auto a = ts2::xobj::readArchivedRecord(bytes, kind);
            if (a.used > bytes.size()) __builtin_trap();
            // A record read in full is written without complaint, and its
            // written form reads back to the same bytes.
            const auto out = ts2::xobj::writeArchivedRecord(a.record, kind);
            const auto again = ts2::xobj::readArchivedRecord(out, kind);
            if (again.used != out.size() || ts2::xobj::writeArchivedRecord(again.record, kind) != out) __builtin_trap();
            return 0;
        }
        auto record = ts2::xobj::readObjectRecord(bytes, version, kind);
        if (version != 216) {
            auto up = ts2::xobj::upgradeRecord(std::move(record));
            if (!up) return 0;
            record = std::move(*up);
        }
        const auto out = ts2::xobj::writeObjectRecord(record, kind);
        const auto again = ts2::xobj::readObjectRecord(out, 216, kind);
        if (ts2::xobj::writeObjectRecord(again, kind) != out) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
