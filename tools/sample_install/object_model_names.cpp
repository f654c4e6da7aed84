// The models of the sample's drawn objects, named as the game's objects name theirs: definition
// word 72 numbers an entry of the group's model-name list (text list 133), whose first entry is
// left empty. The names are those of the models the sample ships, so that the game can draw an
// object alone for its catalog picture.

#include "sample_install.hpp"

#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint16_t kModelNames = 133;
constexpr std::uint16_t kModelIndex = 1;
constexpr std::size_t kModelWord = 72;

// The object's file name (its group) and its model.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kObjectModels{{
    {"SampleDiningChair", "samplediningchair"},
    {"SampleFloorLamp", "samplefloorlamp"},
    {"SampleTelevision", "sampletelevision"},
    {"SampleDoor", "sampledoor"},
    {"SampleWindow", "samplewindow"},
    {"SampleSwing", "sampleswing"},
}};

} // namespace

void nameSampleModel(ts2::objd::ObjectDefinition& definition) {
    for (const auto& [file, model] : kObjectModels)
        if (definition.name == file && definition.words.size() > kModelWord) definition.words[kModelWord] = kModelIndex;
}

void writeObjectModelNames(const SampleInstall& s) {
    std::vector<ts2::dbpf::PackageImage::Resource> lists;
    for (const auto& [file, model] : kObjectModels)
        lists.push_back(resourceOf(
            {kTextList, ts2::dbpf::instanceOfName(file), kModelNames, 0},
            ts2::str::writeTextList(textList("Model Names", {std::string(), std::string(model) + "_cres"}))));
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", lists);
}

} // namespace sample
