// The Change Appearance choices of the sample: in the base game's Skins.package, hairs of two
// families (one in a black and a brown variant, the other of any colour with a flagged variant
// that is never offered) and texture overlays of two families (a makeup in a black and a brown
// variant with pictures, and grey brows); and a bin package that puts the hairs into a clothing
// bin and the overlays into a cosmetics bin, in that order.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/property_set.hpp"
#include "sim/save/character_look.hpp"

#include <string>
#include <vector>

namespace sample {

namespace {

namespace ps = ts2::propertyset;
using Key = ts2::dbpf::ResourceKey;

constexpr std::uint32_t kPartSetType = 0xEBCF3E27;
constexpr std::uint32_t kTextureOverlaySetType = 0x2C1FD8A1;
constexpr std::uint32_t kReferences = 0xAC506764;
constexpr std::uint32_t kBin = 0x6C4F359D;
constexpr std::uint32_t kBinEntry = 0x0C560F39;
constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint32_t kPictureGroup = 0x499DB772;

constexpr const char* kBlack = "00000001-0000-0000-0000-000000000000";
constexpr const char* kBrown = "00000002-0000-0000-0000-000000000000";
constexpr const char* kGrey = "00000005-0000-0000-0000-000000000000";
constexpr const char* kAnyColour = "00000000-0000-0000-0000-000000000000";

ps::Entry number(std::string key, std::uint32_t value) { return numberEntry(ps::kAnyUint32, std::move(key), value); }

struct Hair {
    std::uint32_t instance;
    const char* name;
    const char* family;
    const char* tone;
    std::uint32_t flags;
};
constexpr Hair kHairs[] = {
    {0x6401, "sample bob black", "5a3e0003-0000-0000-0000-000000000003", kBlack, 0},
    {0x6402, "sample bob brown", "5a3e0003-0000-0000-0000-000000000003", kBrown, 0},
    {0x6403, "sample crop", "5a3e0004-0000-0000-0000-000000000004", kAnyColour, 0},
    {0x6404, "sample crop hidden", "5a3e0004-0000-0000-0000-000000000004", kBrown, 1},
};

struct Overlay {
    std::uint32_t instance;
    const char* family;
    const char* tone;
    std::uint32_t subtype, bin;
    std::uint32_t picture; // 0: none
};
constexpr Overlay kOverlays[] = {
    {0x6501, "5a3e0005-0000-0000-0000-000000000005", kBlack, 0, 1, 0x77000011},
    {0x6502, "5a3e0005-0000-0000-0000-000000000005", kBrown, 0, 1, 0x77000012},
    {0x6503, "5a3e0006-0000-0000-0000-000000000006", kGrey, 4, 0, 0},
};

// One bin entry of the index form: the object, the bin and, when given, its picture.
void putBinEntry(ts2::dbpf::PackageImage& image, std::uint32_t instance, const Key& object, const Key& bin,
                 std::int32_t sortIndex, std::uint32_t picture) {
    ps::PropertySet entry;
    entry.entries = {number("objectidx", 0), number("binidx", 1), textEntry("sortindex", std::to_string(sortIndex))};
    std::vector<Key> references{object, bin};
    if (picture != 0) {
        entry.entries.push_back(number("iconidx", 2));
        references.push_back({kPictureType, kPictureGroup, picture, 0});
    }
    image.put({kBinEntry, kModelGroup, instance, 0}, ps::writeBinary(entry));
    image.put({kReferences, kModelGroup, instance, 0}, ts2::sim::referenceListBytes(references));
}

} // namespace

void writeAppearanceChoices(const SampleInstall& s) {
    const auto skinsPath = s.install / "TSData" / "Res" / "Catalog" / "Skins" / "Skins.package";
    ts2::dbpf::PackageImage skins(fileBytesOf(skinsPath));
    for (const Hair& hair : kHairs)
        putPart(skins, {hair.instance,
                        hair.name,
                        0x18,
                        3,
                        1,
                        0x1FF,
                        "sampleHair",
                        {{"samplehair_violet", "hair"}},
                        {textEntry("hairtone", hair.tone), textEntry("family", hair.family), number("product", 1),
                         number("flags", hair.flags)}});
    for (const Overlay& overlay : kOverlays) {
        ps::PropertySet set;
        set.entries = {number("age", 0x7F),
                       number("gender", 3),
                       number("species", 1),
                       number("subtype", overlay.subtype),
                       number("bin", overlay.bin),
                       number("product", 1),
                       textEntry("family", overlay.family),
                       textEntry("hairtone", overlay.tone)};
        skins.put({kTextureOverlaySetType, kModelGroup, overlay.instance, 0}, ps::writeBinary(set));
    }
    writePackage(skinsPath, skins);

    ts2::dbpf::PackageImage bins;
    const Key clothing{kBin, kModelGroup, 0x7101, 0};
    const Key cosmetics{kBin, kModelGroup, 0x7102, 0};
    for (const auto& [key, type] : {std::pair{clothing, "clothing"}, std::pair{cosmetics, "cosmetics"}}) {
        ps::PropertySet bin;
        bin.entries = {textEntry("type", type), number("flags", 0), textEntry("sortindex", "2")};
        bins.put(key, ps::writeBinary(bin));
    }
    std::uint32_t instance = 0x7110;
    std::int32_t sortIndex = 1;
    for (const Hair& hair : kHairs)
        putBinEntry(bins, instance++, {kPartSetType, kModelGroup, hair.instance, 0}, clothing, sortIndex++, 0);
    for (const Overlay& overlay : kOverlays)
        putBinEntry(bins, instance++, {kTextureOverlaySetType, kModelGroup, overlay.instance, 0}, cosmetics,
                    sortIndex++, overlay.picture);
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Bins" / "sample_appearance_bins.package", bins);
}

} // namespace sample
