// Text lists the animation, effect, light, material, sound, dialog and script primitives
// look names up in: the global Sim animation lists and each sample object's own lists.

#include "sample_install.hpp"

#include "formats/text_list.hpp"

#include <string>

namespace sample {

namespace {

constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;

std::vector<std::byte> texts(std::string name, std::vector<std::string> values,
                             std::vector<std::string> descriptions = {}) {
    ts2::str::TextList list;
    list.name = std::move(name);
    list.format = ts2::str::kFormatLanguages;
    for (std::size_t i = 0; i < values.size(); ++i)
        list.entries.push_back({1, std::move(values[i]), i < descriptions.size() ? descriptions[i] : std::string()});
    return ts2::str::writeTextList(list);
}

} // namespace

void addSimOutputTexts(ts2::dbpf::PackageImage& image, std::span<const SampleObjectCode> objects) {
    // The Sims' own animations by age, their social animations and their reaches.
    image.put({kTextList, kGlobalGroup, 129, 0},
              texts("Adult Animations", {"a-sample-wave", "a-sample-stretch (gesture)", "a-sample-carry (carry)"}));
    image.put({kTextList, kGlobalGroup, 130, 0}, texts("Child Animations", {"c-sample-wave"}));
    image.put({kTextList, kGlobalGroup, 146, 0},
              texts("Reach Animations", {"a2o-reach-low", "a2o-reach-mid", "a2o-reach-high", "a2o-reach-top"}));
    for (const SampleObjectCode& object : objects) {
        const std::uint32_t g = object.group;
        image.put({kTextList, g, 131, 0}, texts("Social Animations", {"sample-hug", "sample-wave-back"}));
        image.put({kTextList, g, 134, 0}, texts("Object Animations", {"o-sample-idle", "o-sample-use"}));
        image.put({kTextList, g, 143, 0}, texts("Effect Names", {"sample_sparkle", "sample_smoke"}));
        image.put({kTextList, g, 144, 0}, texts("Bone Names", {"root", "effect_slot"}));
        image.put({kTextList, g, 135, 0}, texts("Mesh Groups", {"body", "shade"}));
        image.put({kTextList, g, 136, 0}, texts("Materials", {"sample_wood", "sample_brass"}));
        image.put({kTextList, g, 142, 0}, texts("Light Names", {"sample_light"}));
        image.put({kTextList, g, 16690, 0}, texts("Sound Events", {"sample_click", "sample_hum"}));
        image.put({kTextList, g, 301, 0},
                  texts("Dialog Strings", {"Nothing happens.", "$Me looked at the object.", "OK", "Cancel"}));
        // Lua Script names: a loaded script by name, and a script text in the description.
        image.put({kTextList, g, 0x2001, 0},
                  texts("Script Names", {"SampleLoop", "SampleText"}, {"", "SetScriptReturnValue(GetTemp(0) == 0)"}));
    }
}

} // namespace sample
