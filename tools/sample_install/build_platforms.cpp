// The sample's platforms for the platform tool: beside the base game's foundation, deck and pool,
// a deck that stands on columns at its corners (a column object for the ground and one for the
// storeys above, both of object type 5) and a stage, each with a straight and a diagonal
// catalog entry.

#include "sample_install.hpp"

#include "formats/object_definition.hpp"
#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"

#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kColumnGuid = 0x5A3C0201;
constexpr std::uint32_t kUpperColumnGuid = 0x5A3C0202;

} // namespace

void writeBuildPlatforms(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleDeckColumns");
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    std::uint16_t instance = 0x41B0;
    for (const auto& [name, guid] :
         {std::pair{"Sample Deck Column", kColumnGuid}, std::pair{"Sample Deck Column - upper", kUpperColumnGuid}}) {
        auto definition = sampleDefinition(name, guid, 5); // a column under a deck
        definition.words[18] = 0;                          // the deck's price pays for it
        // Its placement defaults (word 12 set): it stands on the ground and on floors (surface bits
        // 0 and 1), on a tile by itself (slot kind 1), and under the deck's low floor (word 107's
        // bit 0x20: no headroom needed), where the deck puts it.
        definition.words[12] = 1;
        definition.words[4] = definition.words[106] = 0x3;
        definition.words[6] = 0x1;
        definition.words[107] = 0x20;
        resources.push_back(resourceOf({kObjectDefinition, group, instance, 0}, objectDefinitionBytes(definition)));
        resources.push_back(resourceOf({kFunctionTable, group, instance, 0},
                                       functionTableBytes("functions", std::vector<ts2::objf::FunctionEntry>(8))));
        ++instance;
    }
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);

    writeText(s.install / "TSData" / "Res" / "Catalog" / "Scripts" / "deckfoundations.txt",
              "catalogTextResource DeckText 4\nbuildTipIndices 7 8\n"
              "foundation 1\n\tfloorPattern Floor_Wood\n\twallStyle 2\n\tcatalogTextIndices 0 1\n"
              "\tsupportLayout support-edgefill-corners\n\tsupportObject 0x1000\n"
              "deck 5\n\tcatalogTextIndex 2\npool 6\n\tcatalogTextIndices 3 4\n"
              "deck 2\n\tfloorPattern Floor_Wood\n\twallStyle 2\n\tcatalogTextIndices 5 6\n"
              "\tsupportLayout -corners\n\tsupportObject 0x5A3C0201\n\tsupportObjectUpperLevel 0x5A3C0202\n"
              "stage 3\n\tfloorPattern Floor_Wood\n\twallStyle 301\n\tcatalogTextIndices 7 8\n");
}

std::vector<std::string> platformToolTexts() {
    return {"20",
            "Sample Column Deck",
            "Planks on columns.",
            "22",
            "Sample Column Deck (diagonal)",
            "Planks on columns, turned.",
            "30",
            "Sample Stage",
            "A step up.",
            "32",
            "Sample Stage (diagonal)",
            "A step up, turned."};
}

} // namespace sample
