/*
 * Reads and writes records of wants, fears and a history of wants grouped by key. There are two
 * paths. readWantsAndFears accepts record versions up to 6 and want versions up to 10, and
 * writeOlderWantsAndFears puts versions 1 to 5 back in their own layout. readExactWantsAndFears
 * accepts just the newest layout, which is the one writeWantsAndFears produces, and answers
 * nullopt for the rest. Which fields are present depends on the version numbers, so the version
 * tests in a reader and its writer must stay in step.
 */
#include "formats/wants_and_fears.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ts2::swaf {

namespace {

constexpr std::uint32_t kRecordVersion = 6;
constexpr std::uint32_t kWantVersion = 10;
constexpr std::uint32_t kHistoryVersion = 2;
constexpr std::uint32_t kLargestList = 65536;
// Made up of version 4, simId 2, wantId 4, argType 1, secondArg 2, three numbers 12 and flag 1.
constexpr std::uint64_t kSmallestWant = 26; // a version 10 want without an argument
// A key and a want count of four bytes each, for a group whose list is empty.
constexpr std::uint64_t kSmallestGroup = 8;

// Before version 10 an argument of type 6 was stored as an index into these.
constexpr std::array<std::uint32_t, 8> kIndexedArguments = {0xD05FDB91, 0x905FDBB5, 0x505FDBC6, 0xB05FDC1B,
                                                            0x505FDC28, 0x105FDC52, 0x705FDC8F, 0x305FDC9F};

// Thrown by readExactWant and caught in readExactWantsAndFears, which turns it into nullopt. It is
// not a std::runtime_error, hence the separate handler there.
struct NotWritten {};

// The 16-bit step extends the sign: 0xFFFF becomes -1, not 65535.
std::int32_t readI16(BinaryReader& r) { return static_cast<std::int16_t>(r.readU16()); }
std::int32_t readI32(BinaryReader& r) { return static_cast<std::int32_t>(r.readU32()); }

Want readWant(BinaryReader& r) {
    Want w;
    w.version = r.readU32();
    const std::uint32_t v = w.version;
    if (v > kWantVersion) throw std::runtime_error("swaf: unknown want version");
    w.simId = r.readU16();
    w.wantId = r.readU32();
    w.argType = r.readU8();
    // Whether secondArg is stored depends on both type and version. Types 4, 5 and 6 keep this
    // default; type 0 has it from version 7, type 1 from version 8, and types 2 and 3 from version
    // 3. writeOlderWant repeats the same table.
    bool second = v >= 2;
    switch (w.argType) {
    case 0: second = v >= 7; break;
    case 1:
        w.arg = readI16(r);
        second = v >= 8;
        break;
    case 2:
        w.arg = readI32(r);
        second = v >= 3;
        break;
    case 3:
        // In version 1 and below, types 3 to 6 store no argument, so nothing may be consumed here
        // and arg keeps its initial value.
        if (v >= 2) w.arg = readI32(r);
        second = v >= 3;
        break;
    case 4:
        if (v >= 2) w.arg = readI16(r);
        break;
    case 5:
        if (v >= 2) w.arg = readI32(r);
        break;
    case 6:
        if (v >= 10) {
            w.arg = readI32(r);
        } else if (v >= 2) {
            const std::int32_t index = readI16(r);
            // The index counts from 1, so 1 selects the first entry and 8 the last. Anything else
            // becomes 0.
            w.arg = index >= 1 && index <= 8 ? static_cast<std::int32_t>(kIndexedArguments[index - 1]) : 0;
        }
        break;
    default: throw std::runtime_error("swaf: unknown argument type");
    }
    if (second) w.secondArg = r.readU16();
    // One number is always there, a second from version 6 and a third from version 9, so the
    // length of the vector tells which layout was read.
    w.numbers.push_back(r.readU32());
    if (v >= 6) w.numbers.push_back(r.readU32());
    if (v >= 9) w.numbers.push_back(r.readU32());
    if (v >= 5) w.flag = r.readU8();
    return w;
}

std::vector<Want> readWantList(BinaryReader& r) {
    const std::uint32_t n = r.readU32();
    // Refuses an oversized count before the loop; the list then grows as wants are read instead of
    // being sized from the count.
    if (n > kLargestList) throw std::runtime_error("swaf: too many wants");
    std::vector<Want> wants;
    for (std::uint32_t i = 0; i < n; ++i) wants.push_back(readWant(r));
    return wants;
}

Want readExactWant(BinaryReader& r) {
    if (r.readU32() != kWantVersion) throw NotWritten{};
    // Steps back over the version just examined, because readWant reads it again as its first
    // field.
    r.position -= 4;
    return readWant(r);
}

std::vector<Want> readExactWantList(BinaryReader& r) {
    const std::uint32_t n = r.readCount(kSmallestWant);
    std::vector<Want> wants;
    wants.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) wants.push_back(readExactWant(r));
    return wants;
}

void writeWantList(std::vector<std::byte>& out, const std::vector<Want>& wants) {
    checkListLength(wants.size());
    appendU32(out, static_cast<std::uint32_t>(wants.size()));
    for (const Want& w : wants) writeWant(out, w);
}

// True when the upper half merely repeats the sign: 0xFFFFFFFF is -1 both ways and fits, while
// 0x0000FFFF is 65535 against -1 and does not.
bool fitsI16(std::uint32_t value) { return static_cast<std::int32_t>(value) == static_cast<std::int16_t>(value); }

} // namespace

SlotCounts WantsAndFears::slotCounts() const {
    SlotCounts c;
    // Version 1 and below store no slot numbers, so 4 wants and 3 fears are assumed; stored
    // numbers are capped at 64.
    c.wants = version > 1 ? std::min<std::uint32_t>(wantSlots, 64) : 4;
    c.fears = version > 1 ? std::min<std::uint32_t>(fearSlots, 64) : 3;
    // The stored number is one less than the count, so a stored 0 gives 1, the same as for
    // versions before 4.
    c.third = version >= 4 ? thirdSlots + 1 : 1;
    return c;
}

WantsAndFears readWantsAndFears(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    WantsAndFears s;
    s.version = r.readU32();
    const std::uint32_t v = s.version;
    if (v > kRecordVersion) throw std::runtime_error("swaf: unknown version");
    if (v > 2) {
        // The word is kept as read, since any non-zero value announces a want and
        // writeOlderWantsAndFears writes it back unchanged.
        s.hasCurrent = r.readU32();
        if (s.hasCurrent != 0) s.current = readWant(r);
    }
    if (v > 1) s.wantSlots = r.readU32();
    s.wants = readWantList(r);
    if (v > 1) s.fearSlots = r.readU32();
    s.fears = readWantList(r);
    if (v > 3) s.thirdSlots = r.readU32();
    s.historyVersion = r.readU32();
    if (s.historyVersion > kHistoryVersion) throw std::runtime_error("swaf: unknown history version");
    if (s.historyVersion > 1) s.historyWord = r.readU32();
    const std::uint32_t groups = r.readU32();
    if (groups > kLargestList) throw std::runtime_error("swaf: too many history groups");
    for (std::uint32_t i = 0; i < groups; ++i) {
        const std::int32_t key = readI32(r);
        std::vector<Want> wants = readWantList(r);
        // Groups that repeat a key are joined in file order, and a group without wants still
        // creates its entry. The exact reader keeps repeated keys as separate groups.
        auto& joined = s.history[key];
        for (Want& w : wants) joined.push_back(std::move(w));
    }
    // Bytes after the history are counted here, not refused.
    s.bytesLeft = r.remaining();
    return s;
}

std::optional<ExactWantsAndFears> readExactWantsAndFears(std::span<const std::byte> bytes, std::uint64_t* bytesLeft) {
    try {
        BinaryReader r = readerOf(bytes);
        if (r.readU32() != kRecordVersion) return std::nullopt;
        ExactWantsAndFears s;
        const std::uint32_t hasCurrent = r.readU32();
        // writeWantsAndFears emits just 0 or 1, so another value could not be reproduced and the
        // record is declined.
        if (hasCurrent > 1) return std::nullopt;
        if (hasCurrent == 1) s.current = readExactWant(r);
        s.wantSlots = r.readU32();
        s.wants = readExactWantList(r);
        s.fearSlots = r.readU32();
        s.fears = readExactWantList(r);
        s.thirdSlots = r.readU32();
        if (!fitsI16(s.thirdSlots)) return std::nullopt;
        if (r.readU32() != kHistoryVersion) return std::nullopt;
        s.historyWord = r.readU32();
        const std::uint32_t groups = r.readCount(kSmallestGroup);
        s.history.reserve(groups);
        for (std::uint32_t i = 0; i < groups; ++i) {
            // The key is read in its own statement because the order in which call arguments are
            // evaluated is unspecified, and the key must leave the reader before the wants.
            const std::int32_t key = readI32(r);
            s.history.emplace_back(key, readExactWantList(r));
        }
        // A caller who passes bytesLeft accepts a tail and learns its length; with null, a tail
        // makes the result nullopt. When an earlier check fails, the caller's variable is left
        // untouched.
        if (bytesLeft) *bytesLeft = r.remaining();
        else if (r.remaining() != 0) return std::nullopt;
        return s;
    } catch (const NotWritten&) {
        return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

void writeWant(std::vector<std::byte>& out, const Want& w) {
    // The checks come before the first append, so a refused want adds no partial bytes to out,
    // though wants written earlier remain in it.
    if (w.argType > 6) throw std::runtime_error("swaf: a want type the game does not write");
    const bool shortArg = w.argType == 1 || w.argType == 4;
    if (shortArg && (w.arg < -32768 || w.arg > 32767))
        throw std::runtime_error("SWAF: a want's argument does not fit its 16 bits");
    if (w.numbers.size() != 3) throw std::runtime_error("swaf: a want without its three numbers");
    // The version is fixed at 10 whatever w.version says, which is why exactly three numbers are
    // required above.
    appendU32(out, kWantVersion);
    appendU16(out, w.simId);
    appendU32(out, w.wantId);
    appendU8(out, w.argType);
    if (shortArg) appendI16(out, static_cast<std::int16_t>(w.arg));
    else if (w.argType != 0) appendI32(out, w.arg);
    appendU16(out, w.secondArg);
    for (std::uint32_t n : w.numbers) appendU32(out, n);
    appendU8(out, w.flag);
}

std::vector<std::byte> writeWantsAndFears(const ExactWantsAndFears& s) {
    // The slot number the exact reader takes back is a 16-bit number widened.
    if (!fitsI16(s.thirdSlots)) throw std::runtime_error("swaf: a slot number that does not fit 16 bits");
    std::vector<std::byte> out;
    appendU32(out, kRecordVersion);
    appendU32(out, s.current ? 1 : 0);
    if (s.current) writeWant(out, *s.current);
    appendU32(out, s.wantSlots);
    writeWantList(out, s.wants);
    appendU32(out, s.fearSlots);
    writeWantList(out, s.fears);
    appendU32(out, s.thirdSlots);
    appendU32(out, kHistoryVersion);
    appendU32(out, s.historyWord);
    checkListLength(s.history.size());
    appendU32(out, static_cast<std::uint32_t>(s.history.size()));
    for (const auto& [key, wants] : s.history) {
        appendI32(out, key);
        writeWantList(out, wants);
    }
    return out;
}

namespace {

// Called when a field holds something the chosen version has no room for, so that writing fails
// instead of silently losing the value.
[[noreturn]] void notInLayout() {
    throw std::runtime_error("swaf: the record holds a value its version does not store");
}

// One want in the layout of its own version, as readWant takes it back.
void writeOlderWant(std::vector<std::byte>& out, const Want& w) {
    const std::uint32_t v = w.version;
    // Version 0 is refused here although readWant accepts it.
    if (v < 1 || v > kWantVersion) throw std::runtime_error("swaf: a want version the game did not write");
    if (w.argType > 6) throw std::runtime_error("swaf: a want type the game does not write");
    appendU32(out, v);
    appendU16(out, w.simId);
    appendU32(out, w.wantId);
    appendU8(out, w.argType);
    bool second = v >= 2;
    const auto shortArg = [&] {
        if (!fitsI16(static_cast<std::uint32_t>(w.arg)))
            throw std::runtime_error("SWAF: a want's argument does not fit its 16 bits");
        appendI16(out, static_cast<std::int16_t>(w.arg));
    };
    switch (w.argType) {
    case 0:
        if (w.arg != 0) notInLayout();
        second = v >= 7;
        break;
    case 1:
        shortArg();
        second = v >= 8;
        break;
    case 2:
        appendI32(out, w.arg);
        second = v >= 3;
        break;
    case 4:
        if (v >= 2) shortArg();
        else if (w.arg != 0) notInLayout();
        break;
    case 6:
        if (v >= 10) {
            appendI32(out, w.arg);
        } else if (v >= 2) {
            // Before version 10 the argument is an index into the fixed list; 0 stands for none.
            const auto it =
                std::find(kIndexedArguments.begin(), kIndexedArguments.end(), static_cast<std::uint32_t>(w.arg));
            // A zero argument is not in the list and is written as index 0, so it must not be
            // mistaken for an unknown value.
            if (w.arg != 0 && it == kIndexedArguments.end()) notInLayout();
            // Reverses the lookup in readWant: the third entry lies at offset 2 and is written as
            // 3, which the reader turns back into offset 2.
            appendI16(out, w.arg == 0 ? 0 : static_cast<std::int16_t>(it - kIndexedArguments.begin() + 1));
        } else if (w.arg != 0) {
            notInLayout();
        }
        break;
    default: // 3 and 5
        if (v >= 2) appendI32(out, w.arg);
        else if (w.arg != 0) notInLayout();
        // Type 5 keeps the default and has secondArg from version 2 on.
        if (w.argType == 3) second = v >= 3;
        break;
    }
    if (second) appendU16(out, w.secondArg);
    else if (w.secondArg != 0) notInLayout();
    // Version 5 expects one number, version 7 two and version 10 three. Another length would shift
    // the fields after it on reading.
    const std::size_t numbers = 1 + (v >= 6 ? 1 : 0) + (v >= 9 ? 1 : 0);
    if (w.numbers.size() != numbers) notInLayout();
    for (std::uint32_t n : w.numbers) appendU32(out, n);
    if (v >= 5) appendU8(out, w.flag);
    else if (w.flag != 0) notInLayout();
}

void writeOlderWantList(std::vector<std::byte>& out, const std::vector<Want>& wants) {
    // The same limit as in readWantList, so a list written here is not refused for its length when
    // read back.
    if (wants.size() > kLargestList) throw std::runtime_error("swaf: a list is too long to write");
    appendU32(out, static_cast<std::uint32_t>(wants.size()));
    for (const Want& w : wants) writeOlderWant(out, w);
}

} // namespace

std::vector<std::byte> writeOlderWantsAndFears(const WantsAndFears& s) {
    const std::uint32_t v = s.version;
    // Version 6 belongs to writeWantsAndFears, which takes the exact form of the record.
    if (v < 1 || v >= kRecordVersion)
        throw std::runtime_error("swaf: only a record of version 1 to 5 is written in an older layout");
    if (s.historyVersion > kHistoryVersion) throw std::runtime_error("swaf: unknown history version");
    // The word and the optional must agree; otherwise the reader would expect a want that was not
    // written, or take a written one for the next field.
    if ((s.hasCurrent != 0) != s.current.has_value()) notInLayout();
    std::vector<std::byte> out;
    appendU32(out, v);
    if (v > 2) {
        appendU32(out, s.hasCurrent);
        if (s.current) writeOlderWant(out, *s.current);
    } else if (s.current) {
        notInLayout();
    }
    if (v > 1) appendU32(out, s.wantSlots);
    else if (s.wantSlots != 0) notInLayout();
    writeOlderWantList(out, s.wants);
    if (v > 1) appendU32(out, s.fearSlots);
    else if (s.fearSlots != 0) notInLayout();
    writeOlderWantList(out, s.fears);
    if (v > 3) appendU32(out, s.thirdSlots);
    else if (s.thirdSlots != 0) notInLayout();
    appendU32(out, s.historyVersion);
    if (s.historyVersion > 1) appendU32(out, s.historyWord);
    else if (s.historyWord != 0) notInLayout();
    if (s.history.size() > kLargestList) throw std::runtime_error("swaf: a list is too long to write");
    appendU32(out, static_cast<std::uint32_t>(s.history.size()));
    // Groups joined under one key on reading are written as one group, and a tail counted in
    // bytesLeft is not written, so such records do not come back byte for byte.
    for (const auto& [key, wants] : s.history) {
        appendI32(out, key);
        writeOlderWantList(out, wants);
    }
    return out;
}

} // namespace ts2::swaf
