#pragma once
// Animation resources (cAnimResourceConst): names, header values, channels of keyed
// curves, side parts, extra records and events; curve sampling and event texts.

#include "formats/binary_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::anim {

// The word that stands at fixed places between the fields of the animation data.
inline constexpr std::uint32_t pointerMark = 0x11BA05F0;

struct Key {
    float time = 0; // milliseconds
    float value = 0;
    float inTangent = 0; // already scaled by the neighbouring segment's length
    float outTangent = 0;
};

struct Curve {
    std::vector<Key> keys; // in time order
};

struct Channel {
    std::string name;
    std::uint32_t flags = 0; // bits 29-31: components, bits 22-24: kind (3 rotation, 4 translation)
    std::vector<Curve> curves;
};

struct Event {
    std::uint16_t time = 0;
    std::int16_t kind = 0; // 8 effect, 1005 numbered, 1014 sound
    std::string text;
};

struct Part {
    std::uint16_t kind = 0;
    std::string name;
    std::vector<Channel> channels;
};

struct ExtraItem {
    std::uint8_t value = 0;
    std::array<std::uint32_t, 6> values{};
};

struct ExtraRecord {
    std::array<std::uint32_t, 11> values{}; // the eleventh: crc32 of a lower-cased channel name
    std::vector<ExtraItem> items;
};

struct Animation {
    std::string name;
    std::string innerName;
    float length = 0;
    std::int16_t typeCode = 0;
    std::array<float, 8> headerValues{};
    std::vector<std::uint16_t> partKinds;
    std::vector<Channel> channels;
    std::vector<ExtraRecord> extras;
    std::vector<Event> events;
    std::vector<Part> sideParts; // parts of kind 7 or 9
};

// An extra record read as an IK record: the words in their order, the targets from its items.
// Each bone hash comes as a pair, the second for a mirrored clip.
struct IkTargetRecord {
    std::uint8_t kind = 0; // 0 root space, 1 a bone's space, 2 an object's
    std::uint32_t bone = 0, mirroredBone = 0;
    std::uint32_t rotationChannel = 0, offsetRotationChannel = 0, translationChannel = 0, weightChannel = 0;
};
struct IkRecord {
    std::uint32_t kind = 0;
    std::uint32_t beginBone = 0, mirroredBeginBone = 0;
    std::uint32_t endBone = 0, mirroredEndBone = 0;
    std::uint32_t poleChannel = 0;
    std::uint32_t poleSpace = 0, mirroredPoleSpace = 0;
    std::uint32_t weightChannel = 0;
    std::vector<IkTargetRecord> targets;
};
IkRecord ikRecord(const ExtraRecord& record);

// One component's header: how many keys follow and how they are stored.
struct ComponentHeader {
    std::uint16_t keyCount = 0;
    std::uint8_t keyType = 0; // bits 0-1 curve kind, bits 2-4 key format
};

struct EffectEvent {
    std::string effectName;
    std::string boneName;
    std::string operation;
};

// Throws std::runtime_error ("animation: ..." or the byte reader's messages).
Animation readAnimation(std::span<const std::byte> bytes);
Curve readKeys(BinaryReader& reader, const ComponentHeader& header);

float sampleCurve(const Curve& curve, float time);

std::optional<std::int32_t> eventNumber(const Event& event);
std::optional<EffectEvent> effectEvent(const Event& event);
std::optional<std::string> soundName(const Event& event);
// The value of key=value in an event text; empty when absent.
std::string eventValue(std::string_view text, std::string_view key);

} // namespace ts2::anim
