#pragma once
// Slot resources: the places on an object where other objects sit and Sims stand or
// route to.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::slot {

struct Entry {
    std::uint16_t kind = 0; // 0: container slot
    float x = 0, y = 0, z = 0;
    std::int32_t int1 = 0, int2 = 0, int3 = 0;
    std::uint32_t flags = 0;
    std::int32_t int4 = -1;
    float float1 = 1.0f, float2 = 1.0f, float3 = 1.0f;
    float float4 = 0.1875f;
    std::int32_t int5 = -2;
    float float5 = 1.0f;
    std::uint32_t int6 = 0;
    std::uint32_t heightKind = 0;
    std::uint32_t int7 = 0;
    std::int32_t int8 = -1, int9 = -1;
};

struct SlotResource {
    std::uint32_t version = 0;
    std::vector<Entry> entries;
};

// Throws std::runtime_error ("slot: ..." or the byte reader's messages).
SlotResource readSlots(std::span<const std::byte> bytes);

// All bits for 13, bit n-1 for n from 1 to 32, 0 otherwise.
std::uint32_t maskOf(std::uint32_t kind);
std::size_t containerCount(const SlotResource& slots);
// Settles a container slot's height kind and height.
void settleHeight(Entry& entry);

} // namespace ts2::slot
