// What brings lot 1 to life on screen: the dining chair's own walk to its first routing slot, which
// the wife has queued in the saved lot (the chair's menu entries run at once, so without it no one
// would move), and the swing in the yard: an object on the skinned strip in a violet that no other
// object of lot 1 has, saved looping its 1.5 s swing clip, whose effect events start and stop the
// sample burst at the strip's left tip. Its main tree plays the clip again each time it has played
// out, as a game object's code does: a saved clip comes back without its repeat.

#include "models.hpp"
#include "sample_install.hpp"

#include "formats/cobject.hpp"
#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"

#include <array>
#include <bit>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kAnimationType = 0xFB00791E;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint16_t kObjectAnimations = 134;
constexpr std::int16_t kEffectEvent = 8;
constexpr float kSwingLength = 1500;               // ms
constexpr float kQuarterTurn = 0.70710677f;        // sin and cos of half a quarter turn
constexpr const char* kSwingModel = "sampleswing"; // the skinned strip in the swing's paint
constexpr const char* kSwingPaint = "sampleswing_paint";
// Violet, hue 274: far from the Sims' skin, hair, clothes and the lot's own colours.
constexpr std::array<std::uint8_t, 4> kSwingColour{130, 0, 230, 255};

std::filesystem::path lotPackage(const SampleInstall& s) {
    return s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
}

// The chair's walk: the person template's walk to a chair, in the chair's own group with the walk
// style it pushes, so that a queued interaction on the chair runs it.
void addChairWalk(std::vector<ts2::dbpf::PackageImage::Resource>& out) {
    const std::uint32_t chair = ts2::dbpf::instanceOfName("SampleDiningChair");
    out.push_back(resourceOf({kBehavior, chair, kChairWalkTree, 0}, behaviorBytes(goToChairTree())));
    out.push_back(resourceOf({kTextList, chair, 132, 0}, walkStyleTexts()));
}

void addSwingDefinition(std::vector<ts2::dbpf::PackageImage::Resource>& out) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleSwing");
    auto definition = sampleDefinition("SampleSwing", kSampleSwingGuid, 4); // a normal object
    definition.words[18] = 120;                                             // price
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    std::vector<ts2::objf::FunctionEntry> functions(8);
    functions[0] = {0, kInitTree};
    functions[1] = {0, kSampleSwingMainTree};
    // The main tree swings for good: Animate Object on itself with its first object animation
    // (played once, at normal speed), then a sleep that outlasts the clip, and again.
    const auto main = behaviourTree(
        "Swing - Main",
        {
            instruction(105, 1, 1, {0, 0, 0, 32, 0, 0, 3, 11, 0, 0, 0}), // animate me with animation 0
            expression(9, 0, 5, 7, static_cast<std::uint16_t>(kSampleSwingSleepTicks), kSampleSwingMainSleep,
                       kSampleSwingMainSleep), // param 0 := the clip's ticks
            instruction(0, 0, 0, {0, 0}),      // sleep param 0 ticks, then play it again
        },
        1);
    out.push_back(resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)));
    out.push_back(
        resourceOf({kBehavior, group, kInitTree, 0},
                   behaviorBytes(behaviourTree("Swing - Init", {instruction(2, T, F, {0, 0, 1, 0, 0, 1, 0, 26})}))));
    out.push_back(resourceOf({kBehavior, group, kSampleSwingMainTree, 0}, behaviorBytes(main)));
    out.push_back(resourceOf({kTextList, group, kObjectAnimations, 0},
                             ts2::str::writeTextList(textList("Object Animations", {std::string(kSampleSwingClip)}))));
    out.push_back(
        resourceOf({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions)));
    out.push_back(resourceOf({kCatalogText, group, 0x85, 0},
                             ts2::str::writeTextList(textList("catalog", {"Sample Swing", "It sways in the wind."}))));
}

// The swing clip: the strip's tip sways 40 degrees to each side about the strip's normal and back,
// and its effect events start the burst at the left tip a fifth of a second in and stop it at 1.2 s.
ts2::anim::Animation swingClip() {
    ts2::anim::Animation a;
    a.name = std::string(kSampleSwingClip) + "_anim";
    a.innerName = kSwingModel;
    a.length = kSwingLength;
    a.headerValues = {0, 0, 0, 0, 0, 0, 1, 0};
    const auto constant = [](float v) { return ts2::anim::Curve{{{0, v}}}; };
    ts2::anim::Curve sway{{{0, 0}, {375, 40}, {1125, -40}, {1500, 0}}};
    constexpr std::uint32_t kAbsoluteRotation = 0x8000u | (15u << 25) | (3u << 22); // in no IK group
    a.channels = {{"strip_tip", kAbsoluteRotation, {constant(0), std::move(sway), constant(0)}}};
    a.events = {{200, kEffectEvent, "effectName=sample_burst;boneName=l_strip_tip;op=softStart"},
                {1200, kEffectEvent, "effectName=sample_burst;boneName=l_strip_tip;op=softStop"}};
    return a;
}

// The swing's scene record: its model and the clip it was saved playing, looping, from its start.
ts2::cobject::Record swingRecord() {
    ts2::cobject::Record r;
    r.kind = 1;
    r.object.name = kSwingModel;
    r.object.placement = {std::bit_cast<std::uint32_t>(kSampleSwingX),    std::bit_cast<std::uint32_t>(kSampleSwingY),
                          std::bit_cast<std::uint32_t>(kSampleLotGround), std::bit_cast<std::uint32_t>(0.0f),
                          std::bit_cast<std::uint32_t>(-kQuarterTurn), // turned as its saved object faces
                          std::bit_cast<std::uint32_t>(kQuarterTurn)};
    r.animatable.placement = r.object.placement;
    r.animatable.savedPlacement = r.object.placement;
    ts2::cobject::Animation clip;
    clip.kind = 1;
    clip.request.flags = 0x20000000;
    clip.request.name = std::string(kSampleSwingClip);
    clip.request.secondName = "obj";
    clip.request.value1 = 3;
    clip.request.value2 = 1;
    clip.request.value4 = std::bit_cast<std::uint32_t>(1.0f); // the speed
    clip.instance.value1 = 1;                                 // in use
    clip.instance.start = 10000;                              // just begun, so that its events are all still to come
    clip.instance.end = 10000;                                // the clock at the save
    clip.instance.value4 = 2;                                 // the channel
    clip.instance.value5 = std::bit_cast<std::uint32_t>(1.0f);
    clip.instance.value7 = 0xFFFFFFFF; // it loops
    clip.resourceName = std::string(kSampleSwingClip) + "_anim";
    clip.tail = 1;
    r.animatable.animations = {clip};
    return r;
}

} // namespace

void writeLotLifeSample(const SampleInstall& s) {
    std::vector<ts2::dbpf::PackageImage::Resource> objects;
    addChairWalk(objects);
    addSwingDefinition(objects);
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", objects);

    ts2::dbpf::PackageImage image;
    putSkinnedStrip(image, kSwingModel, kSwingPaint, kSwingColour);
    image.put(modelKey(kAnimationType, swingClip().name), animationBytes(swingClip()));
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleSwing.package", image);

    const auto record =
        resourceOf({ts2::cobject::kObjectClassId, kLocal, kSampleSwingId, 0}, ts2::cobject::writeRecord(swingRecord()));
    ts2::dbpf::appendToPackage(lotPackage(s), std::span(&record, 1));
}

} // namespace sample
