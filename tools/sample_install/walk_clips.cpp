// The Sims' walk clips: animation resources with no channels whose headers carry the locomotion
// figures walking reads (distance, phase, velocity, speed, turn) and the clip's kind, for adults
// of both genders and for children, in a package of their own in the base game's Sims3D folder.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/anim.hpp"
#include "formats/byte_append.hpp"
#include "formats/record_writer.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kAnimationType = 0xFB00791E; // ANIM
constexpr float kQuarterTurn = 0.78539816f;

// The clip kinds walking asks for.
constexpr std::int16_t kPose = 1, kTurnAndGo = 6, kTurnAndStop = 7, kTurnInPlace = 8, kStep = 9, kStepInPlace = 10,
                       kWalk = 100;

} // namespace

std::vector<std::byte> animationBytes(const WalkClip& clip) {
    const std::string resource = clip.name + "_anim";
    if (resource.size() > 255 || clip.name.size() > 255)
        throw std::runtime_error("sample clips: a clip name is too long");
    if (!(clip.length >= 0 && clip.length <= 65535)) throw std::runtime_error("sample clips: a clip is too long");
    if (clip.kind < 0 || clip.kind > 0xFFF) throw std::runtime_error("sample clips: a clip kind out of range");
    // No channels: the header alone, the five figures first, then the scale 1.
    ts2::anim::Animation a;
    a.name = resource;
    a.innerName = clip.name;
    a.length = std::round(clip.length);
    a.typeCode = clip.kind;
    const auto& f = clip.figures;
    a.headerValues = {f[0], f[1], f[2], f[3], f[4], 0.0f, 1.0f, 0.0f};
    return animationBytes(a);
}

std::vector<WalkClip> sampleWalkClips() {
    std::vector<WalkClip> clips;
    const auto add = [&](std::string name, float length, std::int16_t kind, float distance, float phase, float turn) {
        const float speed = length > 0 ? distance / length : 0.0f;
        clips.push_back({std::move(name), length, kind, {distance, phase, speed, speed, turn}});
    };
    // Each age's stride: a child covers less ground in the same time.
    struct Age {
        const char* prefix;
        std::vector<const char*> walkers; // the walk cycles' prefixes (with the gender for adults)
        float stride;
    };
    const Age ages[] = {{"a-", {"a-male-", "a-female-"}, 1.6f}, {"c-", {"c-"}, 1.2f}};
    for (const auto& age : ages) {
        const std::string p = age.prefix;
        for (const std::string walker : age.walkers) {
            // The plain walk and its happy variant (variant 4), each with its short form.
            add(walker + "walk-alt0-normal", 1000, kWalk, age.stride, 0, 0);
            add(walker + "walkShort-alt0-normal", 500, kWalk, age.stride / 2, 0, 0);
            add(walker + "walk-alt4-happy", 1000, kWalk + 4, age.stride * 1.1f, 0, 0);
            add(walker + "walkShort-alt4-happy", 500, kWalk + 4, age.stride * 0.55f, 0, 0);
        }
        // Starting and stopping turns: the plain form turns right (negative), R turns left.
        for (const int degrees : {0, 45, 90}) {
            const float turn = static_cast<float>(degrees / 45) * kQuarterTurn;
            for (const auto& [word, kind] : {std::pair{"Go", kTurnAndGo}, std::pair{"Stop", kTurnAndStop}}) {
                const std::string tail = "-alt-" + std::to_string(degrees);
                const float distance = age.stride / 2;
                add(p + "turnAnd" + word + tail, 700, kind, distance, 0.5f, -turn);
                add(p + "turnAnd" + word + "Short" + tail, 450, kind, distance / 2, 0.5f, -turn);
                if (degrees != 0) {
                    add(p + "turnAnd" + word + "R" + tail, 700, kind, distance, 0.5f, turn);
                    add(p + "turnAnd" + word + "ShortR" + tail, 450, kind, distance / 2, 0.5f, turn);
                }
            }
        }
        for (const int degrees : {45, 90, 135, 180})
            add(p + "TurnInPlace-" + std::to_string(degrees), 300.0f + 2.0f * static_cast<float>(degrees), kTurnInPlace,
                0, 0, static_cast<float>(degrees / 45) * kQuarterTurn);
        for (const int degrees : {0, 45, 90}) {
            const float turn = static_cast<float>(degrees / 45) * kQuarterTurn;
            add(p + "step-" + std::to_string(degrees), 450, kStep, age.stride / 4, 0.5f, turn);
            add(p + "stepShort-" + std::to_string(degrees), 300, kStep, age.stride / 8, 0.5f, turn);
        }
        add(p + "stepInPlace", 400, kStepInPlace, 0, 0.5f, 0);
        add(p + "walkPose", 500, kPose, 0, 0, 0);
    }
    return clips;
}

void writeWalkClips(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    for (const auto& clip : sampleWalkClips()) {
        auto bytes = animationBytes(clip);
        // Read back at once: what walking reads must be what was meant.
        const auto read = ts2::anim::readAnimation(bytes);
        bool same = read.name == clip.name + "_anim" && read.innerName == clip.name && read.typeCode == clip.kind &&
                    read.length == std::round(clip.length);
        for (std::size_t i = 0; i < clip.figures.size(); ++i) same = same && read.headerValues[i] == clip.figures[i];
        if (!same) throw std::runtime_error("sample clips: " + clip.name + " does not read back as written");
        image.put(modelKey(kAnimationType, clip.name + "_anim"), std::move(bytes));
    }
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "WalkClips.package", image);
}

} // namespace sample
