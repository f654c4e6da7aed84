#pragma once
// The scene object record of a lot package (resource type 0xFA1C39F7, the class id of
// cObject): a chain of class headers, then the bodies of cObject, cAnimatable and
// cLocomotable. A plain object has only the cObject part, an animated object adds
// cAnimatable, a Sim adds cLocomotable and cPerson (which has no body).
//
// Two ways in: the exact reader and writer carry every field of the one form this
// program writes, so that a record read and written again is the same bytes; the lot
// object loader accepts every version the game writes and keeps a summary for showing
// and simulating the lot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::cobject {

inline constexpr std::uint32_t kObjectClassId = 0xFA1C39F7;
inline constexpr std::uint32_t kAnimatableClassId = 0x7D4F2BB8;
inline constexpr std::uint32_t kLocomotableClassId = 0xFD4F2EC7;
inline constexpr std::uint32_t kPersonClassId = 0xFA34F3EB;

// Position x, y, z as float bits, then the rotation quaternion x, y, z, w.
using Placement = std::array<std::uint32_t, 7>;

struct TextGroup {
    std::string name;
    std::uint32_t value = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    friend bool operator==(const TextGroup&, const TextGroup&) = default;
};

struct PosedJoint {
    std::string name;
    Placement placement{};
    friend bool operator==(const PosedJoint&, const PosedJoint&) = default;
};

struct TextLink {
    std::string first;
    std::string second;
    std::uint32_t value = 0;
    friend bool operator==(const TextLink&, const TextLink&) = default;
};

struct ObjectPart {
    std::string name;
    std::vector<TextGroup> textGroups;
    Placement placement{};
    std::vector<PosedJoint> joints;
    std::vector<TextLink> textLinks;
    friend bool operator==(const ObjectPart&, const ObjectPart&) = default;
};

struct RequestPart {
    std::int16_t partValue = 0;
    std::uint32_t partWord = 0;
    friend bool operator==(const RequestPart&, const RequestPart&) = default;
};

struct AnimationRequest {
    std::uint32_t flags = 0; // bit 0 is read by the lot object loader
    std::string name;
    std::string secondName;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint16_t half1 = 0;
    std::uint16_t half2 = 0;
    std::uint32_t value3 = 0;
    std::uint32_t value4 = 0; // float bits
    std::array<std::uint32_t, 15> block{};
    std::uint32_t value5 = 0;
    std::array<std::uint32_t, 2> pairA{};
    std::string thirdName;
    std::optional<RequestPart> part;
    std::array<std::uint32_t, 2> pairB{};
    std::uint32_t last = 0;
    friend bool operator==(const AnimationRequest&, const AnimationRequest&) = default;
};

struct CurvePoint {
    std::uint32_t channel = 0;
    std::uint32_t wordA = 0;
    std::uint32_t wordB = 0;
    float weight = 0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

struct BlendCurve {
    std::uint32_t head1 = 0;
    std::uint32_t head2 = 0;
    std::vector<CurvePoint> points;
    friend bool operator==(const BlendCurve&, const BlendCurve&) = default;
};

struct AnimationInstance {
    std::uint32_t version = 2; // 1 or 2; always written as 2
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint32_t start = 0;
    std::uint32_t value3 = 0;
    std::array<std::uint32_t, 3> words1{};
    std::uint32_t value4 = 0;
    std::uint32_t value5 = 0; // float bits
    std::optional<BlendCurve> curve;
    std::uint32_t value6 = 0;
    std::uint32_t value7 = 0;
    std::array<std::uint32_t, 26> words2{};
    std::uint32_t end = 0;
    std::array<std::uint32_t, 5> words3{};
    std::uint32_t value8 = 0;
    std::uint32_t value9 = 0; // version 2 only
    friend bool operator==(const AnimationInstance&, const AnimationInstance&) = default;
};

struct Animation {
    std::uint32_t kind = 0; // 0 empty slot, 1 animation, 2 attached animation
    AnimationRequest request;
    AnimationInstance instance;
    std::string resourceName;                      // an animation resource, "..._anim"
    std::uint32_t tail = 0;                        // kind 1
    std::array<std::uint32_t, 12> attachedWords{}; // kind 2
    friend bool operator==(const Animation&, const Animation&) = default;
};

struct AnimatablePart {
    std::uint32_t head = 0;
    std::optional<std::array<std::uint32_t, 14>> movement;
    Placement savedPlacement{};
    Placement placement{};
    std::vector<Animation> animations;
    friend bool operator==(const AnimatablePart&, const AnimatablePart&) = default;
};

struct NamedWeight {
    std::string name;
    std::uint32_t weight = 0;
    friend bool operator==(const NamedWeight&, const NamedWeight&) = default;
};

struct WeightSet {
    std::uint32_t id = 0;
    std::vector<NamedWeight> weights;
    friend bool operator==(const WeightSet&, const WeightSet&) = default;
};

struct LocomotablePart {
    std::uint32_t head = 0;
    std::vector<WeightSet> weightSets;
    friend bool operator==(const LocomotablePart&, const LocomotablePart&) = default;
};

struct Record {
    int kind = 0; // 0 plain object, 1 animated object, 2 person
    ObjectPart object;
    AnimatablePart animatable;   // kind 1 and 2
    LocomotablePart locomotable; // kind 2
    friend bool operator==(const Record&, const Record&) = default;
};

// The record as the lot package stores it: 64 zero bytes, the chain, the bodies, and
// nothing after. Empty for anything not in the written form; never throws for bad data.
std::optional<Record> readRecord(std::span<const std::byte> bytes);
std::vector<std::byte> writeRecord(const Record& record);

// The form an object archive embeds: no prefix, strings with u32 lengths, more bytes
// may follow. On success `used` is the number of bytes the record took; on failure it
// is left alone.
std::optional<Record> readEmbeddedRecord(std::span<const std::byte> bytes, std::size_t& used);
std::vector<std::byte> writeEmbeddedRecord(const Record& record);

// The names the object archive knows the embedded form by.
inline std::optional<Record> readLeadingRecord(std::span<const std::byte> bytes, std::size_t& used) {
    return readEmbeddedRecord(bytes, used);
}
inline std::vector<std::byte> recordBytes(const Record& record) { return writeEmbeddedRecord(record); }

// ---- The lot object loader: every version the game writes, summarised.

struct AnimationSummary {
    std::uint32_t kind = 0;
    std::string name;
    std::string secondName;
    bool flag = false;
    std::optional<std::uint32_t> value2;
    std::uint16_t half1 = 0;
    std::uint16_t half2 = 0;
    std::uint32_t value5 = 0;
    std::uint32_t value4 = 0x3F800000; // float bits of 1.0
    std::uint16_t blockHalf = 0;
    std::array<std::uint32_t, 2> pairB{};
    std::uint32_t instanceValue1 = 0;
    std::uint32_t instanceValue4 = 0;
    std::uint32_t instanceValue5 = 0; // float bits
    std::uint32_t instanceValue7 = 0;
    std::uint32_t length = 0;
    std::optional<float> curveTotal;
    float channel0Weight = 0;
    float channel2Weight = 0;
    friend bool operator==(const AnimationSummary&, const AnimationSummary&) = default;
};

struct SceneObject {
    std::vector<std::string> classNames; // most derived first
    std::uint32_t classId = 0;
    std::vector<PosedJoint> joints;
    std::vector<TextLink> textLinks;
    std::optional<std::array<float, 3>> position;
    std::vector<AnimationSummary> animations;
};

// Throws "cObject: ..." or the byte reader's errors.
SceneObject readLotObjects(std::span<const std::byte> bytes);

} // namespace ts2::cobject
