#pragma once
// A Sim's wants and fears (resource type 0xCD95548E; the instance's low 16 bits are the
// Sim's neighbor id): the current want, the open wants and fears, the numbers of want
// and fear slots, and a history of wants in groups.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ts2::swaf {

inline constexpr std::uint32_t kType = 0xCD95548E;

struct Want {
    std::uint32_t version = 10;
    std::uint16_t simId = 0; // neighbor id of the Sim the want belongs to
    std::uint32_t wantId = 0;
    std::uint8_t argType = 0; // 0 to 6: how the argument is stored
    std::int32_t arg = 0;
    std::uint16_t secondArg = 0;
    std::vector<std::uint32_t> numbers; // three in the written form
    std::uint8_t flag = 0;
    friend bool operator==(const Want&, const Want&) = default;
};

struct SlotCounts {
    std::uint32_t wants = 0;
    std::uint32_t fears = 0;
    std::uint32_t third = 0;
};

// What the tolerant reader keeps.
struct WantsAndFears {
    std::uint32_t version = 0;
    std::uint32_t hasCurrent = 0;
    std::optional<Want> current;
    std::uint32_t wantSlots = 0;
    std::vector<Want> wants;
    std::uint32_t fearSlots = 0;
    std::vector<Want> fears;
    std::uint32_t thirdSlots = 0; // one less than it counts
    std::uint32_t historyVersion = 0;
    std::uint32_t historyWord = 0;
    std::map<std::int32_t, std::vector<Want>> history; // groups of one key joined in record order
    std::uint64_t bytesLeft = 0;

    SlotCounts slotCounts() const;
};

// The one written form (version 6 with version 10 wants), field for field.
struct ExactWantsAndFears {
    std::optional<Want> current;
    std::uint32_t wantSlots = 0;
    std::vector<Want> wants;
    std::uint32_t fearSlots = 0;
    std::vector<Want> fears;
    std::uint32_t thirdSlots = 0;
    std::uint32_t historyWord = 0;
    std::vector<std::pair<std::int32_t, std::vector<Want>>> history;
    friend bool operator==(const ExactWantsAndFears&, const ExactWantsAndFears&) = default;
};

// Throws "swaf: ..." or the byte reader's errors.
WantsAndFears readWantsAndFears(std::span<const std::byte> bytes);
// Without `bytesLeft` bytes after the record refuse it; with it they are counted there.
std::optional<ExactWantsAndFears> readExactWantsAndFears(std::span<const std::byte> bytes,
                                                         std::uint64_t* bytesLeft = nullptr);
std::vector<std::byte> writeWantsAndFears(const ExactWantsAndFears& record);
void writeWant(std::vector<std::byte>& out, const Want& want);
// A record of an older version (1 to 5), each want in the layout of its own version (1 to 10), as
// older games left them in neighborhoods; read back by readWantsAndFears. Refuses a value the
// layout does not store unless it holds what that reader gives.
std::vector<std::byte> writeOlderWantsAndFears(const WantsAndFears& record);

} // namespace ts2::swaf
