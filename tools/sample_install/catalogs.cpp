// The install's catalogs beside its objects: a recolour in the material catalog, a skin tone
// in the skin catalog, the compiled object scripts, and the save folder's thumbnail packages.

#include "sample_install.hpp"

#include "content/covering_colors.hpp"
#include "content/genetics_catalog.hpp"
#include "content/install_products.hpp"
#include "content/object_scripts.hpp"
#include "content/object_thumbnails.hpp"
#include "content/recolour_catalog.hpp"
#include "formats/byte_append.hpp"
#include "formats/jpeg.hpp"
#include "formats/property_set.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace sample {

namespace {

namespace ps = ts2::propertyset;

// Relative, so that `s.install / kCatalog` appends it; an absolute right-hand path would replace
// the install's path instead.
const std::filesystem::path kCatalog = std::filesystem::path("TSData") / "Res" / "Catalog";

// A chunk as the game's compiler writes its start: signature, version 5.0, byte order and sizes.
std::vector<std::byte> scriptResource(const std::string& name, std::string_view chunk) {
    std::vector<std::byte> out;
    // Layout: a zero word, the name's byte count, the name without a terminator, then the chunk.
    // For "SampleModule" the count is 12, so the chunk starts at byte 4 + 4 + 12 = 20.
    ts2::appendU32(out, 0);
    ts2::appendU32(out, static_cast<std::uint32_t>(name.size()));
    const auto n = bytesOf(name);
    out.insert(out.end(), n.begin(), n.end());
    // No length goes before the chunk: it is simply the rest of the resource, so nothing may be
    // appended after it.
    const auto c = bytesOf(chunk);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// A single opaque colour over the whole picture, so that a colour taken from it stays near the one
// passed in, whatever part is sampled.
ts2::tga::Pixels thumbnailPicture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ts2::tga::Pixels p;
    p.width = 16;
    p.height = 16;
    // One pixel of four bytes per pass, 1024 bytes in all; the count has to match the width and
    // height set above.
    for (int i = 0; i < 16 * 16; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    return p;
}

} // namespace

// The model, subset and material names written here are the three that readBackCatalogs looks the
// recolour up by, so a change to one has to be made in both places.
void writeRecolourCatalog(const SampleInstall& s) {
    ps::PropertySet set;
    set.entries = {textEntry("modelName", std::string(kSampleRecolourModel)),
                   textEntry("subsetName", "frame"),
                   textEntry("name", "sample_chair_frame_oak"),
                   textEntry("family", "Oak"),
                   numberEntry(ps::kAnyUint32, "materialStateFlags", 0),
                   numberEntry(ps::kAnyBoolean, "defaultMaterial", 1),
                   numberEntry(ps::kAnyUint32, "objectGUID", 0x7F000001)};
    ts2::dbpf::PackageImage image;
    image.put({ts2::content::kMaterialOverrideType, 0x1C0532FA, 0x5001, 0}, ps::writeBinary(set));
    writePackage(s.install / kCatalog / "Materials" / "sample_recolours.package", image);
}

void writeGeneticsCatalog(const SampleInstall& s) {
    ps::PropertySet set;
    // The float travels as its bit pattern: exponent 126 gives 2^-1 and the fraction 1.5, so 0.75.
    // That value is exact in binary, which lets readBackCatalogs compare it with != and no
    // tolerance.
    set.entries = {textEntry("family", "SampleTan"), numberEntry(ps::kAnyFloat32, "genetic", 0x3F400000) /* 0.75 */};
    ts2::dbpf::PackageImage image;
    image.put({ts2::content::kSkinToneType, 0x1C0532FA, 0x6001, 0}, ps::writeBinary(set));
    writePackage(s.install / kCatalog / "Skins" / "sample_skins.package", image);
}

// Puts one compiled module and one deliberately unreadable script into the image, then the Lua
// scripts. readBackCatalogs checks the totals of modules, scripts and errors, so adding or
// dropping a resource here means changing its counts too.
void writeObjectScripts(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    // The view's length counts the escape byte, "Lua" and the ten header bytes: 1 + 3 + 10 = 14.
    // It has to change with the literal.
    image.put({ts2::content::kScriptModuleType, 0x7FD46CD0, 0x7001, 0},
              scriptResource("SampleModule", std::string_view("\x1bLua\x50\x01\x04\x04\x04\x06\x08\x09\x09\x08", 14)));
    // A resource that is not a compiled chunk: readers list it as an error and go on.
    image.put({ts2::content::kScriptType, 0x7FD46CD0, kBrokenScriptInstance, 0},
              scriptResource("SampleBroken", "print('source, not compiled')"));
    // Has to come before writePackage, as these scripts go into the same image.
    addLuaScripts(image);
    writePackage(s.install / "TSData" / "Res" / "ObjectScripts" / "objectscripts.package", image);
}

void writeBuildModeThumbnails(const SampleInstall& s) {
    using ts2::content::CoveringColors;
    const auto picture = ts2::tga::encodeJpegAlfa(thumbnailPicture(180, 120, 60));
    // An empty result is how the encoder's failure shows; throwing here leaves no package with a
    // blank thumbnail behind.
    if (picture.empty()) throw std::runtime_error("the covering thumbnail can't be encoded");
    ts2::dbpf::PackageImage image;
    // Kept as the game keeps its own: under the name's CRC-32 and CRC-24, so the index is 7.2.
    image.put({CoveringColors::kWallType, 0xFFFFFFFF, CoveringColors::nameCrc32(kSampleWallCovering),
               CoveringColors::nameCrc24(kSampleWallCovering)},
              picture);
    // Lot 1's own coverings, in their colours: the lot light tints the light of its rooms by them.
    const struct {
        // Wall or floor: it becomes the resource type, so a wall and a floor covering of one name
        // would still have separate keys.
        std::uint32_t type;
        std::string_view name;
        // Red, green, blue; thumbnailPicture adds the opaque alpha.
        std::array<std::uint8_t, 3> colour;
    } lotCoverings[] = {{CoveringColors::kWallType, "sample_plaster", {226, 214, 186}},
                        {CoveringColors::kWallType, "sample_brick", {158, 74, 52}},
                        {CoveringColors::kFloorType, "sample_oak", {156, 108, 62}}};
    for (const auto& c : lotCoverings) {
        const auto thumbnail = ts2::tga::encodeJpegAlfa(thumbnailPicture(c.colour[0], c.colour[1], c.colour[2]));
        if (thumbnail.empty()) throw std::runtime_error("a covering thumbnail can't be encoded");
        image.put({c.type, 0xFFFFFFFF, CoveringColors::nameCrc32(c.name), CoveringColors::nameCrc24(c.name)},
                  thumbnail);
    }
    // Goes to the save folder, not the install, as the object thumbnails do.
    writePackage(s.saveFolder / "Thumbnails" / "BuildModeThumbnails.package", image);
}

void writeObjectThumbnails(const SampleInstall& s) {
    using ts2::content::ObjectThumbnails;
    const auto picture = ts2::tga::encodeJpegAlfa(thumbnailPicture(60, 90, 200));
    if (picture.empty()) throw std::runtime_error("the object thumbnail can't be encoded");
    ts2::dbpf::PackageImage image;
    // The key comes from the object's GUID together with the name "Chair", and the GUID's low 32
    // bits fill the last field; readBackCatalogs has to ask with the same GUID and name to find
    // the picture.
    image.put({ObjectThumbnails::kThumbnailType, 0xFFFFFFFF,
               *ObjectThumbnails::embeddedKey(kSampleThumbnailGuid, "Chair"),
               static_cast<std::uint32_t>(kSampleThumbnailGuid)},
              picture);
    writePackage(s.saveFolder / "Thumbnails" / "ObjectThumbnails.package", image);
}

// Opens what the four writers above left on disk through the content readers, so they must have
// run first. The first mismatch throws; the report lines are returned only when every check has
// passed.
std::vector<std::string> readBackCatalogs(const SampleInstall& s) {
    std::vector<std::string> lines;
    // The products are searched for from the folder that holds the install, hence the parent path;
    // the script package below is found the same way.
    const auto products = ts2::content::installProducts(s.install.parent_path());
    const ts2::content::RecolourCatalog recolours(products);
    // The subset was written as "frame" and is asked for as "FRAME", so this also checks that the
    // lookup ignores case; "sampletan" and "chair" below do the same for "SampleTan" and "Chair".
    if (!recolours.find(kSampleRecolourModel, "FRAME", "sample_chair_frame_oak"))
        throw std::runtime_error("the recolour catalog lacks the sample recolour");
    lines.push_back("read back 1 recolour catalogs");
    const ts2::content::GeneticsCatalog genetics(products);
    const auto* tan = ts2::content::GeneticsCatalog::find(genetics.skinColors, "sampletan");
    if (!tan || tan->genetic != 0.75f) throw std::runtime_error("the genetics catalog lacks the sample skin tone");
    lines.push_back("read back 1 genetics catalogs");
    const auto scriptPackage = ts2::content::objectScriptPackage(s.install.parent_path());
    if (!scriptPackage) throw std::runtime_error("no object script package found");
    const auto scripts = ts2::content::readObjectScripts(*scriptPackage);
    // The single error must also begin with the broken script's instance, so that a failure in
    // another script can't pass for the expected one.
    if (scripts.modules.size() != 3 || scripts.scripts.size() != 7 || scripts.errors.size() != 1 ||
        !scripts.errors[0].starts_with(fmt::format("script {}: ", kBrokenScriptInstance)))
        throw std::runtime_error("the object scripts don't read as one good and one broken script");
    lines.push_back("read back 1 object script packages");
    ts2::content::CoveringColors coverings(s.saveFolder / "Thumbnails" / "BuildModeThumbnails.package");
    // Looks up only the first covering; lot 1's three coverings are not checked here.
    if (!coverings.colourOf(true, kSampleWallCovering))
        throw std::runtime_error("the covering thumbnail has no colour");
    const ts2::content::ObjectThumbnails objects(s.saveFolder / "Thumbnails" / "ObjectThumbnails.package");
    if (!objects.picture(kSampleThumbnailGuid, "chair", 512))
        throw std::runtime_error("the object thumbnail is missing");
    // Reported once for both stores, after the covering and the object picture have each been
    // found.
    lines.push_back("read back 2 thumbnail stores");
    return lines;
}

} // namespace sample
