#pragma once
// Writing object records in the newest layout, version 216, the only one the
// game writes. Every member is written with the value it holds, so a version-216
// record read by xobj.hpp comes back byte for byte when its stored values had
// the forms written here. Older records are brought to 216 by upgradeRecord.
// Lots saved by older games keep their records at the lot's version: those
// layouts (147 to 215) are written by writeOlderObjectRecord, for making such lots.

#include "formats/xobj.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ts2::xobj {

class RecordWriter {
public:
    // `version`: the layout written; members it does not store must hold what its reader gives.
    explicit RecordWriter(bool archived, std::uint32_t version = kWrittenVersion)
        : archived_(archived), version_(version) {}

    std::vector<std::byte>& bytes() { return out_; }
    std::vector<std::byte> take() { return std::move(out_); }

    void writeU8(std::uint8_t value);
    void writeU16(std::uint16_t value);
    void writeU32(std::uint32_t value);
    void writeCount16(std::size_t count); // refused above 32767
    void writeWords(std::span<const std::int16_t> words);
    void writeWords8(const std::array<std::int16_t, 8>& words);
    void writeText(std::string_view text); // 7-bit length, or u32 length when archived
    void writeHeadBlock(const HeadBlock& head);
    void writeStackFrame(const StackFrame& frame);
    void writeObjectRef(const ObjectRef& ref);
    void writeObjectRefList(const std::vector<ObjectRef>& refs);
    void writePersonState(const PersonState& state);
    void writeBody(const ObjectRecord& record, int kind);
    bool writesTriples() const { return version_ >= 149; }
    bool writesFixedEntries() const { return version_ >= 150; }

private:
    void writeCount32Signed(std::size_t count);
    std::vector<std::byte> out_;
    bool archived_;
    std::uint32_t version_;
};

// The 64 header bytes followed by the plain body.
std::vector<std::byte> writeObjectRecord(const ObjectRecord& record, int kind);
// The archived body alone.
std::vector<std::byte> writeArchivedRecord(const ObjectRecord& record, int kind);
// The 64 header bytes and the plain body in the layout of the record's own version, 147 to
// 215 (an older lot's records); refuses a member that layout does not store unless it holds
// what the reader of that version gives.
std::vector<std::byte> writeOlderObjectRecord(const ObjectRecord& record, int kind);
// A record of version 147 to 215 with an object part, brought to version 216;
// empty for anything else, and for a person whose state could not be read.
std::optional<ObjectRecord> upgradeRecord(ObjectRecord record);
std::vector<std::byte> headBlockBytes(const HeadBlock& head);
void writeObjectPart(RecordWriter& writer, const ObjectPart& part, int kind);

} // namespace ts2::xobj
